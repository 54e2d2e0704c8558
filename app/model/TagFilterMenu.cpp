/*
 * Both functions compare tags by their case-folded form, so neither depends on how a song or the
 * filter spells a tag.
 */
#include "model/TagFilterMenu.h"

#include "foundation/Text.h"

#include <QCollator>
#include <algorithm>

namespace TagFilterMenu {

bool matches(const QStringList& songTags, const QSet<QString>& chosen)
{
    if (chosen.isEmpty())
        return true;
    // The song's tags are folded once, so each chosen tag costs a single lookup.
    QSet<QString> folded;
    for (const QString& tag : songTags)
        folded.insert(tag.toCaseFolded());
    for (const QString& tag : chosen)
        if (!folded.contains(tag.toCaseFolded()))
            return false;
    return true;
}

QStringList uniqueTags(const std::vector<QStringList>& tagLists)
{
    QSet<QString> seen;
    QStringList tags;
    for (const QStringList& list : tagLists)
        for (const QString& tag : list)
            if (!seen.contains(tag.toCaseFolded())) {
                seen.insert(tag.toCaseFolded());
                tags.append(tag);
            }
    const QCollator collator = tressom::localizedCollator();
    // Tags the collator ranks as equal stay in the order they were first met.
    std::stable_sort(tags.begin(), tags.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
    return tags;
}

} // namespace TagFilterMenu
