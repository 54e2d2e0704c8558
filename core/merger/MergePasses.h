#pragma once
// Passes of the merge that belong to transposition, the click, guide and title lanes, audio
// clip fitting, warping, envelopes, grooves and linked track groups. The driver calls each at
// its fixed place in the step order.
//
// Filled in: clickOrGuideKind, clearDanglingLinkedGroups, removeEmptyGroups (GroupCleanup.cpp);
// transposition (Transposition.cpp); click re-keying, cutting and groove clearing
// (MergeClickLanes.cpp); title clips and overlapping-clip trimming (TitleClips.cpp); main-track
// envelope re-pointing, groove pool merging, linked track group copying and the no-shift tag
// pass (LinkRepairs.cpp); native-tempo warping (NativeTempo.cpp); audio clip fitting and stem
// re-warping (ClipFitting.cpp).
#include "document/XMLElement.h"
#include "merger/TempoLanes.h"

#include <QMap>
#include <QSet>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace StemProbe {
class DurationCache;
}

namespace ALSMerger {

// Hands out a fresh Id text on each call (the running counter's next value).
using FreshIdSupplier = std::function<std::string()>;

// ---- Transposition ------------------------------------------------------------------------------

// Live's clip transpose reaches this many semitones either way.
inline constexpr int livePitchRange = 48;

// A clip whose own pitch plus the transposition lies beyond Live's range: the track's name, the
// sum asked for and the value the clip got instead.
struct PitchClamp {
    QString track;
    __int128 wanted = 0;
    int set = 0;
};
// "<track> in <song>: +50 semitones is beyond Live's range; set to +48"
QString pitchClampWarning(const PitchClamp& clamp, const QString& song);

// Rewrites the "Key:" tags of the locators' names by the semitones.
void transposeLocatorKeys(const std::vector<XMLElement>& locators, int64_t semitones);
// Transposes MIDI notes and audio clips (or adds an AUPitch device) of the tracks; tracks kept at
// pitch, no-shift tracks, click and guide tracks stay. An audio clip's pitch is its own plus the
// semitones, so a clip its producer pitched stays in tune with the rest; the clamps to Live's range
// come back, one per track and sum.
std::vector<PitchClamp> transposeTracks(const std::vector<XMLElement>& tracks, int64_t semitones,
                                        const std::optional<EventList>& tempoEvents, bool auPitch,
                                        const FreshIdSupplier& freshId, int64_t& counter, const QSet<QString>& keptNames);
// The base set when it is the first song: its grouped tracks (every audio and MIDI track when
// none is grouped) and its locators' key tags.
std::vector<PitchClamp> transposeBaseSong(const XMLElement& root, int64_t semitones, const EventList& tempoEvents,
                                          bool auPitch, const FreshIdSupplier& freshId, int64_t& counter,
                                          const QSet<QString>& keptNames);

// ---- Title lane and overlapping clips -----------------------------------------------------------

// Adds at most one clip named after the song to the song-title lane.
void placeSongTitleClips(const XMLElement& tracks, const QString& title, int64_t& counter, double start, double length);
// Shortens arrangement clips that overlap their successor.
void trimOverlappingClips(const XMLElement& tracks);

// ---- Click and guide lanes ----------------------------------------------------------------------

// "click" when the lower-cased name contains "click", else "guide" when it contains "guide";
// nothing for other names and for tracks without a name.
std::optional<QString> clickOrGuideKind(const XMLElement& track);
// Re-keys the notes of the MIDI click clips after the meter lane.
void rekeyClickNotes(const XMLElement& tracks, const XMLElement& meterLane);
// Cuts click and guide audio clips at the overlap starts.
void cutClickAudioAtOverlaps(const XMLElement& tracks, const std::vector<double>& overlapStarts,
                             const std::vector<std::pair<double, double>>& tempoPoints);

// ---- Audio clips ----------------------------------------------------------------------------------

// The three passes read sample lengths through the merge's one cache (ClipFitting.h, NativeTempo.h).

// Clips marked for native-tempo warping play their sample at its own speed, ending with the
// sample (a looping one keeps its span and loop, at the speed of the tempo at its start); other
// warped clips keep, past the next song's start, the speed they had before it. Every mark is
// removed.
void warpNativeTempoClips(const XMLElement& tracks, const std::vector<std::pair<double, double>>& tempoPoints,
                          const std::vector<double>& songStarts, StemProbe::DurationCache& sampleLengths);
// The same, the marks left for clearDanglingLinkedGroupsAndWarpMarks to remove.
void warpNativeTempoClipsLeavingMarks(const XMLElement& tracks, const std::vector<std::pair<double, double>>& tempoPoints,
                                      const std::vector<double>& songStarts, StemProbe::DurationCache& sampleLengths);
// At each crossfade (start, length): on every grouped stem track the clip running through the
// start is cut at the zone's end (earlier where a sample runs out) and fades out, and the next
// song's clip starts there. A looping clip moves by its span only and never shortens the zone.
void fitAudioClips(const XMLElement& tracks, const std::vector<std::pair<double, double>>& crossfades,
                   const std::vector<std::pair<double, double>>& tempoPoints, StemProbe::DurationCache& sampleLengths);
// Cuts warped clips of stem tracks whose markers ask for audio past the end of their file; of a
// looping clip only the loop end is cut, its span stays.
void rewarpStemClips(const XMLElement& tracks, StemProbe::DurationCache& sampleLengths);

// ---- Envelopes, grooves, linked track groups, names ---------------------------------------------

// An automation envelope of the main track and the element it drives.
struct EnvelopePair {
    XMLElement envelope;
    XMLElement target;
};
std::vector<EnvelopePair> mainTrackEnvelopeTargets(const XMLElement& root);
void repointMainTrackEnvelopes(const std::vector<EnvelopePair>& pairs);

// Groove Id text → the XML text of the first Groove seen with that Id. Text, because the song
// documents that held the grooves are gone by the time the pools are merged.
using GrooveIndex = std::map<std::string, std::string>;
// The Id texts of the Groove children of a Grooves element.
std::set<std::string> grooveIds(const XMLElement& grooves);
// Adds the grooves the clips use to the pool (made when the set has none), missing Ids in text
// order, a groove whose text does not parse skipped; references to grooves the pool still lacks
// become "-1".
void mergeGroovePools(const XMLElement& root, const GrooveIndex& index);

// Copies the song's linked track groups, shifted by the song's Id offset, into the built set.
void mergeLinkedTrackGroups(const XMLElement& songRoot, XMLElement liveSet, int64_t offset);
// Sets every LinkedTrackGroupId that names no LinkedTrackGroup of the set to "-1".
void clearDanglingLinkedGroups(const XMLElement& root);
// The same, and removeNativeWarpMarks(tracks), in one walk of the set: `tracks` lies below root.
void clearDanglingLinkedGroupsAndWarpMarks(const XMLElement& root, const XMLElement& tracks);
// Removes group tracks no track names as its group, repeatedly (inner empty groups first).
void removeEmptyGroups(const XMLElement& tracks);

// Adds or removes the "[noshift]" tag of audio and MIDI track names as the map says.
void applyNoShiftTags(const XMLElement& tracks, const QMap<QString, bool>& noShiftTag);

} // namespace ALSMerger
