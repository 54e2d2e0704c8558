#pragma once
// The shared normal form of stem and track names, in which they are compared for colours and
// categories.
#include <QString>

namespace MultiTracksImporter {

// Parenthesised parts, standalone numbers and the words "group" and "track" (any case) removed,
// white-space runs made one blank, trimmed, lower-cased: "Drums (Live) 2" → "drums".
QString normalizedStemName(const QString& name);

} // namespace MultiTracksImporter
