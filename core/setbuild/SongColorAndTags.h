#pragma once
// Two card updates that leave the card exactly as current (or as stale) as it was: a song's
// colour (in its set's titles and on its card) and its tags with the tags-in-title choice.
#include "setbuild/CardBuild.h"
#include "document/XMLElement.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>

namespace TemplateSongBuilder {

// A card that could not be encoded or written, with the card file and the system's reason
// when there is one.
struct CardWriteError : std::runtime_error {
    explicit CardWriteError(const QString& reason = QString())
        : std::runtime_error(("The file couldn\u2019t be saved." + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason)).toStdString())
    {
    }
};

struct SongColorServices {
    // Puts the colour into the song titles of the set (drops it when absent) and returns how
    // many names changed. The default is SetTitles::recolorTitles.
    std::function<int64_t(const XMLElement& root, const std::optional<QString>& color)> renameSongTitle;
    // Used when the song has no readable card and one is built from the set.
    CardBuildServices cardBuild;

    static SongColorServices standard();
};

// Sets the colour in the set's titles (saving the set when a title changed) and on the card
// ("color" is "" when the colour is absent). Returns the number of titles changed. Throws the
// set's load or save error (DocumentError), ALSMerger::MergeError::badDocument for a set
// without a root element, and CardWriteError when the card cannot be written.
int64_t saveSongColor(const QString& setPath, const std::optional<QString>& color);
int64_t saveSongColor(const QString& setPath, const std::optional<QString>& color, const SongColorServices& services);

// Stores the normalized tags and the tags-in-title choice (absent keeps the card's) on the
// existing card and restores the card file's previous modification time. True when the card
// holds the values afterwards; false without a readable card or when it cannot be written.
bool setCardTags(const QString& setPath, const QStringList& tags, std::optional<bool> tagsInTitle);

} // namespace TemplateSongBuilder
