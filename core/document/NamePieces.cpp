/*
 * Cuts a name into words, or into its runs of number characters.
 */
#include "document/NamePieces.h"

#include <QRegularExpression>

namespace TemplateSongBuilder {

QStringList splitOnSpaceDashUnderscore(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[ \\-_]"));
    return text.split(separators, Qt::SkipEmptyParts);
}

QStringList numberRuns(const QString& text)
{
    QStringList runs;
    QString run;
    // Walking whole code points keeps a number character stored as a surrogate pair in one piece.
    for (const char32_t c : text.toUcs4()) {
        if (QChar::isNumber(c)) {
            run.append(QString::fromUcs4(&c, 1));
        } else if (!run.isEmpty()) {
            runs.append(run);
            run.clear();
        }
    }
    // A run that ends the text meets no separator, so it is added here.
    if (!run.isEmpty())
        runs.append(run);
    return runs;
}

} // namespace TemplateSongBuilder
