#pragma once
// How every song title is drawn: the title, a dot in its AbleSet colour, then its name tags in
// the tag colour; as coloured runs, and as escaped HTML for labels that read rich text.
#include <QColor>
#include <QList>
#include <QPalette>
#include <QString>
#include <QStringList>
#include <optional>

struct StyledRun {
    QString text;
    std::optional<QColor> color; // none: the caller's foreground
    bool operator==(const StyledRun&) const = default;
};

namespace SongTitleText {

QList<StyledRun> styledText(const QString& title, const QStringList& nameTags,
    const std::optional<QString>& colorName, const QPalette& palette);
// Every run escaped, so a title can never bring markup of its own.
QString toHtml(const QList<StyledRun>& runs);
QString plainText(const QList<StyledRun>& runs);

} // namespace SongTitleText
