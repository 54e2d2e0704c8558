#pragma once
// The parser of ChordPro files: directives in braces, chords inline in square brackets.
// Read: title/t, subtitle/st, artist, key, tempo, time, capo, meta (the same fields),
// comment/c, comment_italic/ci, comment_box/cb, highlight, start_of_X/end_of_X with their short
// forms (soc/eoc, sov/eov, sob/eob, sot/eot, sog/eog) and an optional label, chorus, transpose
// and new_song/ns. Every other directive is ignored, and so are "#" comment lines. A directive
// for a chosen instrument or singer ("{c-guitar: …}") applies to none; markup is taken out of
// the text. Lines holding only a label ("Chorus", "Repeat Chorus") work as comments naming it.
#include "chart/ChartPatterns.h"
#include "chart/ParsedChart.h"

namespace ChartParser {

// Always format chordPro. Only the first song of a file with several is read.
ParsedChart parseChordPro(const QStringList& lines);

struct ChordProDirective {
    QString name; // lower case, short forms kept as written ("soc")
    QString selector; // "guitar", "guitar!" in "{c-guitar!: …}"; "" for an unconditional one
    QString value; // trimmed; "" without one
};
// A trimmed line "{name}" or "{name: value}" (also "{name value}"); nothing for any other line,
// also for one without its closing brace.
std::optional<ChordProDirective> chordProDirective(const QString& line);
// Some line holds a directive only ChordPro files use (a title, a block start or end).
bool looksLikeChordPro(const QStringList& lines);

} // namespace ChartParser
