/*
 * Sorts free section names into a fixed list of kinds and brings cue names into one upper-case
 * spelling. Both work from constant tables. The kind search looks for patterns inside the name and
 * takes the first row that hits, so the order of its rows decides the result. The synonym lookup
 * compares whole names, which is why the normal form first takes a trailing number off and puts it
 * back afterwards.
 */
#include "document/SectionKinds.h"

#include "foundation/Text.h"

#include <QRegularExpression>
#include <array>

namespace TemplateSongBuilder {

namespace {

// Patterns must be lower case, as the name is lower-cased before the search.
struct KindRow {
    const char* pattern;
    const char* kind;
    // When set, no letter may touch the pattern: "pre-c 2" matches "pre-c", "pre-cue" does not.
    bool wordOnly;
};

// Searched in this order: longer and more specific patterns come before the words they contain.
constexpr std::array<KindRow, 22> kindTable { {
    { "pre-chorus", "PRE-CHORUS", false },
    { "pre chorus", "PRE-CHORUS", false },
    { "prechorus", "PRE-CHORUS", false },
    { "pre-c", "PRE-CHORUS", true },
    { "post-chorus", "POST-CHORUS", false },
    { "post chorus", "POST-CHORUS", false },
    { "post-c", "POST-CHORUS", true },
    { "breakdown", "BREAKDOWN", false },
    { "turnaround", "TURNAROUND", false },
    { "interlude", "INTERLUDE", false },
    { "instrumental", "INSTRUMENTAL", false },
    { "count", "COUNT-IN", false },
    { "intro", "INTRO", false },
    { "verse", "VERSE", false },
    { "chorus", "CHORUS", false },
    { "refrain", "REFRAIN", false },
    { "break", "BREAK", false },
    { "bridge", "BRIDGE", false },
    { "tag", "TAG", false },
    { "vamp", "VAMP", false },
    { "outro", "OUTRO", false },
    { "ending", "ENDING", false },
} };

// Inputs are upper case, and a row with one spelling leaves the second input null, which the
// lookup skips.
struct SynonymRow {
    std::array<const char*, 2> inputs;
    const char* output;
};

constexpr std::array<SynonymRow, 8> synonymTable { {
    { { "PRE-C", "PRE CHORUS" }, "PRE-CHORUS" },
    { { "POST-C", "POST CHORUS" }, "POST-CHORUS" },
    { { "KC UP", nullptr }, "KEY CHANGE UP" },
    { { "KC DOWN", nullptr }, "KEY CHANGE DOWN" },
    { { "WORSHIP FREE", nullptr }, "WORSHIP FREELY" },
    { { "EXHORTAION", "EXHORT ATION" }, "EXHORTATION" },
    { { "ACAPELA", nullptr }, "ACAPELLA" },
    { { "CONTINUE BUILD", nullptr }, "CONTINUE TO BUILD" },
} };

// The code point that ends just before `index`, or the one that starts at it.
char32_t codePointBefore(const QString& s, qsizetype index)
{
    // Needs `index` of at least 1. QString counts UTF-16 units, so a letter outside the basic
    // plane takes two, and half of such a pair would not be recognised as a letter.
    QChar low = s.at(index - 1);
    if (low.isLowSurrogate() && index >= 2 && s.at(index - 2).isHighSurrogate())
        return QChar::surrogateToUcs4(s.at(index - 2), low);
    return low.unicode();
}

char32_t codePointAt(const QString& s, qsizetype index)
{
    QChar high = s.at(index);
    if (high.isHighSurrogate() && index + 1 < s.size() && s.at(index + 1).isLowSurrogate())
        return QChar::surrogateToUcs4(high, s.at(index + 1));
    return high.unicode();
}

bool matchesAsWord(const QString& text, const QString& pattern)
{
    qsizetype from = 0;
    while (true) {
        qsizetype at = text.indexOf(pattern, from);
        if (at < 0)
            return false;
        qsizetype end = at + pattern.size();
        bool letterBefore = at > 0 && QChar::isLetter(codePointBefore(text, at));
        bool letterAfter = end < text.size() && QChar::isLetter(codePointAt(text, end));
        if (!letterBefore && !letterAfter)
            return true;
        // A rejected place does not end the search: in "pre-cue pre-c" the match at 0 fails on the
        // "u" and the one at 8 succeeds.
        from = at + 1;
    }
}

} // namespace

// Takes the first row that hits: "Pre-Chorus 2" stops at "pre-chorus" and never reaches "chorus",
// just as "Breakdown" is found before "break".
QString canonicalSectionKind(const QString& name)
{
    // Canonically equivalent spellings compare equal: search the composed form.
    const QString lower = tressom::nfc(name.toLower());
    for (const KindRow& row : kindTable) {
        const QString pattern = QString::fromLatin1(row.pattern);
        bool hit = row.wordOnly ? matchesAsWord(lower, pattern) : lower.contains(pattern);
        if (hit)
            return QString::fromLatin1(row.kind);
    }
    return QString();
}

QString cueNameSynonym(const QString& upperCaseName)
{
    for (const SynonymRow& row : synonymTable)
        for (const char* input : row.inputs)
            if (input && tressom::canonicallyEqual(upperCaseName, QString::fromLatin1(input)))
                return QString::fromLatin1(row.output);
    return upperCaseName;
}

QString normalizedCueName(const QString& name)
{
    // White space before the digits is required, so "VERSE2" is treated as one word without a
    // number.
    static const QRegularExpression trailing(QStringLiteral("\\s+(\\d+)$"), QRegularExpression::UseUnicodePropertiesOption);
    const QString upper = tressom::trimSpacesTabs(name).toUpper();
    if (upper.isEmpty())
        return upper;
    QRegularExpressionMatch m = trailing.match(upper);
    if (!m.hasMatch())
        return cueNameSynonym(upper);
    const QString base = tressom::trimSpacesTabs(upper.left(m.capturedStart(0)));
    // Joins with exactly one space, whatever stood there before: "kc up   3" becomes "KC UP   3",
    // splits into "KC UP" and "3", and gives "KEY CHANGE UP 3".
    return cueNameSynonym(base) + QLatin1Char(' ') + m.captured(1);
}

} // namespace TemplateSongBuilder
