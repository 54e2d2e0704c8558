#pragma once
// The parser of plain-text charts that print a row of chords above each lyric row (".txt",
// ".crd"), and of any text of no known format: title and artist from the first lines, headings
// such as "Verse:", "[Intro]" or "CHORUS 2", chords merged into the lyric below by column; tab
// staves, chord fingerings and credits dropped with one warning.
#include "chart/ChartPatterns.h"
#include "chart/ParsedChart.h"

namespace ChartParser {

// Always format chordsOverLyrics.
ParsedChart parseChordsOverLyrics(const QStringList& lines);

// A row of chords only (bar marks "|" allowed between them), with at least one chord.
bool isChordRow(const QString& line);
// A guitar tab staff line: "e|--0--2--|", "E --3--|", "|-----0---|".
bool isTabStaffLine(const QString& line);
// Letter chords with their frets: "G = 320033", "Am: x02210", "C x 3 2 0 1 0", several to a line.
bool isChordFingeringLine(const QString& line);
// Tabs expanded to the next multiple of eight columns, so columns of two rows line up.
QString expandTabs(const QString& line);

// The chords of a chord row put into the lyric row below at their own columns, inside a word
// too ("Ha[G]rbor"); a chord past the lyric's end is appended after one space. Blank runs are
// collapsed and the result trimmed.
QString mergeChordRowIntoLyric(const QString& chordRow, const QString& lyric);
// A chord row as a chord-only line: "[G] [C] [D]"; "" when it holds no chord.
QString chordOnlyLine(const QString& chordRow);

} // namespace ChartParser
