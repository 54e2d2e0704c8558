/*
 * Turns recognised words into cue names with times. matchCues builds one map from comparison keys
 * to allowed names, filled from the names themselves and from aliases, then walks the words in
 * windows of up to three. Each window is looked up exactly and then, if long enough, through
 * fuzzyName. The hits are sorted by time before close repeats are dropped. Between calls only
 * constant tables are kept.
 */
#include "sound/GuideSpeechCues.h"

#include "sound/CueWords.h"

#include <algorithm>

namespace GuideSpeechCues {

namespace {

// How recognisers misspell these cues.
const QHash<QString, QString>& fixedAliases()
{
    static const QHash<QString, QString> table { { QStringLiteral("acapella"), QStringLiteral("ACAPELLA") },
        { QStringLiteral("acapela"), QStringLiteral("ACAPELLA") }, { QStringLiteral("exhortation"), QStringLiteral("EXHORTATION") },
        { QStringLiteral("exhortaion"), QStringLiteral("EXHORTATION") } };
    return table;
}

// The position gives the digit, so the order must match countWords: "two" becomes "2", which an
// alias turns into "TWO". Lower case, because spoken words are lowered before the lookup.
const QStringList& englishNumberWords()
{
    static const QStringList words { QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three"), QStringLiteral("four"),
        QStringLiteral("five"), QStringLiteral("six"), QStringLiteral("seven") };
    return words;
}

// In a short key one edit easily makes another word, as with "FOUR" and "YOUR".
constexpr int kFuzzyMinLength = 5;
constexpr int kMaxWindow = 3;

QString keyOf(const QString& text) { return alphanumerics(text.toUpper()); }

// Keeps joined words with a digit out of the fuzzy search: "VERSE1" and "VERSE2" are one edit
// apart but are different cues.
bool hasNumber(const QString& key)
{
    return std::any_of(key.begin(), key.end(), [](QChar c) { return c.isNumber(); });
}

} // namespace

const QStringList& countWords()
{
    static const QStringList words { QStringLiteral("ONE"), QStringLiteral("TWO"), QStringLiteral("THREE"), QStringLiteral("FOUR"),
        QStringLiteral("FIVE"), QStringLiteral("SIX"), QStringLiteral("SEVEN") };
    return words;
}

bool isMatchable(const QString& name, bool includeNumbers, const QStringList& counts)
{
    if (!includeNumbers && counts.contains(name))
        return false;
    return !name.startsWith(QLatin1String("COUNTIN"));
}

// Keeps a single row of the distance table: row[j] is the distance from the part of `a` read so
// far to the first j characters of `b`, and `diagonal` saves the value of the previous row that
// the loop has just overwritten. "CORUS" to "CHORUS" gives 1. UTF-32 makes a character outside the
// basic plane count once.
int editDistance(const QString& a, const QString& b)
{
    const std::u32string x = a.toStdU32String();
    const std::u32string y = b.toStdU32String();
    std::vector<int> row(y.size() + 1);
    for (size_t j = 0; j <= y.size(); ++j)
        row[j] = int(j);
    for (size_t i = 1; i <= x.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (size_t j = 1; j <= y.size(); ++j) {
            const int above = row[j];
            row[j] = std::min({ above + 1, row[j - 1] + 1, diagonal + (x[i - 1] == y[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[y.size()];
}

// Expects every candidate to be a key of keyMap, since the result is looked up there. The search
// goes on after a hit to rule out a second one; two different keys count as ambiguous even when
// they stand for the same name.
std::optional<QString> fuzzyName(const QString& key, const QStringList& candidates, const QHash<QString, QString>& keyMap)
{
    const auto length = [](const QString& s) { return qsizetype(s.toStdU32String().size()); };
    const qsizetype keyLength = length(key);
    if (keyLength < kFuzzyMinLength)
        return std::nullopt;
    std::optional<QString> found;
    for (const QString& candidate : candidates) {
        const qsizetype n = length(candidate);
        // The distance is at least the difference in length, so the cheap length test spares most
        // of the table work.
        if (n < kFuzzyMinLength || std::abs(n - keyLength) >= 2 || editDistance(key, candidate) > 1)
            continue;
        if (!found)
            found = candidate;
        else if (*found != candidate)
            return std::nullopt;
    }
    if (!found)
        return std::nullopt;
    return keyMap.value(*found);
}

void sortByTime(std::vector<TimedName>& pairs)
{
    std::stable_sort(pairs.begin(), pairs.end(), [](const TimedName& a, const TimedName& b) { return a.second < b.second; });
}

std::vector<TimedName> matchCues(const std::vector<SpokenToken>& spoken, const QSet<QString>& names, bool includeNumbers,
    const QString& language, double minGap)
{
    // A token with no letter or digit (empty, punctuation) is no word at all.
    std::vector<SpokenToken> words;
    for (const SpokenToken& token : spoken)
        if (!alphanumerics(token.text).isEmpty())
            words.push_back(token);
    QSet<QString> allowed;
    for (const QString& name : names)
        if (isMatchable(name, includeNumbers, countWords()))
            allowed.insert(name);
    const std::vector<SpokenToken>& tokens = words;
    if (tokens.empty() || allowed.isEmpty())
        return {};

    QHash<QString, QString> keyMap;
    for (const QString& name : allowed)
        keyMap.insert(keyOf(name), name);

    const GuidePack::CueWordTable& table = GuidePack::cueWordTable();
    // The end iterator stands for "no translated words", both for English and for a language
    // missing from the table.
    const auto languageWords = language != QLatin1String("en") ? table.find(language) : table.end();

    QHash<QString, QString> aliases = fixedAliases();
    // Without numbers a lone "2" has no alias here and so finds no count word.
    if (includeNumbers)
        for (int i = 0; i < countWords().size(); ++i)
            aliases.insert(QString::number(i + 1), countWords()[i]);
    if (languageWords != table.end())
        for (auto it = languageWords->second.begin(); it != languageWords->second.end(); ++it)
            aliases.insert(it.value().toLower(), it.key());

    // Filled even when includeNumbers is off, because names such as "VERSE 2" need the digit:
    // "verse two" becomes the key "VERSE2". The English words stay in for other languages too.
    QHash<QString, QString> numberWords;
    for (int i = 0; i < englishNumberWords().size(); ++i)
        numberWords.insert(englishNumberWords()[i], QString::number(i + 1));
    if (languageWords != table.end())
        for (int i = 0; i < countWords().size(); ++i)
            if (const auto word = languageWords->second.constFind(countWords()[i]); word != languageWords->second.constEnd())
                numberWords.insert(word.value().toLower(), QString::number(i + 1));

    // Aliases of names that are not allowed are left out; otherwise a cue nobody asked for could
    // be reported.
    for (auto it = aliases.constBegin(); it != aliases.constEnd(); ++it)
        if (allowed.contains(it.value()))
            keyMap.insert(keyOf(it.key()), it.value());
    const QStringList candidates = keyMap.keys();

    std::vector<TimedName> found;
    size_t i = 0;
    while (i < tokens.size()) {
        size_t advance = 1;
        // The longest window goes first, so "pre chorus" is taken whole before "chorus" can match
        // alone.
        for (size_t n = std::min<size_t>(kMaxWindow, tokens.size() - i); n >= 1; --n) {
            QStringList pieces;
            for (size_t k = i; k < i + n; ++k) {
                // The number lookup ignores punctuation, so "two," still counts as a number.
                const QString spoken = alphanumerics(tokens[k].text.toLower());
                const auto number = numberWords.constFind(spoken);
                pieces << (number != numberWords.constEnd() ? number.value() : tokens[k].text);
            }
            const QString key = keyOf(pieces.join(QLatin1Char(' ')));
            if (key.isEmpty())
                continue;
            std::optional<QString> name;
            if (const auto exact = keyMap.constFind(key); exact != keyMap.constEnd())
                name = exact.value();
            else if (key.toStdU32String().size() >= size_t(kFuzzyMinLength) && (n == 1 || !hasNumber(key)))
                name = fuzzyName(key, candidates, keyMap);
            if (name) {
                // The cue takes the time of its first word, and all words of the window are used
                // up.
                found.emplace_back(*name, tokens[i].start);
                advance = n;
                break;
            }
        }
        i += advance;
    }

    sortByTime(found);
    std::vector<TimedName> kept;
    QHash<QString, double> lastSeen;
    for (const TimedName& pair : found) {
        const auto last = lastSeen.constFind(pair.first);
        const bool repeat = last != lastSeen.constEnd() && pair.second - last.value() < minGap;
        // A dropped repeat also moves the time forward: with a gap of 2, hits at 10, 11.5 and 13
        // keep only the one at 10.
        lastSeen.insert(pair.first, pair.second);
        if (!repeat)
            kept.push_back(pair);
    }
    return kept;
}

} // namespace GuideSpeechCues
