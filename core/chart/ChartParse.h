#pragma once
// The one entry through which chart text of any format becomes a parsed chart.
#include "chart/ParsedChart.h"

#include <QStringList>

namespace ChartParser {

// Never fails: text of no known format is read as a Chart Pro chart.
ParsedChart parse(const QString& text);
// What an import took in, said when it is nothing or half: no lyric and no chord, only lyrics,
// only chords. A song map (cues without a body) says nothing.
void addContentWarnings(ParsedChart& chart);

// Never gives songMap.
ChartFormat detectFormat(const QStringList& lines);

} // namespace ChartParser
