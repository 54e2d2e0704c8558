#pragma once
// Small readers of track elements shared by the merger and its neighbours: the track name, a
// child's number, the return-letter rule, the return match key and the stable element sorts.
#include "document/XMLElement.h"

#include <QString>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ALSMerger {

// A send's Manual value when the send is off, as Live writes it.
inline constexpr const char* kSendOff = "0.0003162277571";

// An audio or MIDI track (not a group, return or main track).
bool isAudioOrMidi(const XMLElement& element);

// The set's main track: MainTrack (Live 12), else MasterTrack (Live 11); nothing without either.
XMLElement mainTrackOf(const XMLElement& liveSet);

// Name/EffectiveName Value of a track, or nothing when any step is missing.
std::optional<std::string> effectiveName(const XMLElement& track);

// The Value of the element's first child of that name as a finite number; nothing when the
// element, the child or the Value is missing or the text does not read.
std::optional<double> childNumber(const XMLElement& element, const char* child);
// Sets the Value of the element at that path ("Loop/LoopEnd"); a missing one is not created.
void setExistingValue(const XMLElement& element, std::string_view path, std::string_view value);

// Removes Live's return letter ("A-Reverb" → "Reverb"): a capital A to L and a hyphen at the
// start, followed by a non-blank. A name that would become empty is kept whole.
QString stripReturnLetter(const QString& name);

// The key under which returns of different sets are matched: the user name (else the effective
// name) without a leading capital letter and its "-", ":" or blank separators, trimmed, upper-cased.
QString returnMatchKey(const XMLElement& returnTrack);

// Stable ascending sorts by a numeric attribute; a missing or unreadable number ("nan", "inf",
// out of range) counts as 0.
void sortByTime(std::vector<XMLElement>& elements);
void sortByAttribute(std::vector<XMLElement>& elements, const char* attribute);

// Puts an arrangement container's clips back in time order (stable) when they are not: Live
// drops clips out of time order.
void sortClipsByTime(const XMLElement& events);

} // namespace ALSMerger
