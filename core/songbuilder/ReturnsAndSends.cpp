/*
 * Edits the tracks of a set in place, choosing them by name and mostly passing over the returns.
 * mapSends is the largest step: it cuts returns and sends down to a common count n, resets the
 * returns, and then sets the routing and sends of groups and song tracks. Sends belong to returns
 * by position, so the cutting and renumbering has to come before any send level is set. Song
 * tracks are looked up without their " [noshift]" tag, so tagged and untagged tracks share one
 * key.
 */
#include "songbuilder/ReturnsAndSends.h"

#include "document/TemplateResources.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"
#include "merger/OutputRouting.h"
#include "songbuilder/TrackRouting.h"

#include <algorithm>

namespace TemplateSongBuilder {

namespace {

// The leading space is part of the tag: it is searched for in any case and written back exactly
// like this.
const QString kNoShift = QStringLiteral(" [noshift]");

std::vector<XMLElement> returnTracks(const XMLElement& tracks)
{
    return tracks.children("ReturnTrack");
}

std::vector<XMLElement> sendHolders(const XMLElement& track)
{
    return track.element("DeviceChain/Mixer/Sends").children("TrackSendHolder");
}

// An element without a parent is left alone.
void removeElement(const XMLElement& element)
{
    if (pugi::xml_node parent = element.node().parent())
        parent.remove_child(element.node());
}

// Keeps the first n of the elements, the rest removed, and numbers the kept ones 0…n−1.
void keepFirst(std::vector<XMLElement> elements, size_t n)
{
    for (size_t i = elements.size(); i > n; --i)
        removeElement(elements[i - 1]);
    // With fewer than n elements all are numbered and none is added. Five elements with n = 3 lose
    // the last two, and the rest become 0, 1 and 2.
    for (size_t i = 0; i < std::min(n, elements.size()); ++i)
        elements[i].setAttribute("Id", std::to_string(i));
}

} // namespace

XMLElement tracksOf(LoadedSet& builder)
{
    return builder.doc().liveSet().firstChild("Tracks");
}

QString nameWithoutNoShift(const QString& name)
{
    // Whatever follows the tag goes too: "Bass [NoShift] 2" becomes "Bass".
    const qsizetype at = name.indexOf(kNoShift, 0, Qt::CaseInsensitive);
    return at < 0 ? name : name.left(at);
}

void removeTracksWithNamePrefixes(LoadedSet& builder, const QStringList& prefixes)
{
    // childElements hands out a list of its own, so removing a track does not disturb the loop.
    for (XMLElement track : tracksOf(builder).childElements()) {
        if (track.is("ReturnTrack"))
            continue;
        const QString name = trackName(track);
        if (std::any_of(prefixes.begin(), prefixes.end(), [&](const QString& p) { return name.startsWith(p); }))
            removeElement(track);
    }
}

void renameTracksWithNamePrefix(LoadedSet& builder, const QString& prefix, const QString& newName)
{
    const QString name = tressom::trimSpacesTabs(newName);
    if (name.isEmpty())
        return;
    for (XMLElement track : tracksOf(builder).childElements())
        if (!track.is("ReturnTrack") && trackName(track).startsWith(prefix))
            MultiTracksImporter::setTrackName(track, name);
}

void renameSongTracks(LoadedSet& builder, const std::map<QString, QString>& renames)
{
    std::map<QString, QString> cleaned;
    for (const auto& [from, to] : renames) {
        const QString oldName = tressom::trimSpacesTabs(from);
        const QString newName = tressom::trimSpacesTabs(to);
        // Old names have to be given without the tag, since the keys looked up below never contain
        // it. If two old names are equal once trimmed, the later one in map order wins.
        if (!oldName.isEmpty() && !newName.isEmpty() && oldName != newName)
            cleaned[oldName] = newName;
    }
    if (cleaned.empty())
        return;
    std::vector<std::pair<XMLElement, QString>> noted;
    for (XMLElement track : tracksOf(builder).childElements()) {
        if (track.is("ReturnTrack") || track.is("GroupTrack"))
            continue;
        const QString name = trackName(track);
        const bool tagged = name.contains(kNoShift, Qt::CaseInsensitive);
        const QString key = tagged ? nameWithoutNoShift(name) : name;
        // Each track is looked up once, by the name it had before, so A to B together with B to A
        // swaps the two. With Bass to Low, "Bass [NOSHIFT]" becomes "Low [noshift]".
        if (auto to = cleaned.find(key); to != cleaned.end())
            noted.push_back({ track, to->second + (tagged ? kNoShift : QString()) });
    }
    for (const auto& [track, name] : noted)
        MultiTracksImporter::setTrackName(track, name);
}

void routeReturnTracks(LoadedSet& builder, const QString& text, const AudioOutput& output)
{
    if (output == AudioOutput::group())
        return;
    // An empty text is contained in every name and so routes all returns.
    const QString wanted = text.toUpper();
    for (XMLElement track : returnTracks(tracksOf(builder)))
        if (trackName(track).toUpper().contains(wanted))
            setOutputRouting(track, output);
}

int64_t mapSends(LoadedSet& builder, const ReturnList& returns, const SendMap& sendMap)
{
    XMLElement liveSet = builder.doc().liveSet();
    XMLElement tracks = liveSet.firstChild("Tracks");
    if (returns.empty() || !tracks)
        return 0;
    std::vector<XMLElement> templateReturns = returnTracks(tracks);
    if (templateReturns.empty())
        return 0;

    // Four returns in the set and two in the list give n = 2, and the last two returns are
    // removed. With more in the list than in the set, no return is added; the surplus entries are
    // handled per track below.
    const size_t n = std::min(templateReturns.size(), returns.size());
    for (size_t i = templateReturns.size(); i > n; --i)
        removeElement(templateReturns[i - 1]);
    // Drops the handles of the removed returns, which must not be used again.
    templateReturns.resize(n);

    // This covers returns and groups as well, so that send i means return i on whichever track has
    // it.
    for (XMLElement track : tracks.childElements())
        keepFirst(sendHolders(track), n);
    // One SendPreBool per return, as Live keeps them; the removed returns' entries go too.
    keepFirst(liveSet.element("SendsPre").children("SendPreBool"), n);

    for (size_t i = 0; i < n; ++i) {
        MultiTracksImporter::setTrackName(templateReturns[i], returns[i].first);
        setOutputRouting(templateReturns[i], returns[i].second);
        // The returns' own sends are all switched off, so no return feeds another.
        setSendLevels(templateReturns[i], 0, true);
    }

    int64_t counted = 0;
    for (XMLElement track : tracks.childElements()) {
        if (track.is("ReturnTrack"))
            continue;
        if (track.is("GroupTrack")) {
            // With a single return the group itself feeds it through send 0. With more, the
            // group's sends are off and the song tracks choose their return themselves.
            setSendLevels(track, 0, n > 1);
            continue;
        }
        const auto mapped = sendMap.find(nameWithoutNoShift(trackName(track)));
        if (mapped == sendMap.end()) {
            // A track missing from the map keeps its routing but feeds no return.
            setSendLevels(track, 0, true);
            continue;
        }
        const int64_t k = mapped->second;
        // With two returns in the set and three in the list, index 1 turns on send 1, while index
        // 2 has no return here and the track goes straight to the output listed for it. A negative
        // index counts as 0.
        if (k < int64_t(n)) {
            if (n >= 2) {
                ALSMerger::routeToSendsOnly(track);
                setSendLevels(track, std::max<int64_t>(k, 0), false);
            } else {
                // The only return is fed by the group, so the track goes to the group with its own
                // sends off; otherwise it would reach the return twice.
                ALSMerger::routeToGroupTrack(track);
                setSendLevels(track, 0, true);
            }
        } else if (k < int64_t(returns.size())) {
            setOutputRouting(track, returns[size_t(k)].second);
        } else {
            // Names no return of the list: the track keeps its routing and sends.
            continue;
        }
        ++counted;
    }
    return counted;
}

void moveGuideTracksAfterSections(LoadedSet& builder)
{
    XMLElement tracks = tracksOf(builder);
    std::vector<XMLElement> all = tracks.childElements();
    const auto sections = std::find_if(all.begin(), all.end(), [](const XMLElement& t) { return trackName(t).startsWith(QLatin1String("SECTIONS")); });
    if (sections == all.end())
        return;
    XMLElement after = *sections;
    // Each guide found goes behind the one placed before it, so a missing guide leaves no gap:
    // without "+GUIDE", "+LOOPGUIDE" follows the sections track directly.
    for (const QString tag : { QStringLiteral("+GUIDE"), QStringLiteral("+LOOPGUIDE"), QStringLiteral("+JUMPGUIDE") }) {
        const auto guide = std::find_if(all.begin(), all.end(), [&](const XMLElement& t) {
            const QString name = trackName(t);
            // The tag must be the whole name or be followed by a space, so "+GUIDE2" is not taken
            // for "+GUIDE".
            return name == tag || name.startsWith(tag + QLatin1Char(' '));
        });
        if (guide != all.end())
            after = tracks.insertAfter(*guide, after);
    }
}

bool hasOSCTrackAndGroup(LoadedSet& builder)
{
    XMLElement root = builder.doc().root();
    if (!firstTrackWithNamePrefix(root, QStringLiteral("OSC Commands +OSC")))
        return false;
    return bool(tracksOf(builder).firstChild("GroupTrack"));
}

} // namespace TemplateSongBuilder
