#pragma once
// The one record every chart import produces, whatever the chart's format.
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// Which parser read a chart.
enum class ChartFormat {
    songSelect, // a chord sheet exported from CCLI SongSelect
    chartPro, // a MultiTracks Chart Pro chart
    songMap, // a Chart Pro song-map page; only the PDF import sets it
    standard, // the program's own chart notation
    unknown,
    chordPro, // a ChordPro file: directives in braces, chords inline in brackets
    chordsOverLyrics, // plain text with rows of chords above the lyric rows they belong to
};

// "songSelect", "chartPro", ... : the case name.
QString chartFormatRawValue(ChartFormat format);
// Nothing for any text that is not exactly a case name.
std::optional<ChartFormat> chartFormatFromRawValue(const QString& raw);

// A performance note for one section.
struct ChartSectionCue {
    QString section; // as ChartParser::normalizeSectionName gives it
    QString note;
    bool operator==(const ChartSectionCue&) const = default;
};

// A parsed chart. The body holds "{Name}" header lines, lyric lines with chords in square
// brackets right before the character they fall on, and chord-only lines of bracketed chords
// separated by single spaces; lines are separated by one LF, with no blank lines.
struct ParsedChart {
    ChartFormat format = ChartFormat::unknown;
    std::optional<QString> title;
    std::optional<QString> artist;
    std::optional<QString> key; // as written: "G", "Bb", "F#m"
    std::optional<double> bpm;
    std::optional<QString> timeSig; // as written: "4/4", "6/8"
    QStringList arrangement; // section names in playing order
    QString body;
    QStringList warnings; // doubtful parts of the import, for the user
    QList<ChartSectionCue> sectionCues;
    bool operator==(const ParsedChart&) const = default;
};
