/*
 * Builds a title as a list of coloured runs, which the HTML and plain forms both walk in order, so
 * their wording stays the same.
 */
#include "SongTitleText.h"

#include "TagStyle.h"
#include "library/SessionName.h"

namespace SongTitleText {

QList<StyledRun> styledText(const QString& title, const QStringList& nameTags,
    const std::optional<QString>& colorName, const QPalette& palette)
{
    QList<StyledRun> runs { { title, std::nullopt } };
    if (colorName) {
        // A name for which TagStyle finds no colour adds no dot.
        if (const auto dot = TagStyle::color(*colorName))
            runs.append({ QStringLiteral(" \u25CF"), *dot });
    }
    if (!nameTags.isEmpty())
        runs.append({ QLatin1Char(' ') + SessionName::hashtagText(nameTags), TagStyle::tagName(palette) });
    return runs;
}

QString toHtml(const QList<StyledRun>& runs)
{
    QString html;
    for (const auto& run : runs) {
        const QString text = run.text.toHtmlEscaped();
        // The two-argument arg() fills both places in one pass, so a title containing "%1" is left
        // as typed.
        if (run.color)
            html += QStringLiteral("<span style=\"color:%1\">%2</span>").arg(run.color->name(QColor::HexRgb), text);
        else
            html += text;
    }
    return html;
}

QString plainText(const QList<StyledRun>& runs)
{
    QString text;
    for (const auto& run : runs)
        text += run.text;
    return text;
}

} // namespace SongTitleText
