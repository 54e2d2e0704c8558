#include "document/SetlistCleanup.h"

#include "document/ControlLanes.h"
#include "document/TrackLookup.h"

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
    for (const XMLElement& track : setTracks(root))
        if (topLevelMidiName(track) == QLatin1String("CLICK"))
            track.node().parent().remove_child(track.node());
}

Lanes detect(const XMLElement& root)
{
    Lanes lanes;
    for (const XMLElement& track : setTracks(root)) {
        const QString name = topLevelMidiName(track);
        lanes.guide = lanes.guide || name == QLatin1String("+GUIDE");
        lanes.click = lanes.click || name == QLatin1String("CLICK");
        if (!lanes.audioClick && track.is("AudioTrack")
            && TemplateSongBuilder::trackName(track).contains(QLatin1String("click"), Qt::CaseInsensitive))
            lanes.audioClick = TemplateSongBuilder::trackHasArrangementClips(track);
    }
    return lanes;
}

} // namespace SetlistGuideMode
