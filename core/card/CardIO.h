#pragma once
// Reading and writing card files. A card is current for its set when the card file is not
// older than the set file; readers that must not use stale data ask for a current card.
#include "card/SongCard.h"
#include "foundation/Files.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TemplateSongBuilder {

// A card file's bytes: nothing when it can't be read or is larger than any card's.
std::optional<QByteArray> readCardFile(const QString& path);
// The song's card, or nothing when there is none or it does not read or decode.
std::optional<SongCard> readCard(const QString& setPath);
// Card bytes as a card, key by key: a number JSON cannot hold (NaN, Infinity, 1e400) is one
// unreadable value that falls back like any other, not a reason to lose the card.
std::optional<SongCard> decodeCard(const QByteArray& bytes);

// Held around every read-change-write of a song's card, by every card writer: one lock per card
// (beside the place the card is written), shared with other threads and processes.
class CardLock : public tressom::FileUpdateLock {
public:
    explicit CardLock(const QString& setPath);
};

struct CardWriteReport {
    // Why the card was not written: the card file and the system's reason
    // ("“/Songs/A/A.zelkcore.json”: Permission denied"); empty when it was.
    QString error;
    // Card files that existed but did not read: moved aside, never replaced or deleted.
    QStringList keptAside;
    bool written() const { return error.isEmpty(); }
    explicit operator bool() const { return written(); }
};

// The card when it is at least `minimumVersion` and not older than the set.
std::optional<SongCard> readCurrentCard(const QString& setPath, int64_t minimumVersion);
// The same reading under the name its callers know it by.
inline std::optional<SongCard> readCardTags(const QString& setPath, int64_t minimumVersion)
{
    return readCurrentCard(setPath, minimumVersion);
}
// Writes encoded card bytes to the preferred place and deletes the copies left elsewhere (beside
// the set under the older names, or in the Cards folder for a song whose card now belongs
// beside its set). The write goes through a temporary file and a rename, so a crash or a
// full disk never leaves a truncated card. A card file in the way that does not read is moved
// aside first. Takes the card's lock. When the bytes could not be written the old card files
// stay as they were and the report says why.
CardWriteReport writeCard(const QByteArray& bytes, const QString& setPath);

struct CardTags {
    QStringList tags;
    bool tagsInTitle = true;
    std::optional<QString> color;
    friend bool operator==(const CardTags&, const CardTags&) = default;
};

// The tags, tags-in-title choice and colour of a card file; (empty, true, none) when the file
// does not read.
CardTags readTagsFile(const QString& cardPath);

} // namespace TemplateSongBuilder
