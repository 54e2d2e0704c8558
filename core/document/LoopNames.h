#pragma once
// How the renderer names a looped or click-loop section; the song model and the section flags
// read names by the same rules.
#include "document/SectionRecords.h"
#include "document/TimeSignature.h"

#include <QString>
#include <cstdint>
#include <optional>

namespace ArrangementRenderer {

// The loop count a section name carries: 0 without "+LOOP", 1 for a bare "+LOOP" (or a count
// below 2 or unreadable), else the number after "+LOOP:".
int64_t loopCount(const QString& sectionName);

// The click loop's name without "{", "}", "+" and ">", trimmed; "LOOP" when nothing is left.
QString loopName(const TemplateSongBuilder::ArrangedSection& loop);

// The name a renamed section shows: the trimmed rename, keeping the name's tag part from its
// first "{"; the name unchanged when the rename is blank.
QString baseName(const QString& name, const QString& rename);

// The braces part that labels a click loop: "{Click loop / Key: E / Tempo: 120 BPM / Time: 6/8}",
// each part only when known (tempo rounded to two decimals); "{Click loop}" with none.
QString clickLoopBraces(const QString& key, std::optional<double> tempo, std::optional<TimeSignature> meter);

} // namespace ArrangementRenderer
