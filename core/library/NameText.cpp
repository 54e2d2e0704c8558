/*
 * Holds the text primitives for reading names. Trimming works on code points, while counting and
 * cutting work on graphemes, so a cut never splits a letter from its combining accent. The drop
 * functions and firstGrapheme get their cut position from graphemePrefixLength, which translates a
 * grapheme count into the UTF-16 index QString needs. The pattern helpers treat an invalid
 * expression as one that finds nothing.
 */
#include "library/NameText.h"

#include "foundation/Text.h"

#include <QTextBoundaryFinder>

namespace LibraryText {

QString trimBlanks(const QString& text)
{
    return tressom::trimSpacesTabs(text);
}

QString collapseBlanks(const QString& text)
{
    return text.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

bool isWhitespaceOrNewline(char32_t c)
{
    // Tab, the line breaks and the line and paragraph separators are not in the Separator_Space
    // category, so they have to be listed by value.
    switch (c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x85: case 0x2028: case 0x2029:
        return true;
    default:
        return QChar::category(c) == QChar::Separator_Space;
    }
}

QString trimWhitespaceAndNewlines(const QString& text)
{
    // Code points rather than UTF-16 units, so that a surrogate pair is tested as one character.
    const QList<uint> cs = text.toUcs4();
    qsizetype start = 0;
    qsizetype end = cs.size();
    while (start < end && isWhitespaceOrNewline(cs.at(start)))
        ++start;
    // The bound is start, not 0: a text of nothing but white space stops with end == start and
    // gives an empty string.
    while (end > start && isWhitespaceOrNewline(cs.at(end - 1)))
        --end;
    if (start == 0 && end == cs.size())
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(cs.constData() + start), end - start);
}

QStringList graphemes(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype last = 0;
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) {
        if (p > last)
            out << text.mid(last, p - last);
        last = p;
    }
    return out;
}

qsizetype graphemePrefixLength(const QString& text, qsizetype n)
{
    // For "e" plus a combining acute followed by "a", n = 1 gives 2 and n = 2 gives 3.
    if (n <= 0)
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary()) {
        if (p == 0)
            continue;
        if (++count == n)
            return p;
    }
    return text.size();
}

qsizetype graphemeCount(const QString& text)
{
    if (text.isEmpty())
        return 0;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    for (qsizetype p = finder.toNextBoundary(); p != -1; p = finder.toNextBoundary())
        if (p > 0)
            ++count;
    return count;
}

QString dropFirstGraphemes(const QString& text, qsizetype n)
{
    return text.mid(graphemePrefixLength(text, n));
}

QString dropLastGraphemes(const QString& text, qsizetype n)
{
    const qsizetype total = graphemeCount(text);
    // From "abcde", n = 2 keeps the prefix of 5 - 2 = 3 graphemes, "abc".
    if (n >= total)
        return QString();
    return text.left(graphemePrefixLength(text, total - n));
}

QString firstGrapheme(const QString& text)
{
    return text.left(graphemePrefixLength(text, 1));
}

QRegularExpression pattern(const QString& source, bool caseInsensitive)
{
    QRegularExpression::PatternOptions options = QRegularExpression::UseUnicodePropertiesOption;
    if (caseInsensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    QRegularExpression re(source, options);
    // Compiles the pattern now instead of leaving that cost to later matches.
    re.optimize();
    return re;
}

QRegularExpressionMatch firstMatch(const QRegularExpression& re, const QString& text)
{
    if (!re.isValid())
        return QRegularExpressionMatch();
    return re.match(text);
}

bool matches(const QRegularExpression& re, const QString& text)
{
    return re.isValid() && re.match(text).hasMatch();
}

QList<uint> scalars(const QString& text)
{
    return text.toUcs4();
}

} // namespace LibraryText
