/*
 * Turns lane kinds into text and back by scanning two constant tables, one per enum, so both
 * directions share the same pairs and a listed kind survives the round trip. Writing always yields
 * a text, while reading gives nothing for an unlisted one and leaves the default to the caller.
 */
#include "document/LaneKinds.h"

#include <array>
#include <utility>

namespace TemplateSongBuilder {

namespace {
// A kind added to the enum needs a row here: without one it is written as "none" and reads back as
// that kind.
constexpr std::array<std::pair<GuideLaneKind, const char*>, 5> guideNames { {
    { GuideLaneKind::none, "none" },
    { GuideLaneKind::audioEmpty, "audioEmpty" },
    { GuideLaneKind::audio, "audio" },
    { GuideLaneKind::drumRack, "drumRack" },
    { GuideLaneKind::ableSetCues, "ableSetCues" },
} };
constexpr std::array<std::pair<ClickLaneKind, const char*>, 4> clickNames { {
    { ClickLaneKind::none, "none" },
    { ClickLaneKind::audioEmpty, "audioEmpty" },
    { ClickLaneKind::audio, "audio" },
    { ClickLaneKind::drumRack, "drumRack" },
} };
} // namespace

QString rawValue(GuideLaneKind kind)
{
    for (const auto& [k, name] : guideNames)
        if (k == kind)
            return QString::fromLatin1(name);
    return QStringLiteral("none");
}

QString rawValue(ClickLaneKind kind)
{
    for (const auto& [k, name] : clickNames)
        if (k == kind)
            return QString::fromLatin1(name);
    return QStringLiteral("none");
}

std::optional<GuideLaneKind> guideLaneKindFromRawValue(const QString& raw)
{
    for (const auto& [k, name] : guideNames)
        if (raw == QLatin1String(name))
            return k;
    return std::nullopt;
}

std::optional<ClickLaneKind> clickLaneKindFromRawValue(const QString& raw)
{
    for (const auto& [k, name] : clickNames)
        if (raw == QLatin1String(name))
            return k;
    return std::nullopt;
}

} // namespace TemplateSongBuilder
