#pragma once
// How a song's set carries its spoken guide and its click. The song card keeps the raw text.
#include <QString>
#include <cstddef>
#include <optional>

namespace TemplateSongBuilder {

enum class GuideLaneKind { none, audioEmpty, audio, drumRack, ableSetCues };
enum class ClickLaneKind { none, audioEmpty, audio, drumRack };

QString rawValue(GuideLaneKind kind);
QString rawValue(ClickLaneKind kind);
// The case whose raw text equals the text exactly (case-sensitive); nothing for any other text.
std::optional<GuideLaneKind> guideLaneKindFromRawValue(const QString& raw);
std::optional<ClickLaneKind> clickLaneKindFromRawValue(const QString& raw);

inline size_t qHash(GuideLaneKind kind, size_t seed = 0) { return size_t(kind) ^ seed; }
inline size_t qHash(ClickLaneKind kind, size_t seed = 0) { return size_t(kind) ^ seed; }

} // namespace TemplateSongBuilder
