/*
 * Collects what buildPlan needs from a song's card and its set. The card is checked first and
 * throws when it is unusable, while a set that cannot be loaded only leaves the default bar map
 * and an end of 0.
 */
#include "render/SongPlan.h"

#include "card/CardIO.h"
#include "document/LaneToolkit.h"
#include "document/MasterTrackReaders.h"

#include <algorithm>

namespace ArrangementRenderer {

double songEndBeat(const XMLElement& root)
{
    const std::vector<TemplateSongBuilder::LocatorEntry> locators = TemplateSongBuilder::readLocators(root);
    for (auto it = locators.rbegin(); it != locators.rend(); ++it)
        if (it->name.toUpper() == QStringLiteral("SONG END"))
            return it->beat;
    if (locators.empty())
        return 0;
    // The list is not taken to be in beat order, so each locator is compared.
    double latest = locators.front().beat;
    for (const TemplateSongBuilder::LocatorEntry& locator : locators)
        latest = std::max(latest, locator.beat);
    return latest;
}

double songEndBeat(const QString& setPath)
{
    return TemplateSongBuilder::withSetRoot(setPath, [](const XMLElement& root) { return songEndBeat(root); });
}

Plan plan(const QString& setPath, const QString& name, const std::vector<TemplateSongBuilder::ArrangedSection>& sections,
    bool viaAbleSet, const std::optional<QString>& cardSource)
{
    const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(cardSource.value_or(setPath));
    // The flag tells a card that is too old from the other cases: version 11 passes true, while a
    // missing card or a version 12 card with an empty map passes false.
    if (!card || card->version < 12 || card->songMap.empty())
        throw RenderError::emptyMap(card && card->version < 12);

    // One parse serves both reads.
    BarMap barMap;
    double sourceEnd = 0;
    if (std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(setPath)) {
        barMap = BarMap::fromRoot(doc->root(), BarMap::defaultTolerance);
        sourceEnd = songEndBeat(doc->root());
    }
    return buildPlan(card->songMap, name, sections, viaAbleSet, barMap, sourceEnd, card->guidePads);
}

} // namespace ArrangementRenderer
