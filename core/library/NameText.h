#pragma once
// Text rules of the song-name readers: blank trims and collapses, user-perceived characters,
// and patterns compiled once with Unicode-aware classes.
#include <QRegularExpression>
#include <QString>
#include <QStringList>

namespace LibraryText {

// Blanks are Unicode space separators and tabs; line breaks are not.
QString trimBlanks(const QString& text);
// Splits at every " ", drops empty pieces, joins with single spaces (tabs stay).
QString collapseBlanks(const QString& text);
// Trims white space and line breaks at both ends.
QString trimWhitespaceAndNewlines(const QString& text);
bool isWhitespaceOrNewline(char32_t c);

// User-perceived characters (grapheme clusters).
QStringList graphemes(const QString& text);
qsizetype graphemeCount(const QString& text);
// The UTF-16 length of the first n graphemes (the whole text when it has fewer).
qsizetype graphemePrefixLength(const QString& text, qsizetype n);
QString dropFirstGraphemes(const QString& text, qsizetype n);
QString dropLastGraphemes(const QString& text, qsizetype n);
QString firstGrapheme(const QString& text);

// A pattern with Unicode classes (\s, \d, \w follow Unicode). One that cannot compile never matches.
QRegularExpression pattern(const QString& source, bool caseInsensitive = false);
// The leftmost match over the whole text; no match when the pattern is invalid.
QRegularExpressionMatch firstMatch(const QRegularExpression& re, const QString& text);
bool matches(const QRegularExpression& re, const QString& text);

// Lower-casing by the Unicode default mapping (locale-independent).
inline QString lower(const QString& text) { return text.toLower(); }

// Code points of a text, for rules that look at one Unicode scalar at a time.
QList<uint> scalars(const QString& text);

} // namespace LibraryText
