#pragma once
// The parser of Chart Pro charts, which also reads any text of no known format: header fields
// in several languages, headings by section word, a roadmap line of section codes, chord lines
// over lyrics, footers dropped and performance notes set aside.
#include "chart/ChartPatterns.h"
#include "chart/ParsedChart.h"

namespace ChartParser {

// Always format chartPro.
ParsedChart parseChartPro(const QStringList& lines);
// Footers, page numbers, credits and the key/tempo header line.
bool isChartProNoise(const QString& line);
// The section name of a heading line ("C1 CHORUS 2 x2" -> "Chorus 2"); section words in capitals.
std::optional<QString> chartProSectionLabel(const QString& line);
// More than two section codes ("I V1 C V2 C B C") as section names.
std::optional<QStringList> chartProRoadmap(const QString& line);
// A line such as "Drums in" or "Full groove".
bool isPerformanceNote(const QString& line);

struct ChordTokens {
    QStringList tokens;
    bool sawLetterSuffix = false;
};
// mergeSuffixTokens with a fresh flag.
ChordTokens chordTokens(const QStringList& tokens);
// Waiting chords as one "[A] [B]" line at the end of the last section; the list is emptied.
void flushChartProChords(QStringList& waiting, ChartSections& sections);

} // namespace ChartParser
