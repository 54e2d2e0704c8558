/*
 * Reads lyric lanes back out of a set in two forms: the clips with their text, and the beats at
 * which a lane falls silent. Each form has a function that works on a root element and a wrapper
 * that opens a set by path and passes its root on. The gap search turns clips into (start, end)
 * spans, sorts them and compares neighbours, with the end of the sections lane standing for the
 * end of the song. Nothing here changes the set.
 */
#include "lanes/LyricClips.h"

#include "document/LaneToolkit.h"
#include "document/TimedOrder.h"
#include "document/TrackLookup.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "document/TrackElements.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace TemplateSongBuilder {

namespace {

bool isLyricLane(const QString& name)
{
    return name.contains(QStringLiteral("+LYRICS")) || tressom::canonicalContains(name, QStringLiteral("+LYRICS"));
}

// Two beats this close are one beat.
using tressom::kSameBeat;

} // namespace

std::vector<LyricLaneClips> lyricClipsOfRoot(const XMLElement& root)
{
    std::vector<LyricLaneClips> lanes;
    XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    if (!tracks)
        return lanes;
    for (const XMLElement& track : tracks.childElements()) {
        const QString name = trackName(track);
        if (!isLyricLane(name))
            continue;
        XMLElement container = track.arrangerEvents();
        if (!container)
            continue;
        LyricLaneClips lane { tressom::trimSpacesTabs(name), {} };
        for (const XMLElement& clip : clipChildren(container)) {
            // A start that is absent or does not parse drops only this clip; the rest of the lane
            // is still read.
            const char* start = clip.firstChild("CurrentStart").attributeOrNull("Value");
            std::optional<double> beat = start ? tressom::parseDouble(std::string_view(start)) : std::nullopt;
            if (!beat)
                continue;
            const char* text = clip.firstChild("Name").attributeOrNull("Value");
            // A clip without a name carries no lyric, so it is passed over here, though
            // laneClipSpans still counts it as filled time.
            if (!text || !*text)
                continue;
            lane.clips.push_back({ *beat, tressom::qs(text) });
        }
        sortCuesByBeat(lane.clips);
        lanes.push_back(std::move(lane));
    }
    return lanes;
}

std::vector<LyricLaneClips> readLyricClips(const QString& path)
{
    return withSetRoot(path, [](const XMLElement& root) { return lyricClipsOfRoot(root); });
}

std::vector<std::pair<double, double>> laneClipSpans(const XMLElement& track)
{
    std::vector<std::pair<double, double>> spans;
    for (const XMLElement& clip : clipChildren(track.arrangerEvents())) {
        const std::optional<double> start = ALSMerger::childNumber(clip, "CurrentStart");
        if (!start)
            continue;
        spans.emplace_back(*start, ALSMerger::childNumber(clip, "CurrentEnd").value_or(*start));
    }
    return spans;
}

std::optional<double> sectionsLaneEnd(const XMLElement& track)
{
    std::optional<double> end;
    // The first span seeds the maximum with its own end, so the result does not depend on a
    // starting value such as 0.
    for (const auto& span : laneClipSpans(track))
        end = std::max(end.value_or(span.second), span.second);
    return end;
}

std::vector<LyricLaneGaps> lyricLaneGaps(const XMLElement& root)
{
    std::vector<LyricLaneGaps> out;
    if (!root.firstChild("LiveSet"))
        return out;
    // Without a sections lane, or with one that has no readable clips, the song end stays so large
    // that any ordinary last clip ends before it and leaves a gap.
    constexpr double noEnd = std::numeric_limits<double>::max();
    double songEnd = noEnd;
    if (const XMLElement sections = firstTrackWithNamePrefix(root, QStringLiteral("SECTIONS +CC")))
        songEnd = sectionsLaneEnd(sections).value_or(noEnd) - kSameBeat;
    for (const XMLElement& track : root.firstChild("LiveSet").firstChild("Tracks").childElements()) {
        const QString name = trackName(track);
        if (!isLyricLane(name))
            continue;
        std::vector<std::pair<double, double>> spans = laneClipSpans(track);
        // The gap test looks at neighbours only, so document order is not enough. Example: spans
        // 0-4, 4-8 and 12-16 with a song end of 20 give gaps at 8 and 16; 4 is none because the
        // next clip starts there.
        sortTempoPointsByBeat(spans);
        LyricLaneGaps lane { tressom::trimSpacesTabs(name), {} };
        for (size_t i = 0; i + 1 < spans.size(); ++i)
            if (spans[i].second < spans[i + 1].first - kSameBeat)
                lane.gapBeats.push_back(spans[i].second);
        if (!spans.empty() && spans.back().second < songEnd)
            lane.gapBeats.push_back(spans.back().second);
        out.push_back(std::move(lane));
    }
    return out;
}

std::vector<LyricLaneGaps> readLyricLaneGaps(const QString& path)
{
    return withSetRoot(path, [](const XMLElement& root) { return lyricLaneGaps(root); });
}

} // namespace TemplateSongBuilder
