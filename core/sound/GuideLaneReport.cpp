/*
 * Sorts a set's guide lanes by the instrument they host and derives from this one shape for the
 * set and the sentences that describe any mix. load reads a set file and hands its root to build,
 * which works on the XML alone.
 */
#include "sound/GuideLaneReport.h"

#include "document/ALSDocument.h"
#include "document/ControlLanes.h"
#include "document/LaneToolkit.h"
#include "document/TrackLookup.h"
#include "sound/SongGuideProfile.h"

GuideLaneReport GuideLaneReport::build(const XMLElement& root)
{
    GuideLaneReport report;
    QStringList plugin;
    QStringList rack;
    QStringList bare;
    for (const SetlistLanes::ControlLane& lane : SetlistLanes::controlLanes(root).value_or(std::vector<SetlistLanes::ControlLane>())) {
        if (!SetGuideConflicts::isGuideLane(lane))
            continue;
        // A lane whose hosting is unknown counts as hosting nothing and so lands among the bare
        // ones.
        const Lane entry { lane.name, lane.hostsPlugin.value_or(false), lane.hostsRack.value_or(false) };
        report.lanes.push_back(entry);
        if (entry.hostsPlugin)
            plugin << entry.name;
        if (entry.hostsRack)
            rack << entry.name;
        if (!entry.hostsPlugin && !entry.hostsRack)
            bare << entry.name;
    }
    if (report.lanes.empty()) {
        report.shape = QStringLiteral("none");
        // Without guide lanes, one audio track with "guide" in its name, in any case, is enough
        // for "audio". A set without a track list stays "none".
        const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
        for (const XMLElement& track : tracks ? tracks.children("AudioTrack") : std::vector<XMLElement>())
            if (TemplateSongBuilder::trackName(track).toLower().contains(QLatin1String("guide"))) {
                report.shape = QStringLiteral("audio");
                break;
            }
        return report;
    }
    // A pure shape needs one list filled and the other two empty. One plugin lane and one rack
    // lane give "mixed" with one sentence, and a bare lane adds a second. Bare lanes alone are
    // "mixed" too, and a lane hosting both stands in both lists.
    if (plugin.isEmpty() && !rack.isEmpty() && bare.isEmpty()) {
        report.shape = QStringLiteral("drum rack");
    } else if (!plugin.isEmpty() && rack.isEmpty() && bare.isEmpty()) {
        report.shape = QStringLiteral("AbleSet Cues");
    } else {
        report.shape = QStringLiteral("mixed");
        if (!plugin.isEmpty() && !rack.isEmpty())
            report.violations << QStringLiteral("an AbleSet Cues song's guide lanes all host the plugin and none a rack; a drum-rack "
                                                "song's all host a rack and none the plugin. Plugin on ")
                    + plugin.join(QStringLiteral(", ")) + QStringLiteral("; rack on ") + rack.join(QStringLiteral(", "));
        if (!bare.isEmpty())
            report.violations << QStringLiteral("no guide instrument on ") + bare.join(QStringLiteral(", "));
    }
    return report;
}

std::optional<GuideLaneReport> GuideLaneReport::load(const QString& setPath)
{
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPath);
    if (!doc)
        return std::nullopt;
    return build(doc->root());
}
