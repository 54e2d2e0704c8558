#pragma once
// The parsers of the program's own chart notation and of SongSelect chord sheets.
#include "chart/ChartPatterns.h"
#include "chart/ParsedChart.h"

namespace ChartParser {

// Format standard: "{Name}" headers, lines before the first header read as metadata.
ParsedChart parseStandard(const QStringList& lines);
// Title, artist, key, tempo and time signature from one line before the first header.
void readStandardHeaderLine(const QString& line, ParsedChart& chart);

// Format songSelect: chord lines above lyric lines merged by column.
ParsedChart parseSongSelect(const QStringList& lines);
// SongSelect's ".usr" import file: "[File]", "Type=SongSelect Import File", "Title=", "Author=",
// "Keys=", "Fields=" (section names between "/t") and "Words=" (sections between "/t", lines
// between "/n"). Format songSelect.
bool isSongSelectUsr(const QStringList& lines);
ParsedChart parseSongSelectUsr(const QStringList& lines);
void readSongSelectHeader(const QStringList& lines, ParsedChart& chart);
// Copyright and CCLI lines, page numbers, credits and running page headers. The writers line is
// known by its neighbours (isWritersLine).
bool isSongSelectNoise(const QString& rawLine, const QString& line, const std::optional<QString>& title);

// A chord and the index of its first character in its line.
struct ChordColumn {
    qsizetype column = 0;
    QString chord;
    bool operator==(const ChordColumn&) const = default;
};
QList<ChordColumn> chordColumns(const QString& line);
// Each waiting chord line as one "[A] [B]" line at the end of the last section; the list is emptied.
void flushChordLines(QStringList& waiting, ChartSections& sections);
// The chords of the waiting lines put into the lyric before the words they fall on.
QString mergeChordsIntoLyric(const QStringList& waiting, const QString& lyric);
// Highest column first; equal columns keep their order.
QList<ChordColumn> sortByColumnDescending(const QList<ChordColumn>& columns);
// Where a chord at the column goes in the lyric's characters.
qsizetype lyricInsertIndex(const QStringList& lyricCharacters, qsizetype column);
// Runs of two or more spaces or tabs made one space, then trimmed.
QString collapseBlanks(const QString& text);

} // namespace ChartParser
