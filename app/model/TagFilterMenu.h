#pragma once
// The tag filter of the library: which songs carry every chosen tag, and the tags to offer.
// Pure; the library views use the same two functions.
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace TagFilterMenu {

// Every chosen tag equals one of the song's tags, letter case aside. No chosen tag passes any
// song; a song without tags fails any choice.
bool matches(const QStringList& songTags, const QSet<QString>& chosen);
// The distinct tags (letter case aside, the first spelling met kept), sorted by the localized
// case-insensitive order with one collator for the sort.
QStringList uniqueTags(const std::vector<QStringList>& tagLists);

} // namespace TagFilterMenu
