#pragma once
// A lyrics chart as text: section headers in braces ("{Verse 1}") and lines with chords in
// square brackets ("[G]Amazing [C]grace"). The per-song builder lays its lines on lyric lanes.
#include <QString>
#include <vector>

namespace LyricsChart {

struct Line {
    QString numbered; // the trimmed line as written, chords kept
    QString plain; // the same line without its chords
    friend bool operator==(const Line&, const Line&) = default;
};

struct Section {
    QString name; // between the braces of its header, trimmed
    std::vector<Line> lines; // a blank line is a Line with both fields empty
    friend bool operator==(const Section&, const Section&) = default;
};

// The named sections in text order. Lines before the first header are dropped, and so is a
// section under an empty header "{}" with its lines. A "\r\n" pair is one line break.
std::vector<Section> parse(const QString& text);
// The line without chords in square brackets, runs of white space made one space, trimmed.
QString plainText(const QString& line);

} // namespace LyricsChart
