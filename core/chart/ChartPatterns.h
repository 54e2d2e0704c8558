#pragma once
// What every chart parser shares: chord patterns, the chord-line test, glued chords and split
// suffixes, section names, the section list and the body it composes. All functions are pure;
// compiled patterns and derived tables are built once, on first use.
#include "foundation/BlankSplit.h"
#include "sound/SectionAliases.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

namespace ChartParser {

// The chart vendor's English and Spanish web domains, as its chart footers print them. Both the
// noise test of the Chart Pro parser and the format detection look for them.
inline constexpr const char* chartVendorDomain = "multitracks.com";
inline constexpr const char* chartVendorSpanishDomain = "multitracks.es";

// Whitespace at both ends: spaces, tabs and the other Unicode space separators, not line breaks.
QString trimmed(const QString& text);
// The user-perceived characters (grapheme clusters) of a text, in order.
QStringList characters(const QString& text);
qsizetype characterCount(const QString& text);

// A search anywhere in the text; a pattern that did not compile matches nothing.
QRegularExpressionMatch search(const QRegularExpression& pattern, const QString& text);
// The first capture group of the first match, trimmed; nothing without a match.
std::optional<QString> firstGroup(const QRegularExpression& pattern, const QString& text);
bool matches(const QRegularExpression& pattern, const QString& text);
// A pattern with Unicode classes (\s, \d, \b as ICU reads them).
QRegularExpression pattern(const QString& source, QRegularExpression::PatternOptions options = {});

// One whole chord symbol: letter chord, Nashville number, Roman numeral or solfège syllable.
const QRegularExpression& chordRegex();
// A chord without its root ("m7", "sus4", "/B").
const QRegularExpression& chordSuffixRegex();
// "[...]" with the inside as its group.
const QRegularExpression& bracketRegex();
// "7", "9", "11", "13".
const QSet<QString>& chordExtensionNumbers();

// The text inside every pair of square brackets, in order ("[]" gives "").
QStringList bracketedChords(const QString& text);
bool isChordSuffix(const QString& token);
// Every blank-separated piece is a chord or a chord suffix.
bool isChordLine(const QString& line);
// The chords run together in one token ("GD/F#" -> G, D/F#); nothing when the token is one chord,
// cannot be split, or is longer than a glued run of chords can be.
std::optional<QStringList> splitGluedChords(const QString& token);
// Suffix tokens and extension numbers glued onto the chord before them. sawLetterSuffix is set
// (never cleared) when a suffix starting with a letter was glued onto a letter chord.
QStringList mergeSuffixTokens(const QStringList& tokens, bool& sawLetterSuffix);
struct PositionedToken {
    QString text;
    double x = 0;
    bool operator==(const PositionedToken&) const = default;
};
// The same rule over tokens with positions: a glued suffix keeps the x of its chord.
QList<PositionedToken> mergePositionedSuffixTokens(const QList<PositionedToken>& tokens);

// The name of a section code ("V" -> "Verse") with its digits after one space; nothing for a
// code that is not in the table.
std::optional<QString> expandSectionAbbreviation(const QString& letters, const QString& digits = {});
// "PRE-CHORUS" -> "Pre-Chorus", "VERSE 1" -> "Verse 1".
QString titleCaseSectionName(const QString& name);
// Repeat marks dropped, codes expanded, translated names made English, title case.
QString normalizeSectionName(const QString& name);
// Canonical names, their translations and the extra aliases: longest first.
const QStringList& sectionWords();
// The section words as one alternation, "(?:...)", a space or "-" matching either or neither.
const QString& sectionWordsPattern();

// A section of a chart while it is parsed.
struct ChartSection {
    QString name;
    QStringList lines;
    bool operator==(const ChartSection&) const = default;
};
using ChartSections = QList<ChartSection>;

// The section name of a line that holds only a section label as charts print it: "Verse 1",
// "CHORUS 2", "Pre chorus", "Final chorus", "Chorus x2", with an optional closing ":" or
// wrapped in "[...]" or "(...)". The label starts with a capital. Nothing for any other line.
std::optional<QString> labelLineName(const QString& line);
// "Capo 2: the chords are the shapes played with a capo on fret 2."
QString capoWarning(const QString& fret);

// A trimmed line "{...}" of at least three characters.
bool isSectionHeader(const QString& trimmedLine);
// "{Name}" and the section's lines for every section with a name, joined with LF.
QString composeBody(const ChartSections& sections);
QStringList sectionNames(const ChartSections& sections);
void appendToLastSection(const QString& line, ChartSections& sections);
// The body rewritten in arrangement order; blocks repeat as often as the arrangement names them.
QString arrangedBody(const QString& body, const QStringList& arrangement);

// A credit printed around a chart, never sung: "Composer: …", "Words and music by …",
// "© 2002 …", "CCLI Song # 1", "For use solely with …", "Tuning: …".
bool isCreditLine(const QString& line);
// Two or more names of people ("Beth Redman / Matt Redman"), separated by "/", "|", ",", "&" or
// "and", each of at least two capitalised words: how a writers line reads.
bool isNamesLine(const QString& line);
// A names line next to a credit line (blank lines between them aside): a chart's writers line.
bool isWritersLine(const QStringList& lines, qsizetype index);
// Markup tags ("<em>", "</span>") removed and the entities &lt; &gt; &amp; &quot; &apos; read.
QString withoutMarkup(const QString& text);

// "U+0041"-style codes of the text's Unicode scalars.
QStringList scalarCodes(const QString& text);

} // namespace ChartParser
