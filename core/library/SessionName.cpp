#include "library/SessionName.h"

#include "foundation/Text.h"
#include "library/FolderName.h"
#include "library/LibraryConverter.h"
#include "library/LooseName.h"
#include "library/NameText.h"
#include "library/SongFolderLayout.h"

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
    const QList<uint> codePoints = text.toUcs4();
    for (uint c : codePoints) {
        if (isSeparator(c)) {
            if (!current.isEmpty())
                out.append(current);
            current.clear();
        } else {
            const char32_t cp = c;
            current.append(QString::fromUcs4(&cp, 1));
        }
    }
    if (!current.isEmpty())
        out.append(current);
    return out;
}

QString cleaned(QString piece)
{
    piece.remove(QLatin1Char('#'));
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
    QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList tags;
    while (!words.isEmpty()) {
        const QString& word = words.last();
        if (!word.startsWith(QLatin1Char('#')) || LibraryText::graphemeCount(word) <= 1
            || LibraryScanner::extractHashtags(word).items.size() != 1)
            break;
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
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    return tressom::trimSpacesTabs(name);
}

namespace {

QString baseName(const QString& path)
{
    const QString name = SongLayout::fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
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
    if (QString::compare(tressom::nfc(b), tressom::nfc(f), Qt::CaseInsensitive) == 0)
        return b;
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
