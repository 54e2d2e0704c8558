#include "document/SetlistCleanup.h"

#include "document/ControlLanes.h"
#include "document/TrackLookup.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

std::vector<XMLElement> setTracks(const XMLElement& root)
{
    const XMLElement tracks = root.firstChild("LiveSet").firstChild("Tracks");
    return tracks ? tracks.childElements() : std::vector<XMLElement>();
}

// The name of a top-level MIDI track, upper-cased; empty for any other track.
QString topLevelMidiName(const XMLElement& track)
{
    if (!track.is("MidiTrack") || !SetlistLanes::isTopLevelTrack(track))
        return QString();
    return TemplateSongBuilder::trackName(track).toUpper();
}

bool isAudioClick(const XMLElement& track)
{
    return track.is("AudioTrack") && TemplateSongBuilder::trackName(track).contains(QLatin1String("click"), Qt::CaseInsensitive);
}

double clipTime(const XMLElement& clip, const char* path)
{
    const std::optional<std::string> text = clip.value(path);
    return text ? std::strtod(text->c_str(), nullptr) : 0.0;
}

// The stretches of the arrangement an audio click plays, to ask of a clip whether it lies in one.
class AudioClickSpans {
public:
    explicit AudioClickSpans(const std::vector<XMLElement>& tracks)
    {
        for (const XMLElement& track : tracks)
            if (isAudioClick(track))
                if (const XMLElement events = track.arrangerEvents())
                    for (const XMLElement& clip : events.childElements())
                        spans.push_back({ clipTime(clip, "CurrentStart"), clipTime(clip, "CurrentEnd") });
        std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.start < b.start; });
        double furthest = -1e300;
        for (Span& span : spans)
            span.furthestEnd = furthest = std::max(furthest, span.end);
    }
    // Whether [start, end) overlaps a stretch (touching is no overlap).
    bool overlaps(double start, double end) const
    {
        const auto after = std::lower_bound(spans.begin(), spans.end(), end, [](const Span& span, double t) { return span.start < t; });
        return after != spans.begin() && std::prev(after)->furthestEnd > start;
    }

private:
    struct Span {
        double start;
        double end;
        double furthestEnd = 0;
    };
    std::vector<Span> spans;
};

} // namespace

namespace SetlistCleanup {

void clearSolo(const XMLElement& root)
{
    for (const XMLElement& track : setTracks(root))
        track.forEachDescendant("Solo", [](XMLElement solo) { solo.setAttribute("Value", "false"); });
}

} // namespace SetlistCleanup

namespace SetlistGuideMode {

void apply(const XMLElement& root, bool removeMidiClick)
{
    if (!removeMidiClick)
        return;
    // The list is taken before the first removal, so every track is looked at once.
    const std::vector<XMLElement> tracks = setTracks(root);
    const AudioClickSpans audio(tracks);
    for (const XMLElement& track : tracks) {
        if (topLevelMidiName(track) != QLatin1String("CLICK"))
            continue;
        // The audio click takes over only where it plays: a MIDI click clip elsewhere (a click
        // loop of its own meter, a song clicked only by MIDI) stays, or that stretch is silent.
        bool clicksAlone = false;
        if (const XMLElement events = track.arrangerEvents())
            for (const XMLElement& clip : events.childElements()) {
                if (audio.overlaps(clipTime(clip, "CurrentStart"), clipTime(clip, "CurrentEnd")))
                    events.node().remove_child(clip.node());
                else
                    clicksAlone = true;
            }
        if (!clicksAlone)
            track.node().parent().remove_child(track.node());
    }
}

Lanes detect(const XMLElement& root)
{
    Lanes lanes;
    for (const XMLElement& track : setTracks(root)) {
        const QString name = topLevelMidiName(track);
        lanes.guide = lanes.guide || name == QLatin1String("+GUIDE");
        lanes.click = lanes.click || name == QLatin1String("CLICK");
        if (!lanes.audioClick && isAudioClick(track))
            lanes.audioClick = TemplateSongBuilder::trackHasArrangementClips(track);
    }
    return lanes;
}

} // namespace SetlistGuideMode
