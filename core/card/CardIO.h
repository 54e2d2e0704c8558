#pragma once
// Reading and writing card files. A card is current for its set when the card file is not
// older than the set file; readers that must not use stale data ask for a current card.
#include "card/SongCard.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TemplateSongBuilder {

// The song's card, or nothing when there is none or it does not read or decode.
std::optional<SongCard> readCard(const QString& setPath);
// The card when it is at least `minimumVersion` and not older than the set.
std::optional<SongCard> readCurrentCard(const QString& setPath, int64_t minimumVersion);
// Writes encoded card bytes to the preferred place and deletes the copies left elsewhere (beside
// the set under the older names, or in the Cards folder for a song whose card now belongs
// beside its set). The write goes through a temporary file and a rename, so a crash or a
// full disk never leaves a truncated card. False when the bytes could not be written (the old
// card files then stay as they were).
bool writeCard(const QByteArray& bytes, const QString& setPath);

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
