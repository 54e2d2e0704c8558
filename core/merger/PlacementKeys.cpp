/*
 * Builds and splits the composite text keys that identify tracks, and reads or writes the group
 * links and arranger clips of track elements. A track's group Id leads through a GroupIndex to its
 * enclosing groups, whose names form the path part of its key. The functions share no state, so an
 * index must be built from the same tracks whose group Ids are looked up in it.
 */
#include "merger/PlacementKeys.h"

#include "document/ALSDocument.h"
#include "foundation/Text.h"

namespace ALSMerger {

using tressom::qs;

std::string trackGroupId(const XMLElement& element)
{
    return element.firstChild("TrackGroupId").attributeValue("Value").value_or("-1");
}

void setTrackGroupId(XMLElement track, const std::string& groupId)
{
    if (!track)
        return;
    XMLElement id = track.firstChild("TrackGroupId");
    if (!id)
        id = track.addChild("TrackGroupId");
    id.setAttribute("Value", groupId);
}

GroupIndex groupsById(const XMLElement& tracks)
{
    GroupIndex groups;
    for (const XMLElement& child : tracks.children("GroupTrack"))
        if (const char* id = child.attributeOrNull("Id"))
            groups[id] = child;
    return groups;
}

QStringList groupPath(const std::string& groupId, const GroupIndex& groups)
{
    QStringList names;
    std::string id = groupId;
    // Top level is "-1", which a group without a TrackGroupId also yields, so the walk ends there.
    // The cap of 64 stops groups that name each other as parents from looping forever.
    while (id != "-1" && names.size() < 64) {
        auto it = groups.find(id);
        if (it == groups.end())
            break;
        // The walk climbs from the innermost group outwards, so prepending leaves the outermost
        // name first.
        names.prepend(qs(effectiveName(it->second).value_or(std::string())));
        id = trackGroupId(it->second);
    }
    return names;
}

// An audio track "Kick" in "Drums" inside "Band" gets the parts "Band/Drums", "Kick" and
// "AudioTrack"; at top level the first part is empty but its separator stays.
QString trackPathKey(const XMLElement& element, const GroupIndex& groups)
{
    return groupPath(trackGroupId(element), groups).join(QLatin1Char('/')) + keySeparator
        + qs(effectiveName(element).value_or(std::string())) + keySeparator + qs(element.name());
}

QString placementKey(int64_t songNumber, const QString& name, const QString& kind)
{
    return QString::number(songNumber) + keySeparator + name + keySeparator + kind;
}

QString placementKeyName(const QString& key)
{
    qsizetype last = key.lastIndexOf(keySeparator);
    return last < 0 ? key : key.mid(last + 1);
}

QString placementKeySource(const QString& key)
{
    qsizetype last = key.lastIndexOf(keySeparator);
    if (last < 0)
        return key;
    // With the separator at 0, a start of -1 would make Qt search from the end and find the same
    // one again.
    qsizetype before = last > 0 ? key.lastIndexOf(keySeparator, last - 1) : -1;
    // For "3", "Bass", "AudioTrack" the separators lie at 1 and 6, so mid(2, 4) gives "Bass"; with
    // two parts, `before` is -1 and the first part is returned.
    return key.mid(before + 1, last - before - 1);
}

QString trackKeyWithKind(const QString& name, const XMLElement& element, bool withKind)
{
    return withKind ? name + keySeparator + qs(element.name()) : name;
}

QString consolidationKey(const QString& name, const QString& kind)
{
    return name + keySeparator + kind;
}

XMLElement arrangerEventsOf(const XMLElement& track)
{
    if (XMLElement events = track.element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events"))
        return events;
    return track.element("DeviceChain/MainSequencer/Sample/ArrangerAutomation/Events");
}

std::vector<XMLElement> arrangerClips(ALSDocument& into, const XMLElement& track)
{
    std::vector<XMLElement> copies;
    XMLElement events = arrangerEventsOf(track);
    for (const XMLElement& clip : events.childElements())
        if (clip.is("AudioClip") || clip.is("MidiClip"))
            copies.push_back(into.copyIn(clip));
    return copies;
}

bool songHasGroups(const QString& setFilePath)
{
    try {
        ALSDocument document(setFilePath);
        return bool(document.liveSet().firstChild("Tracks").firstChild("GroupTrack"));
    } catch (const DocumentError&) {
        // Only a DocumentError counts as no groups; other exceptions reach the caller.
        return false;
    }
}

bool isGroupedTemplate(const std::optional<QString>& templatePath)
{
    return templatePath && songHasGroups(*templatePath);
}

} // namespace ALSMerger
