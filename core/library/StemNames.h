#pragma once
// The shared normal form of stem and track names, in which they are compared for colours and
// categories, and the colour a stem track takes.
#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

namespace MultiTracksImporter {

// Parenthesised parts, standalone numbers and the words "group" and "track" (any case) removed,
// white-space runs made one blank, trimmed, lower-cased: "Drums (Live) 2" → "drums".
QString normalizedStemName(const QString& name);

// A track name and its Live colour index.
struct ColorEntry {
    QString name;
    int64_t color = 0;
};

// The colour of the table entry the stem name matches: the same normal form (in table order),
// else the longest entry whose every word is a word of the stem, else the longest one-word entry
// that begins one of the stem's words or that one of them begins (both at least 3 characters).
std::optional<int64_t> matchedStemColor(const QString& stemName, const std::vector<ColorEntry>& table);
// The colour of the song group's lane that the name matches, by the same three steps.
inline std::optional<int64_t> matchingLaneColor(const QString& name, const std::vector<ColorEntry>& lanes)
{
    return matchedStemColor(name, lanes);
}
// The colour remembered for the stem's normal form, else the next palette entry (round the
// palette, 0 when it is empty), remembered under that form.
int64_t paletteColor(const QString& stemName, QHash<QString, int64_t>& memory, const std::vector<int64_t>& palette);
// The colour indices 0 to 69 not used, ascending.
std::vector<int64_t> freeColorIndices(const std::set<int64_t>& used);

} // namespace MultiTracksImporter
