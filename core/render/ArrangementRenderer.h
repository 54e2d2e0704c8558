#pragma once
// Re-cutting one song's set along a section arrangement. These are the name rules shared by the
// renderer, the song model and the section flags.
#include "card/SectionRecords.h"

#include <QString>
#include <cstdint>

namespace ArrangementRenderer {

// The loop count a section name carries: 0 without "+LOOP", 1 for a bare "+LOOP" (or a count
// below 2 or unreadable), else the number after "+LOOP:".
int64_t loopCount(const QString& sectionName);

// The click loop's name without "{", "}", "+" and ">", trimmed; "LOOP" when nothing is left.
QString loopName(const TemplateSongBuilder::ArrangedSection& loop);

// The name a renamed section shows: the trimmed rename, keeping the name's tag part from its
// first "{"; the name unchanged when the rename is blank.
QString baseName(const QString& name, const QString& rename);

} // namespace ArrangementRenderer
