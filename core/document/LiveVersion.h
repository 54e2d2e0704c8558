#pragma once
// The Live release a set is written for, and the header stamp Live reads it by.
#include <QString>
#include <array>
#include <optional>

class ALSDocument;

enum class LiveVersion { live11, live12 };

namespace LiveVersions {
inline constexpr std::array<LiveVersion, 2> allCases { LiveVersion::live11, LiveVersion::live12 };

QString rawValue(LiveVersion v);
std::optional<LiveVersion> fromRawValue(const QString& raw);
QString label(LiveVersion v);
QString majorNumber(LiveVersion v);

struct Header {
    const char* majorVersion;
    const char* minorVersion;
    const char* schemaChangeCount;
    const char* creator;
    const char* revision;
};
const Header& header(LiveVersion v);

// Writes the five header attributes onto the root, in place or appended in this order.
void stamp(ALSDocument& document, LiveVersion v);
} // namespace LiveVersions
