/*
 * Puts a song's colour into its set and card, and its tags onto an existing card. Both writers
 * hold the CardLock of the set path while they read the card, change it in memory and write it
 * back whole, so another holder of the lock cannot slip in between. Writing gives the card file a
 * new modification time, which would change how it compares with the set, so each function
 * corrects that time as its last step.
 */
#include "setbuild/SongColorAndTags.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "document/Tags.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/SetRetitling.h"

#include <chrono>

using namespace tressom;

namespace TemplateSongBuilder {

namespace {

// Compares position by position, so the same tags in another order count as different. The size
// check first keeps b[i] in range.
bool sameTexts(const QStringList& a, const QStringList& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (!canonicallyEqual(a[i], b[i]))
            return false;
    return true;
}

} // namespace

SongColorServices SongColorServices::standard()
{
    SongColorServices s;
    s.renameSongTitle = [](const XMLElement& root, const std::optional<QString>& color) { return SetTitles::recolorTitles(root, color); };
    s.cardBuild = CardBuildServices::standard();
    return s;
}

int64_t saveSongColor(const QString& setPath, const std::optional<QString>& color)
{
    return saveSongColor(setPath, color, SongColorServices::standard());
}

int64_t saveSongColor(const QString& setPath, const std::optional<QString>& color, const SongColorServices& services)
{
    // The set is read first, so a set that does not load leaves nothing behind.
    ALSDocument doc(setPath);
    const XMLElement root = doc.root();
    if (!root)
        throw ALSMerger::MergeError::badDocument();
    CardLock lock(setPath);
    if (!lock)
        throw CardWriteError(QStringLiteral("\u201C%1\u201D: %2").arg(displayText(preferredCardURL(setPath)), lock.errorText()));

    // 1. Whether the card was stale before anything is written.
    bool wasStale = false;
    // This has to be asked before the save below, which makes the set newer than its card. A song
    // without a readable card stays at false, so the card built for it later counts as current.
    if (readCard(setPath))
        wasStale = !readCurrentCard(setPath, 0);

    // 2-5. The titles in the set; the set is saved only when a title changed.
    const int64_t count = services.renameSongTitle ? services.renameSongTitle(root, color) : 0;
    if (count > 0)
        doc.save(setPath);

    // 6-8. The colour on the card.
    std::optional<SongCard> card = readCard(setPath);
    // The build runs after the save, so a new card is made from the set with its new titles.
    if (!card)
        card = buildCard(setPath, CardBuildOptions {}, services.cardBuild);
    card->storedColor = color.value_or(QString());
    auto bytes = card->encoded();
    if (!bytes)
        throw CardWriteError();
    if (const CardWriteReport written = writeCard(*bytes, setPath); !written)
        throw CardWriteError(written.error);

    // 9. A stale card stays stale: dated one second before the set.
    if (wasStale) {
        // The write above dated the card now, which would pass old contents off as current. When
        // the set's time cannot be read, the card keeps its new date.
        if (auto setTime = modificationTime(setPath))
            setModificationTime(preferredCardURL(setPath), *setTime - std::chrono::seconds(1));
    }
    return count;
}

bool setCardTags(const QString& setPath, const QStringList& tags, std::optional<bool> tagsInTitle)
{
    if (!cardURL(setPath))
        return false;
    CardLock lock(setPath);
    if (!lock)
        return false;
    // Read again under the lock, since the card found above may have changed or gone before the
    // lock was held.
    std::optional<SongCard> card = readCard(setPath);
    if (!card)
        return false;
    const std::optional<QString> location = cardURL(setPath);
    if (!location)
        return false;

    const QStringList newTags = SessionName::normalizedTags(tags);
    // A card that holds no choice counts as true, here and in the comparison below. With no choice
    // passed and none stored, equal tags therefore return early and the file is not touched.
    const bool newInTitle = tagsInTitle.value_or(card->storedTagsInTitle.value_or(true));
    if (sameTexts(card->storedTags.value_or(QStringList()), newTags) && card->storedTagsInTitle.value_or(true) == newInTitle)
        return true;
    card->setTags(newTags);
    card->setTagsInTitle(newInTitle);

    // Taken before the write, and from the place where the card was found. The write may put the
    // card at the preferred place instead, so the time is set back there.
    const auto previousTime = modificationTime(*location);
    auto bytes = card->encoded();
    if (!bytes || !writeCard(*bytes, setPath))
        return false;
    if (previousTime)
        setModificationTime(preferredCardURL(setPath), *previousTime);
    return true;
}

} // namespace TemplateSongBuilder
