#pragma once
// Song tags: words kept in a normal form and compared without regard to case.
#include <QList>
#include <QString>
#include <QStringList>

namespace SessionName {

// Splits every text at white space, line breaks and commas; drops "#", turns "/" and ":" into
// "_", strips leading characters up to a letter, digit or "_"; drops empty pieces and later
// case-insensitive duplicates (the first spelling stays).
QStringList normalizedTags(const QStringList& texts);
// The lists one after the other, normalized as one list.
QStringList mergedTags(const QList<QStringList>& lists);
// The tags of `tags` not among `existing` (case-insensitive), in order; duplicates stay.
QStringList newTags(const QStringList& tags, const QStringList& existing);

} // namespace SessionName
