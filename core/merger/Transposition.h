#pragma once
// Songs played in another key: key names and "Key:" tags, the no-shift name test, MIDI notes moved
// by semitones, audio clips given Live's clip transpose after being made warped (an unwarped clip
// is warped along the song's tempo so that it keeps its timing, and marked for the native-tempo
// pass), or an AUPitch device per audio track. The transposition passes the driver calls
// (transposeLocatorKeys, transposeTracks, transposeBaseSong) are declared in MergePasses.h.
#include "document/XMLElement.h"
#include "merger/MergePasses.h"
#include "merger/TempoLanes.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

class ALSDocument;

namespace ALSMerger {

// The attribute an unwarped clip gets when it is warped for a pitch shift; its value is the clip's
// loop start as it was. The native-tempo pass re-warps marked clips and removes the mark.
inline constexpr const char* nativeWarpMark = "ZelkNativeWarpFrom";

// A key name (root letter, optional "#" or "b", any rest) moved by the semitones; leading spaces
// are dropped. A "#" root is written with sharps, any other with flats ("C" + 1 is "Db"). Text
// without a root letter after its spaces, or only spaces, comes back unchanged.
QString transposeKey(const QString& key, int64_t semitones);
// Every "Key: <key>" tag of the text (the key ends before "}", "/" or trailing white space)
// transposed; the rest of the text stays.
QString transposeKeyTags(const QString& text, int64_t semitones);

// The name's letters and digits, lower-cased, run together hold "noshift" ("[No Shift]",
// "no-shift", and also "Piano Shift"). Nothing counts as no name.
bool isNoShiftName(const std::optional<QString>& name);

// A clip about to get a clip transpose: a warped clip gets warp mode 4; an unwarped one is marked
// (nativeWarpMark), then made warped as it stands when no tempo points are given or its markers
// reach half its length, else warped along the tempo points (warpFromTempoPoints). An unwarped
// looping clip always goes through warpFromTempoPoints.
void warpForPitchShift(const XMLElement& clip, const std::optional<TempoPoints>& points);
// New warp markers for a sample that starts at song beat 0 and plays at the song's tempo: one per
// tempo point up to the sample's length in seconds (the loop length, else CurrentEnd −
// CurrentStart), the clip made warped and its end and loop end moved to the last marker's beat.
// A clip that would get a single marker (no length, one tempo) is only made warped. A clip whose
// loop repeats over its span (LoopOn, a span longer than one pass at the first point's tempo)
// keeps its span: its sample plays at that tempo, its loop and start offset in beats.
void warpFromTempoPoints(const XMLElement& clip, const TempoPoints& points);
// LoopEnd − LoopStart of the clip's Loop when above 0 (LoopStart unreadable counts as 0);
// nothing when LoopEnd does not read.
std::optional<double> clipLoopSeconds(const XMLElement& clip);

// Every KeyTrack's MidiKey of the clip moved by the semitones, kept within 0 to 127.
void shiftMidiNotes(const XMLElement& clip, int64_t semitones);

// The AUPitch device template text parsed into a document of its own, its root the device with
// the Pitch parameter and the state set to the semitones; nothing when the text does not parse.
std::unique_ptr<ALSDocument> pitchDeviceDocument(std::string_view templateText, int64_t semitones);
// A copy of the device, with fresh Ids, appended as the last of the track's
// DeviceChain/DeviceChain/Devices; nothing (and no copy) without a device or that element.
XMLElement appendPitchDevice(const XMLElement& track, const XMLElement& device, const FreshIdSupplier& freshId,
                             int64_t& counter);

} // namespace ALSMerger
