#pragma once
// Hashtags and colour attributes inside song titles and title-lane clip names. They read names
// with the library's own scanners, so they sit in the library layer.
#include <QString>
#include <QStringList>
#include <optional>

namespace SetTitles {

QString withoutTags(const QString& text);
// The title with its colour attribute set to "[color]", or dropped when there is no colour.
QString withColor(const QString& title, const std::optional<QString>& color);
bool hasColorAttribute(const QString& text);
// A title-lane clip name with the song's tags added (capitals follow the text) or taken out.
QString taggedLaneText(const QString& text, bool tagsInTitles, const QStringList& tags);

// The key under which a title and a song are matched: no hashtags, no name attributes, "_" as
// "/", lower-cased.
QString titleMatchKey(const QString& text);

} // namespace SetTitles
