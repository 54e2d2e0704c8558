#pragma once
// What the audio-clip passes share: which tracks hold stems, where a clip's sample lies and how
// long it is, the control words that keep a track out, and a clip's sample time at a clip beat.
// fitAudioClips and rewarpStemClips themselves are declared with the other passes.
#include "document/XMLElement.h"
#include "merger/WarpMarkers.h"

#include <QString>
#include <optional>
#include <vector>

namespace StemProbe {
class DurationCache;
}

namespace ALSMerger {

// An AudioTrack inside a group whose name holds neither "click" nor "guide" (any case).
bool isGroupedStemTrack(const XMLElement& track);
// The Path of the clip's first FileRef; nothing when it is missing or empty.
std::optional<QString> clipSampleURL(const XMLElement& clip);
// The name, upper-cased, holds TEMPO, CLICK, GUIDE, CUE, SECTION, LYRIC, OSC, LIGHT, SONG TITLE
// or TIME SIG.
bool hasControlWord(const QString& name);
// The track's arrangement AudioClips, in document order.
std::vector<XMLElement> arrangementAudioClips(const XMLElement& track);
// Seconds of the clip's sample file, measured once per file for the whole merge.
std::optional<double> clipSampleLength(const XMLElement& clip, StemProbe::DurationCache& lengths);
// SecTime at a clip beat over (SecTime, BeatTime) markers sorted by BeatTime, at least two;
// past the last marker the last two set the slope.
double markerSecondsAtBeat(const MarkerPairs& markers, double beat);

} // namespace ALSMerger
