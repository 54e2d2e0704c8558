/*
 * Turns free text into a list of tags and compares such lists. Each text is cut into pieces at
 * separators, each piece is cleaned, and a piece that ends up empty or whose folded form was
 * already seen is dropped. The folded form (lower case, then NFC) serves only for comparison, so
 * the caller gets the first cleaned spelling with its case kept. Merging runs joined lists through
 * the same path, while newTags shares the fold but does not clean its input.
 */
#include "document/Tags.h"

#include "foundation/Text.h"

#include <QSet>

namespace SessionName {

namespace {

bool isSeparator(char32_t c)
{
    return c == U',' || QChar::isSpace(c);
}

bool startsTag(char32_t c)
{
    // Letters of any script with their combining marks, decimal digits, "_".
    return c == U'_' || QChar::isLetter(c) || QChar::isMark(c) || QChar::category(c) == QChar::Number_DecimalDigit;
}

QStringList pieces(const QString& text)
{
    QStringList out;
    QString current;
    // Working in code points lets a character beyond 16 bits reach the separator test whole; it is
    // written back as its surrogate pair.
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else if (QChar::requiresSurrogates(c)) {
            current.append(QChar(QChar::highSurrogate(c)));
            current.append(QChar(QChar::lowSurrogate(c)));
        } else {
            current.append(QChar(char16_t(c)));
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QString cleaned(QString piece)
{
    piece.remove(QLatin1Char('#'));
    // This runs before the leading characters are stripped, and "_" may start a tag, so "/live"
    // becomes "_live" and "#a/b:c" becomes "a_b_c".
    piece.replace(QLatin1Char('/'), QLatin1Char('_'));
    piece.replace(QLatin1Char(':'), QLatin1Char('_'));
    qsizetype start = 0;
    while (start < piece.size()) {
        char32_t c = piece.at(start).unicode();
        qsizetype width = 1;
        if (piece.at(start).isHighSurrogate() && start + 1 < piece.size() && piece.at(start + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(piece.at(start), piece.at(start + 1));
            width = 2;
        }
        if (startsTag(c))
            break;
        start += width;
    }
    // A piece without any character that may start a tag, such as "--", gives an empty string
    // here, which normalizedTags skips.
    return piece.mid(start);
}

} // namespace

QStringList normalizedTags(const QStringList& texts)
{
    QStringList kept;
    QSet<QString> seen;
    for (const QString& text : texts) {
        for (const QString& piece : pieces(text)) {
            QString tag = cleaned(piece);
            if (tag.isEmpty())
                continue;
            // Canonically equivalent spellings (a name from a macOS zip is decomposed) are one tag.
            QString folded = tressom::nfc(tag.toLower());
            if (seen.contains(folded))
                continue;
            seen.insert(folded);
            kept.append(tag);
        }
    }
    return kept;
}

QStringList mergedTags(const QList<QStringList>& lists)
{
    QStringList all;
    for (const QStringList& list : lists)
        all.append(list);
    return normalizedTags(all);
}

QStringList newTags(const QStringList& tags, const QStringList& existing)
{
    QSet<QString> known;
    for (const QString& tag : existing)
        known.insert(tressom::nfc(tag.toLower()));
    QStringList out;
    for (const QString& tag : tags)
        if (!known.contains(tressom::nfc(tag.toLower())))
            out.append(tag);
    return out;
}

} // namespace SessionName
