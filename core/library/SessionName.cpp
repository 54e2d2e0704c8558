/*
 * Splits a session's file name into song name and hashtags. songName takes the expected name from
 * the project folder, or from a summary-style folder name through folderSongName, and checks
 * whether the file name starts with it; otherwise it falls back to cutting the trailing hashtags.
 * sessionTags builds on that result and reads tags from what follows the song name, so a change in
 * songName also changes the tags found.
 */
#include "library/SessionName.h"

#include "foundation/Text.h"
#include "library/FolderName.h"
#include "library/LibraryConverter.h"
#include "library/LooseName.h"
#include "library/NameText.h"
#include "library/SongFolderLayout.h"

#include <QSet>

namespace SessionName {

QString hashtagText(const QStringList& tags)
{
    QStringList words;
    for (const QString& tag : tags)
        words << QLatin1Char('#') + tag;
    return words.join(QLatin1Char(' '));
}

QStringList tagsFromText(const QString& text)
{
    return normalizedTags(QStringList { text });
}

TrailingHashtags trailingHashtags(const QString& name)
{
    // Splitting and joining again also reduces runs of spaces in the rest to one.
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList tags;
    while (!words.isEmpty()) {
        const QString& word = words.last();
        // Stops at the first word from the end that is not exactly one tag; a lone "#" therefore
        // stays in the name.
        if (!word.startsWith(QLatin1Char('#')) || LibraryText::graphemeCount(word) <= 1
            || LibraryScanner::extractHashtags(word).items.size() != 1)
            break;
        // Words are taken from the end, so prepending restores name order: "Song #a #b" gives
        // "Song" with a, b.
        tags.prepend(word.mid(1));
        words.removeLast();
    }
    return { words.join(QLatin1Char(' ')), tags };
}

std::optional<QString> folderSongName(const QString& folderName)
{
    if (!folderName.contains(QLatin1String(" | ")))
        return std::nullopt;
    const LibraryScanner::ParsedName parsed = LibraryScanner::parseLooseName(folderName);
    if (parsed.title.isEmpty())
        return std::nullopt;
    const LibraryConverter::Meta meta { parsed.title, parsed.artist, parsed.key, 0, parsed.timesig };
    QString name = meta.shortName();
    // The result is compared with a file name, which cannot hold a slash: "Yes/No" becomes
    // "Yes_No".
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return tressom::trimSpacesTabs(name);
}

namespace {

QString baseName(const QString& path)
{
    const QString name = SongLayout::fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place does not start an extension, so ".als" stays whole.
    return dot > 0 ? name.left(dot) : name;
}

} // namespace

QString songName(const QString& sessionPath)
{
    const QString b = baseName(sessionPath);
    const QString p = SongLayout::fileName(SongLayout::parentFolder(sessionPath));
    QString f;
    if (SongLayout::isInProjectFolder(sessionPath)) {
        f = LibraryText::dropLastGraphemes(p, LibraryText::graphemeCount(SongLayout::projectSuffix));
    } else if (auto folder = folderSongName(p)) {
        f = *folder;
    } else {
        return trailingHashtags(b).rest;
    }
    // Both sides are normalised because the same accented letter can be stored composed or
    // decomposed.
    if (QString::compare(tressom::nfc(b), tressom::nfc(f), Qt::CaseInsensitive) == 0)
        return b;
    // The added space keeps "Grace" from matching "Graceland #slow". For folder name "Grace" and
    // file name "grace #slow" the result is "grace", in the file's own case; with "grace v2 #slow"
    // the remainder is more than hashtags, so the fallback gives "grace v2".
    if (tressom::canonicalHasPrefix(b.toLower(), f.toLower() + QLatin1Char(' '))) {
        const qsizetype n = LibraryText::graphemeCount(f);
        const QString t = LibraryText::dropFirstGraphemes(b, n);
        if (trailingHashtags(t).rest.isEmpty())
            return b.left(LibraryText::graphemePrefixLength(b, n));
    }
    return trailingHashtags(b).rest;
}

QStringList sessionTags(const QString& sessionPath)
{
    const QString b = baseName(sessionPath);
    const QString s = songName(sessionPath);
    const qsizetype n = LibraryText::graphemeCount(s);
    if (n >= LibraryText::graphemeCount(b))
        return {};
    return LibraryScanner::extractHashtags(LibraryText::dropFirstGraphemes(b, n)).items;
}

} // namespace SessionName
