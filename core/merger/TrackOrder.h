#pragma once
// Puts items into the order of a user's list of names without moving anything the list does
// not name: the named items change places only among the positions they already occupy.
#include "document/XMLElement.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <vector>

namespace TrackOrder {

namespace detail {
// Each name's first position, keyed by its canonically composed form.
QHash<QString, qsizetype> rankTable(const QStringList& names);
QString canonicalKey(const QString& key);
} // namespace detail

// Reorders `items` by rank of `key(item)` in `names`; unnamed items keep their positions. The names
// are used as given (case-sensitive, canonically equivalent forms equal).
template <class T, class KeyFunction>
std::vector<T> apply(std::vector<T> items, KeyFunction key, const QStringList& names)
{
    if (names.isEmpty())
        return items;
    const QHash<QString, qsizetype> ranks = detail::rankTable(names);
    std::vector<size_t> positions;
    std::vector<std::pair<qsizetype, size_t>> named; // (rank, index in items)
    for (size_t i = 0; i < items.size(); ++i) {
        auto it = ranks.constFind(detail::canonicalKey(key(items[i])));
        if (it == ranks.constEnd())
            continue;
        positions.push_back(i);
        named.emplace_back(*it, i);
    }
    std::stable_sort(named.begin(), named.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<T> result = items;
    for (size_t k = 0; k < positions.size(); ++k)
        result[positions[k]] = items[named[k].second];
    return result;
}

// Track elements ordered by their track-name normal form (no-shift tags removed).
std::vector<XMLElement> sortTracks(const std::vector<XMLElement>& tracks, const QStringList& names);

} // namespace TrackOrder
