#include "card/CardIO.h"

#include "card/CardLocation.h"
#include "document/Tags.h"
#include "foundation/Files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using namespace tressom;

namespace TemplateSongBuilder {

std::optional<SongCard> readCard(const QString& setPath)
{
    auto location = cardURL(setPath);
    if (!location)
        return std::nullopt;
    auto bytes = readFile(*location);
    if (!bytes)
        return std::nullopt;
    return SongCard::fromJsonBytes(*bytes);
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

bool writeCard(const QByteArray& bytes, const QString& setPath)
{
    const QString target = preferredCardURL(setPath);
    // A failure here shows in the write below.
    QDir().mkpath(QFileInfo(target).path());
    if (!writeFileAtomically(target, bytes))
        return false;
    for (const QString& old : { legacyCardURL(setPath), besideCardURL(setPath), cardsFolderCardURL(setPath) }) {
        if (old != target && QFileInfo::exists(old))
            QFile::remove(old);
    }
    return true;
}

CardTags readTagsFile(const QString& cardPath)
{
    auto bytes = readFile(cardPath);
    if (!bytes)
        return CardTags {};
    auto stored = TagsOnly::fromJson(*bytes);
    if (!stored)
        return CardTags {};
    CardTags out;
    out.tags = SessionName::normalizedTags(stored->tags.value_or(QStringList()));
    out.tagsInTitle = stored->tagsInTitle.value_or(true);
    out.color = stored->color;
    return out;
}

void SongCard::touchFile(const QString& setPath)
{
    const QString location = existingOrPreferredCardURL(setPath);
    if (!QFileInfo::exists(location))
        return;
    setModificationTime(location, std::filesystem::file_time_type::clock::now());
}

bool SongCard::isStale(const QString& setPath)
{
    auto cardTime = modificationTime(existingOrPreferredCardURL(setPath));
    auto setTime = modificationTime(setPath);
    if (!cardTime || !setTime)
        return false;
    return *cardTime < *setTime;
}

} // namespace TemplateSongBuilder
