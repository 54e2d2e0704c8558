#pragma once
// Transposing a track with an AUPitch plug-in: the device template among the core resources and
// the two edits that set its pitch (the Pitch parameter and the plug-in's saved state).
#include "document/XMLElement.h"

#include <QByteArray>
#include <QString>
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
// The same read without the process-wide memory (what the first use of auPitchTemplate does).
std::optional<std::string> loadAUPitchTemplate();

// Every PluginFloatParameter named "Pitch" gets ParameterValue/Manual = clamp(n, -24, 24) / 48 + 0.5.
void setAUPitchParameter(const XMLElement& device, int semitones);
// Writes n × 100 cents as a big-endian 32-bit float into bytes 24-27 of the base64 block of the
// property list held, hex encoded, in the device's first Buffer; leaves the Buffer alone when any
// step of reading it fails.
void setAUPitchState(const XMLElement& device, int semitones);

// Each byte as two upper-case hex digits.
std::vector<std::string> hexBytes(const QByteArray& bytes);
// Pairs of hex digits back to bytes; nothing for an odd length or a pair that is not hex.
std::optional<QByteArray> bytesFromHex(std::string_view text);

} // namespace ALSMerger
