/*
 * Finds the control lanes of a Live set and carries them to and from JSON. controlLanesOfFile
 * loads the document and passes its root to controlLanes, which filters the tracks by element and
 * by name and fills one ControlLane for each that passes. The name tests depend on nothing but the
 * name and the fixed keyword list.
 */
#include "document/ControlLanes.h"

#include "document/GuideLaneKind.h"
#include "document/LaneToolkit.h"
#include "foundation/Json.h"
#include "foundation/Text.h"

using namespace tressom;

namespace SetlistLanes {

// The mark must open the name: "Click +Guide" is no guide lane, though its "+" still makes it a
// control lane.
bool isGuideLaneName(const QString& name)
{
    const QString upper = name.toUpper();
    return upper.startsWith(QLatin1String("+GUIDE")) || upper.startsWith(QLatin1String("+LOOPGUIDE"))
        || upper.startsWith(QLatin1String("+JUMPGUIDE"));
}

bool ControlLane::isGuideLane() const
{
    return isGuideLaneName(name);
}

QJsonObject ControlLane::toJson() const
{
    QJsonObject o {
        { QStringLiteral("name"), name },
        { QStringLiteral("kind"), kind },
        { QStringLiteral("isTopLevel"), isTopLevel },
    };
    json::putOptional(o, "hostsRack", hostsRack);
    json::putOptional(o, "hostsPlugin", hostsPlugin);
    return o;
}

// The fallbacks repeat the struct's member defaults, so the two must change together. The two host
// flags have no fallback: a missing one stays unset, which differs from false.
std::optional<ControlLane> ControlLane::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    ControlLane lane;
    lane.name = json::textOr(o, "name", QString());
    lane.kind = json::textOr(o, "kind", QStringLiteral("AudioTrack"));
    lane.isTopLevel = json::flagOr(o, "isTopLevel", true);
    lane.hostsRack = json::optFlag(o, "hostsRack");
    lane.hostsPlugin = json::optFlag(o, "hostsPlugin");
    return lane;
}

// Entries must be upper case, since they are sought in an upper-cased name. They match inside
// words too: "CUE" also takes "Rescue", so a short new entry can catch many music tracks.
const QStringList& controlKeywords()
{
    static const QStringList words { QStringLiteral("SONG TITLE"), QStringLiteral("TEMPO"), QStringLiteral("TIME SIG"),
        QStringLiteral("CLICK"), QStringLiteral("SECTION"), QStringLiteral("GUIDE"), QStringLiteral("LOOPGUIDE"),
        QStringLiteral("LYRIC"), QStringLiteral("NUMBER"), QStringLiteral("OSC"), QStringLiteral("LIGHT"),
        QStringLiteral("CUE"), QStringLiteral("COUNT"), QStringLiteral("METRONOME"), QStringLiteral("LTC"),
        QStringLiteral("V-DRUM"), QStringLiteral("FULL MIX") };
    return words;
}

bool isControlLaneName(const QString& name)
{
    if (name.contains(QLatin1Char('+')))
        return true;
    const QString upper = name.toUpper();
    for (const QString& word : controlKeywords())
        if (upper.contains(word))
            return true;
    return false;
}

bool isTopLevelTrack(const XMLElement& track)
{
    const char* group = track.firstChild("TrackGroupId").attributeOrNull("Value");
    // Compared as text, so any other value, even an empty one, counts as a group.
    return !group || std::string_view(group) == "-1";
}

std::optional<std::vector<ControlLane>> controlLanes(const XMLElement& root)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    // Tracks without a control lane give an empty list instead, so callers can tell the two cases
    // apart.
    if (!tracks)
        return std::nullopt;
    std::vector<ControlLane> lanes;
    for (const XMLElement& track : tracks.childElements()) {
        if (!track.is("MidiTrack") && !track.is("AudioTrack"))
            continue;
        const char* nameText = track.firstChild("Name").firstChild("EffectiveName").attributeOrNull("Value");
        const QString name = qs(nameText);
        if (name.isEmpty() || !isControlLaneName(name))
            continue;
        ControlLane lane;
        lane.name = name;
        lane.kind = qs(track.name());
        lane.isTopLevel = isTopLevelTrack(track);
        // Searched at any depth below the track, so a rack nested in another device counts.
        lane.hostsRack = bool(track.firstDescendant("DrumGroupDevice"));
        lane.hostsPlugin = TemplateSongBuilder::hasAbleSetCuesPlugin(track);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::optional<std::vector<ControlLane>> controlLanesOfFile(const QString& path)
{
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(path);
    if (!doc)
        return std::nullopt;
    // The lanes hold their own strings, so they outlive the document, which is freed on return.
    return controlLanes(doc->root());
}

} // namespace SetlistLanes
