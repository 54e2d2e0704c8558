#pragma once
// Transposing a track with an AUPitch plug-in: the device template among the core resources and
// the two edits that set its pitch (the Pitch parameter and the plug-in's saved state).
#include "document/XMLElement.h"
#include "merger/MergePasses.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ALSMerger {

// The plug-in name of the AUPitch device ("PluginDesc" of "AUPitch.xml"); whatever tells whether a
// track is transposed by device (the Live bridge) looks for a device of this name.
inline constexpr std::string_view auPitchDeviceName = "AUPitch";

// The device XML of the "AUPitch.xml" resource, read once per process; nothing when the resource
// is missing or unreadable (no retry).
const std::optional<std::string>& auPitchTemplate();
// The same read without the process-wide memory (what the first use of auPitchTemplate does);
// text that is not UTF-8 counts as unreadable.
std::optional<std::string> loadAUPitchTemplate();

// The device's range: two octaves either way. Both edits below clamp to it, so the parameter and
// the state never disagree (+30 gives the parameter 1.0 and the state 2400 cents).
inline constexpr int64_t auPitchMaxSemitones = 24;

// Every PluginFloatParameter named "Pitch" gets ParameterValue/Manual = clamp(n, -24, 24) / 48 + 0.5.
void setAUPitchParameter(const XMLElement& device, int64_t semitones);
// Writes clamp(n, -24, 24) × 100 cents as a big-endian 32-bit float into bytes 24-27 of the base64
// block of the property list held, hex encoded, in the device's first Buffer; leaves the Buffer
// alone when any step of reading it fails.
void setAUPitchState(const XMLElement& device, int64_t semitones);
// Gives the element and every element below it whose Id reads as a whole integer other than 0 a
// fresh Id from the supplier (from the counter when no supplier is given); "0" and unreadable Ids
// stay.
void renewDeviceIds(const XMLElement& element, const FreshIdSupplier& freshId, int64_t& counter);

// Each byte as two upper-case hex digits.
std::vector<std::string> hexBytes(const QByteArray& bytes);
// Pairs of hex digits back to bytes; nothing for an odd length or a pair that is not hex.
std::optional<QByteArray> bytesFromHex(std::string_view text);

} // namespace ALSMerger
