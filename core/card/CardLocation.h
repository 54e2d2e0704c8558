#pragma once
// Where a song's card lives: beside the set when the set's folder is a Live project of its own
// (and no MultiTracks download), otherwise in the shared Cards folder under the Live User
// Library, named after the set plus a hash of the set's path. Older cards beside the set are
// still found. Nothing here creates, moves or deletes files. Paths are absolute file paths.
#include <QByteArray>
#include <QString>
#include <optional>

namespace TemplateSongBuilder {

// The card the song has now: the preferred place, then beside the set, then the legacy name,
// then the Cards folder (a card left there when the song's folder became a Live project).
std::optional<QString> cardURL(const QString& setPath);
// Where the song's card belongs; every write goes here.
QString preferredCardURL(const QString& setPath);
QString existingOrPreferredCardURL(const QString& setPath);
bool keepsCardBesideSet(const QString& setPath);
QString cardsFolderCardURL(const QString& setPath);
QString cardsFolder();
// Set name + ".zelkcore.json" beside the set.
QString besideCardURL(const QString& setPath);
// Set name + ".quarvel.json" beside the set.
QString legacyCardURL(const QString& setPath);
// Lower-case hexadecimal text of a digest.
QString hexDigest(const QByteArray& digest);

// A folder that replaces the Cards folder (tests); absent at start. Set it before any card
// operation runs.
std::optional<QString> cardsFolderOverride();
void setCardsFolderOverride(const std::optional<QString>& folder);

} // namespace TemplateSongBuilder
