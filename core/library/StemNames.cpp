/*
 * Reduces stem names to a common form and picks colours by it. A stem is first compared with a
 * table of named colours in three steps, from exact to loose; separately, a palette hands out
 * colours in turn and remembers them by normal form. The free indices computed last can serve as
 * that palette.
 */
#include "library/StemNames.h"

#include "foundation/Text.h"

#include <QRegularExpression>

#include <algorithm>

namespace MultiTracksImporter {

QString normalizedStemName(const QString& name)
{
    static const auto options = QRegularExpression::UseUnicodePropertiesOption;
    static const QRegularExpression parenthesised(QStringLiteral("\\(.*?\\)"), options);
    // Only numbers standing alone go: "Vox 2" becomes "vox", but "Vox2" keeps its digit.
    static const QRegularExpression number(QStringLiteral("\\b\\d+\\b"), options);
    static const QRegularExpression groupOrTrack(QStringLiteral("\\b(group|track)\\b"), options | QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"), options);
    QString text = name;
    text.remove(parenthesised);
    text.remove(number);
    text.remove(groupOrTrack);
    // The removals leave gaps, as in "Lead  Vox" from "Lead 2 Vox", so blanks are merged only
    // after them.
    text.replace(whiteSpace, QStringLiteral(" "));
    return tressom::trimSpacesTabs(text).toLower();
}

namespace {

struct NormalEntry {
    QString name;
    QStringList words;
    qsizetype length = 0; // in characters, not UTF-16 units
    int64_t color = 0;
};

QStringList wordsOf(const QString& normalized)
{
    return normalized.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

qsizetype characterCount(const QString& text)
{
    qsizetype count = 0;
    // A surrogate pair counts once, at its first half; a stray half counts as a character of its
    // own.
    for (qsizetype i = 0; i < text.size(); ++i)
        if (!text.at(i).isLowSurrogate() || i == 0 || !text.at(i - 1).isHighSurrogate())
            ++count;
    return count;
}

// Works both ways, "gtr" with "gtrs" or the reverse. The minimum of three keeps a short word such
// as "b" from matching "bass".
bool prefixMatch(const QString& word, const QString& entryWord)
{
    return characterCount(word) >= 3 && characterCount(entryWord) >= 3
        && (word.startsWith(entryWord) || entryWord.startsWith(word));
}

} // namespace

std::optional<int64_t> matchedStemColor(const QString& stemName, const std::vector<ColorEntry>& table)
{
    const QStringList targetWords = wordsOf(normalizedStemName(stemName));
    const QString target = targetWords.join(QLatin1Char(' '));

    std::vector<NormalEntry> entries;
    entries.reserve(table.size());
    for (const ColorEntry& entry : table) {
        const QString name = normalizedStemName(entry.name);
        // An exact match returns at once, before any sorting, so the first such entry in table
        // order wins. Two names that both reduce to nothing, such as "Track 1" and "Group 2",
        // match here too.
        if (name == target)
            return entry.color;
        entries.push_back({ name, wordsOf(name), characterCount(name), entry.color });
    }
    // Longer names first: "lead vox" before "vox" for the stem "Vox Lead".
    std::stable_sort(entries.begin(), entries.end(), [](const NormalEntry& a, const NormalEntry& b) { return a.length > b.length; });

    if (!targetWords.isEmpty())
        for (const NormalEntry& entry : entries) {
            // The test below holds for an empty word list, so an entry like "Track 1" would
            // otherwise match every stem.
            if (entry.words.isEmpty())
                continue;
            if (std::all_of(entry.words.begin(), entry.words.end(), [&](const QString& w) { return targetWords.contains(w); }))
                return entry.color;
        }
    for (const NormalEntry& entry : entries) {
        if (entry.words.size() != 1 || entry.name != entry.words.front())
            continue;
        for (const QString& word : targetWords)
            if (prefixMatch(word, entry.name))
                return entry.color;
    }
    return std::nullopt;
}

int64_t paletteColor(const QString& stemName, QHash<QString, int64_t>& memory, const std::vector<int64_t>& palette)
{
    const QString name = normalizedStemName(stemName);
    const auto known = memory.constFind(name);
    if (known != memory.constEnd())
        return *known;
    // The number of names remembered picks the entry: with three colours, the fourth new name gets
    // the first again. Entries already in the memory shift the start.
    const int64_t color = palette.empty() ? 0 : palette[size_t(memory.size()) % palette.size()];
    memory.insert(name, color);
    return color;
}

std::vector<int64_t> freeColorIndices(const std::set<int64_t>& used)
{
    std::vector<int64_t> palette;
    // Used indices outside 0 to 69 have no effect. When all are used the result is empty, for
    // which paletteColor gives 0.
    for (int64_t index = 0; index < 70; ++index)
        if (!used.contains(index))
            palette.push_back(index);
    return palette;
}

} // namespace MultiTracksImporter
