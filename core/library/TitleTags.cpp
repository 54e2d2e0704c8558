/*
 * Takes titles apart into base text, name attributes and hashtags with the library's scanners, and
 * puts them together again. Hashtags come out first and attributes are read from what remains,
 * both for the match key and for the colour functions.
 */
#include "library/TitleTags.h"

#include "document/Song.h"
#include "library/FolderName.h"

namespace SetTitles {

namespace {

struct TitlePieces {
    QString base;
    QStringList attributes;
    QStringList tags;
    bool hadColor = false;
};

TitlePieces piecesOf(const QString& title)
{
    const LibraryScanner::Extracted tags = LibraryScanner::extractHashtags(title);
    const LibraryScanner::Extracted attributes = LibraryScanner::extractAttributes(tags.rest);
    TitlePieces out { attributes.rest, {}, tags.items, false };
    for (const QString& a : attributes.items) {
        // A colour is only noted here, not kept, so withColor replaces an old colour instead of
        // adding a second one.
        if (Song::isColorAttribute(a))
            out.hadColor = true;
        else
            out.attributes << a;
    }
    return out;
}

} // namespace

QString titleMatchKey(const QString& text)
{
    QString key = LibraryScanner::extractAttributes(LibraryScanner::extractHashtags(text).rest).rest;
    // "A_B" and "a/b" both give "a/b".
    return key.replace(QLatin1Char('_'), QLatin1Char('/')).toLower();
}

QString withoutTags(const QString& text)
{
    return LibraryScanner::extractHashtags(text).rest;
}

QString withColor(const QString& title, const std::optional<QString>& color)
{
    const TitlePieces pieces = piecesOf(title);
    QStringList words { pieces.base };
    if (color)
        words << QLatin1Char('[') + *color + QLatin1Char(']');
    words << pieces.attributes;
    for (const QString& tag : pieces.tags)
        words << QLatin1Char('#') + tag;
    return words.join(QLatin1Char(' '));
}

bool hasColorAttribute(const QString& text)
{
    return piecesOf(text).hadColor;
}

QString taggedLaneText(const QString& text, bool tagsInTitles, const QStringList& tags)
{
    if (!tagsInTitles)
        return withoutTags(text);
    // Text that already carries a hashtag comes back unchanged, so tags are not piled up when the
    // function runs on its own result.
    if (tags.isEmpty() || text.isEmpty() || !LibraryScanner::extractHashtags(text).items.isEmpty())
        return text;
    const bool capitals = text == text.toUpper() && text != text.toLower();
    QStringList words { text };
    // "MY SONG" with the tag "live" becomes "MY SONG #LIVE".
    for (const QString& tag : tags)
        words << QLatin1Char('#') + (capitals ? tag.toUpper() : tag);
    return words.join(QLatin1Char(' '));
}

} // namespace SetTitles
