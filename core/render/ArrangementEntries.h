#pragma once
// Render entries that take a whole named arrangement, and small name helpers beside them. No
// command reaches them yet; they keep the older call shapes working.
#include "document/BarMap.h"
#include "document/SectionRecords.h"
#include "render/RenderPlan.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

namespace ArrangementRenderer {

Plan buildArrangementPlan(const std::vector<TemplateSongBuilder::MapSection>& map,
    const TemplateSongBuilder::NamedArrangement& arrangement, const BarMap& barMap, double endBeat,
    const QStringList& guidePads);
Plan planArrangement(const QString& sourcePath, const TemplateSongBuilder::NamedArrangement& arrangement);
// Plans and renders; returns the plan.
Plan renderArrangement(const QString& sourcePath, const QString& outputPath,
    const TemplateSongBuilder::NamedArrangement& arrangement);
// Every map section once, in map order, with the arranged-section defaults.
TemplateSongBuilder::NamedArrangement defaultArrangement(const QString& name,
    const std::vector<TemplateSongBuilder::MapSection>& map);
// "Chorus {x}" with 2 -> "Chorus +LOOP:2 {x}"; a count below 1 leaves the name.
QString loopFlaggedName(const QString& name, int64_t count);
// The name's loop flag replaced, its skip flag and jump kept.
QString withLoopCount(const QString& name, int64_t count);
// Without "[<]" and "[>]", trimmed.
QString stripLyricMarkers(const QString& text);

} // namespace ArrangementRenderer
