/*
 * Ranks listed names by their NFC form for apply, and sorts tracks through it.
 */
#include "merger/TrackOrder.h"

#include "foundation/Text.h"
#include "merger/TrackNames.h"

namespace TrackOrder {

namespace detail {

QString canonicalKey(const QString& key)
{
    return tressom::nfc(key);
}

QHash<QString, qsizetype> rankTable(const QStringList& names)
{
    // A repeated name keeps its first position.
    QHash<QString, qsizetype> ranks;
    for (qsizetype i = 0; i < names.size(); ++i) {
        QString key = canonicalKey(names[i]);
        // Skipped repeats leave gaps, as only the order counts: A, B, A, C gives 0, 1, 3.
        if (!ranks.contains(key))
            ranks.insert(key, i);
    }
    return ranks;
}

} // namespace detail

// No-shift tags are stripped from the tracks' names only, so a listed name still carrying one
// matches no track.
std::vector<XMLElement> sortTracks(const std::vector<XMLElement>& tracks, const QStringList& names)
{
    return apply(tracks, [](const XMLElement& track) { return ALSMerger::trackNameWithoutNoShift(track); }, names);
}

} // namespace TrackOrder
