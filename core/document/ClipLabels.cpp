/*
 * Takes a section clip's label apart for display: the title, the braces part and a short badge.
 * Each function works on the full label by itself, and a missing marker means the text runs to its
 * end.
 */
#include "document/ClipLabels.h"

#include "document/NamePieces.h"
#include "document/SectionClips.h"
#include "foundation/Text.h"

#include <QStringList>
#include <algorithm>

namespace TemplateSongBuilder {

namespace {

QString cutAt(const QString& text, QLatin1String marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

// The first Unicode scalar of a word, as text.
QString firstScalar(const QString& word)
{
    // Keeps both halves of a surrogate pair together. The word must not be empty.
    return word.left(word.at(0).isHighSurrogate() && word.size() > 1 ? 2 : 1);
}

bool allNumbers(const QString& word)
{
    const QList<uint> scalars = word.toUcs4();
    return !scalars.isEmpty() && std::all_of(scalars.begin(), scalars.end(), [](uint c) { return QChar::isNumber(char32_t(c)); });
}

} // namespace

QString clipLabelTitle(const QString& label)
{
    return tressom::trimSpacesTabs(cutAt(stripLeadingMarks(label), QLatin1String("{")));
}

QString clipLabelBraces(const QString& label)
{
    const qsizetype open = label.indexOf(QLatin1Char('{'));
    if (open < 0)
        return QString();
    return tressom::trimSpacesTabs(cutAt(label.mid(open + 1), QLatin1String("}")));
}

QString clipLabelBadge(const QString& label)
{
    qsizetype marks = 0;
    while (marks < label.size() && label.at(marks) == QLatin1Char('>'))
        ++marks;
    // Braces and the loop marker go before the split, so that their text never counts as words.
    const QString rest = cutAt(cutAt(label.mid(marks), QLatin1String("{")), QLatin1String("+LOOP"));
    QStringList words = splitOnSpaceDashUnderscore(rest);
    if (words.isEmpty())
        return QStringLiteral("?");
    QString number;
    // A number is taken off only when another word remains: "Chorus 2" gives "C2", while "12"
    // alone is treated as a word and gives "1".
    if (words.size() >= 2 && allNumbers(words.last()))
        number = words.takeLast();
    const QString initial = firstScalar(words.front());
    if (words.size() == 1)
        return initial.toUpper() + number;
    // Two or more words: the first two letters of the first; the number is not shown.
    const QString second = words.front().mid(initial.size());
    return initial.toUpper() + (second.isEmpty() ? QString() : firstScalar(second).toLower());
}

} // namespace TemplateSongBuilder
