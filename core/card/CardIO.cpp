/*
 * Reads, writes and dates the card file that belongs to a set. Reading finds the file, loads its
 * bytes up to a size limit and decodes them, with a second try for numbers JSON cannot hold.
 * Writing works under the card's lock: an undecodable file in the way is moved aside, the new
 * bytes go in, and only then are copies in other places cleared. Freshness is judged by comparing
 * modification times, and equal times count as fresh.
 */
#include "card/CardIO.h"

#include "card/CardLocation.h"
#include "document/Tags.h"
#include "foundation/Files.h"
#include "foundation/Json.h"

#include <unistd.h>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

bool somethingAt(const QString& path)
{
    // symlink_status looks at the link itself, so a dangling link still counts as something in the
    // way; a status error counts as nothing there.
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(fsPath(path), ec));
}

bool cardFileReads(const QString& path)
{
    const std::optional<QByteArray> bytes = readCardFile(path);
    return bytes && decodeCard(*bytes);
}

} // namespace

std::optional<QByteArray> readCardFile(const QString& path)
{
    return readFile(path, SongCard::maximumFileBytes);
}

std::optional<SongCard> decodeCard(const QByteArray& bytes)
{
    if (auto card = SongCard::fromJsonBytes(bytes))
        return card;
    const QByteArray mended = json::replaceUnheldNumbers(bytes, QByteArrayLiteral("null"));
    // No change means there was no such number to mend, so a second parse would fail just like the
    // first.
    if (mended == bytes)
        return std::nullopt;
    return SongCard::fromJsonBytes(mended);
}

CardLock::CardLock(const QString& setPath) : FileUpdateLock(preferredCardURL(setPath)) {}

std::optional<SongCard> readCard(const QString& setPath)
{
    auto location = cardURL(setPath);
    if (!location)
        return std::nullopt;
    auto bytes = readCardFile(*location);
    if (!bytes)
        return std::nullopt;
    return decodeCard(*bytes);
}

std::optional<SongCard> readCurrentCard(const QString& setPath, int64_t minimumVersion)
{
    auto card = readCard(setPath);
    if (!card || card->version < minimumVersion)
        return std::nullopt;
    auto cardTime = modificationTime(existingOrPreferredCardURL(setPath));
    if (!cardTime)
        return std::nullopt;
    auto setTime = modificationTime(setPath);
    if (!setTime)
        return std::nullopt;
    if (*cardTime < *setTime)
        return std::nullopt;
    return card;
}

CardWriteReport writeCard(const QByteArray& bytes, const QString& setPath)
{
    CardWriteReport out;
    const QString target = preferredCardURL(setPath);
    const auto fail = [&](const QString& path, const QString& why) {
        out.error = QStringLiteral("\u201C%1\u201D: %2").arg(displayText(path), why.isEmpty() ? QStringLiteral("unknown error") : why);
        return out;
    };
    // Taken before the target is examined, so no other holder of the lock can swap the file
    // between the check and the write.
    CardLock lock(setPath);
    if (!lock)
        return fail(target, lock.errorText());
    // A card that does not read is the user's all the same: it goes aside, never under.
    if (somethingAt(target) && !cardFileReads(target)) {
        QString why;
        const std::optional<QString> aside = moveAsideUnreadable(target, &why);
        if (!aside)
            return fail(target, why);
        // The name stays in the report even when the write below fails, because fail returns this
        // same report.
        out.keptAside << *aside;
    }
    // A failure here shows in the write below.
    std::error_code ec;
    std::filesystem::create_directories(fsPath(target).parent_path(), ec);
    QString why;
    if (!writeFileAtomically(target, bytes, &why))
        return fail(target, why);
    // Reached only once the new card is in place. The target is itself one of the last two paths,
    // so without the skip the loop would delete the card just written.
    for (const QString& old : { legacyCardURL(setPath), besideCardURL(setPath), cardsFolderCardURL(setPath) }) {
        if (old == target || !somethingAt(old))
            continue;
        // A copy that decodes is superseded and deleted. One that does not is moved aside, and if
        // that fails it stays put without failing the write.
        if (cardFileReads(old)) {
            ::unlink(encodeFileName(old).constData());
        } else if (const std::optional<QString> aside = moveAsideUnreadable(old)) {
            out.keptAside << *aside;
        }
    }
    return out;
}

CardTags readTagsFile(const QString& cardPath)
{
    auto bytes = readCardFile(cardPath);
    if (!bytes)
        return CardTags {};
    auto stored = TagsOnly::fromJson(*bytes);
    if (!stored)
        stored = TagsOnly::fromJson(json::replaceUnheldNumbers(*bytes, QByteArrayLiteral("null")));
    if (!stored)
        return CardTags {};
    CardTags out;
    out.tags = SessionName::normalizedTags(stored->tags.value_or(QStringList()));
    out.tagsInTitle = stored->tagsInTitle.value_or(true);
    out.color = stored->color;
    return out;
}

// Sets the card's time to now, so it compares as current with a set saved earlier, without
// rewriting its content.
void SongCard::touchFile(const QString& setPath)
{
    const QString location = existingOrPreferredCardURL(setPath);
    if (!pathExists(location))
        return;
    setModificationTime(location, std::filesystem::file_time_type::clock::now());
}

// A missing card or set gives false, so false does not promise that readCurrentCard would return a
// card.
bool SongCard::isStale(const QString& setPath)
{
    auto cardTime = modificationTime(existingOrPreferredCardURL(setPath));
    auto setTime = modificationTime(setPath);
    if (!cardTime || !setTime)
        return false;
    return *cardTime < *setTime;
}

} // namespace TemplateSongBuilder
