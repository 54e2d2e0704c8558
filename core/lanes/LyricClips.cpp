#include "lanes/LyricClips.h"

#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <string_view>

namespace TemplateSongBuilder {

std::vector<LyricLaneClips> lyricClipsOfRoot(const XMLElement& root)
{
    std::vector<LyricLaneClips> lanes;
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return lanes;
    for (const XMLElement& track : tracks.childElements()) {
        const QString name = trackName(track);
        if (!name.contains(QStringLiteral("+LYRICS")) && !tressom::canonicalContains(name, QStringLiteral("+LYRICS")))
            continue;
        XMLElement container = track.arrangerEvents();
        if (!container)
            continue;
        LyricLaneClips lane { tressom::trimSpacesTabs(name), {} };
        for (const XMLElement& clip : clipChildren(container)) {
            const char* start = clip.firstChild("CurrentStart").attributeOrNull("Value");
            std::optional<double> beat = start ? tressom::parseDouble(std::string_view(start)) : std::nullopt;
            if (!beat)
                continue;
            const char* text = clip.firstChild("Name").attributeOrNull("Value");
            if (!text || !*text)
                continue;
            lane.clips.push_back({ *beat, tressom::qs(text) });
        }
        sortCuesByBeat(lane.clips);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

} // namespace TemplateSongBuilder
