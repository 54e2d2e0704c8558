/*
 * Groups track names by the part they seem to carry and picks one name in each group for the
 * others to merge into. Each name is stripped of its tags and split into family and number, which
 * together form the grouping key. Unnumbered families are then folded into their number 1,
 * repeated names are dropped, and a fixed ranking chooses the survivor. The mixed-case functions
 * stand apart from this and compare two spellings of a name.
 */
#include "library/TrackMergeDefaults.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/NameText.h"

#include <QHash>
#include <algorithm>
#include <vector>

using namespace tressom;

namespace TrackMergeDefaults {

namespace {

// The family the synonym table rewrites to, when it does.
std::optional<QString> synonym(const QString& family)
{
    if (family == QLatin1String("percussion"))
        return QStringLiteral("perc");
    if (family == QLatin1String("bgv") || family == QLatin1String("background vocals"))
        return QStringLiteral("bgvs");
    return std::nullopt;
}

struct Reading {
    FamilyAndNumber parts;
    // The synonym table left the family as written.
    bool canonical = true;
};

Reading read(const QString& name)
{
    QString text = name;
    for (const QString& tag : { QStringLiteral("[noshift]"), QStringLiteral("[no shift]"), QStringLiteral("(live)") })
        text.remove(tag, Qt::CaseInsensitive);
    // Removing a tag from the middle of a name leaves two spaces side by side. One pass only turns
    // four spaces into two, so it repeats until none are doubled.
    while (text.contains(QLatin1String("  ")))
        text.replace(QLatin1String("  "), QLatin1String(" "));
    text = trimSpacesTabs(text);
    Reading out;
    QString family = text;
    const qsizetype space = text.lastIndexOf(QLatin1Char(' '));
    if (space >= 0) {
        // The number must stand alone after the last space: "Gtr 2" gives "gtr" and 2, while
        // "Gtr2" is a family without a number.
        if (const std::optional<int64_t> number = parseInt64(text.mid(space + 1))) {
            out.parts.number = number;
            family = trimSpacesTabs(text.left(space));
        }
    }
    family = family.toLower();
    // Looked up after the number is split off and the case lowered, so "Percussion 2" becomes
    // "perc" and 2, marked as not canonical.
    if (const std::optional<QString> used = synonym(family)) {
        family = *used;
        out.canonical = false;
    }
    out.parts.family = family;
    return out;
}

QString familyKey(const FamilyAndNumber& parts)
{
    return parts.number ? parts.family + QLatin1Char(' ') + QString::number(*parts.number) : parts.family;
}

struct Candidate {
    QString name;
    qsizetype order = 0;
    bool live = false;
    bool numbered = false;
    bool canonical = true;
    qsizetype length = 0;
};

// Whether the candidate beats the current choice; the first rule that tells them apart decides.
bool beats(const Candidate& candidate, const Candidate& current)
{
    if (candidate.live != current.live)
        return !candidate.live;
    if (candidate.numbered != current.numbered)
        return candidate.numbered;
    if (candidate.canonical != current.canonical)
        return candidate.canonical;
    // Strictly shorter, so on equal length the current choice stands.
    return candidate.length < current.length;
}

} // namespace

FamilyAndNumber familyAndNumber(const QString& name)
{
    return read(name).parts;
}

QMap<QString, QString> suggest(const QStringList& names, const QSet<QString>& keepSeparate)
{
    // Family key -> its names with their input positions; keys in order of first appearance.
    QHash<QString, size_t> keyPositions;
    std::vector<QString> keys;
    std::vector<std::vector<Candidate>> groups;
    for (qsizetype i = 0; i < names.size(); ++i) {
        const Reading reading = read(names[i]);
        const QString key = familyKey(reading.parts);
        auto it = keyPositions.constFind(key);
        if (it == keyPositions.constEnd()) {
            it = keyPositions.insert(key, groups.size());
            keys.push_back(key);
            groups.emplace_back();
        }
        // The live tag is looked for in the name as given, because the reading has already removed
        // it.
        groups[*it].push_back(Candidate { names[i], i, names[i].contains(QLatin1String("(live)"), Qt::CaseInsensitive),
            reading.parts.number.has_value(), reading.canonical, LibraryText::graphemeCount(names[i]) });
    }
    // A family written without a number joins its number 1, never a higher one.
    std::vector<bool> dropped(groups.size(), false);
    // With the keys "gtr", "gtr 1" and "gtr 2", the first joins the second and "gtr 2" stays on
    // its own.
    for (size_t g = 0; g < groups.size(); ++g) {
        if (keys[g].endsWith(QLatin1String(" 1")))
            continue;
        auto target = keyPositions.constFind(keys[g] + QLatin1String(" 1"));
        if (target == keyPositions.constEnd())
            continue;
        std::vector<Candidate>& into = groups[*target];
        into.insert(into.end(), groups[g].begin(), groups[g].end());
        // The group is flagged, not erased, because keyPositions holds indices into the vector.
        dropped[g] = true;
    }
    QMap<QString, QString> merges;
    for (size_t g = 0; g < groups.size(); ++g) {
        if (dropped[g])
            continue;
        // Distinct names visited in input order, so a full tie keeps the first.
        std::vector<Candidate> group = groups[g];
        // Names folded in from an unnumbered family were appended at the end, so the input order
        // has to be restored before ties are settled by it.
        std::stable_sort(group.begin(), group.end(), [](const Candidate& a, const Candidate& b) { return a.order < b.order; });
        std::vector<Candidate> distinct;
        QSet<QString> seen;
        for (const Candidate& c : group)
            if (!seen.contains(c.name)) {
                seen.insert(c.name);
                distinct.push_back(c);
            }
        if (distinct.size() < 2)
            continue;
        const Candidate* chosen = &distinct.front();
        // From "Percussion 1", "Perc 1" and "Perc", the choice starts at the first, moves to "Perc
        // 1" because its family is not rewritten, and stays there because "Perc" has no number.
        for (const Candidate& candidate : distinct)
            if (beats(candidate, *chosen))
                chosen = &candidate;
        QString untagged = chosen->name;
        untagged.remove(QStringLiteral("[noshift]"), Qt::CaseInsensitive);
        // The chosen name is looked up both with and without its "[noshift]" tag; either hit
        // leaves the whole group unmerged.
        if (keepSeparate.contains(trimSpacesTabs(untagged)) || keepSeparate.contains(chosen->name))
            continue;
        for (const Candidate& c : distinct)
            if (c.name != chosen->name)
                merges.insert(c.name, chosen->name);
    }
    return merges;
}

int64_t mixedCaseWordCount(const QString& name)
{
    int64_t count = 0;
    for (const QString& word : name.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool first = true;
        bool upper = false;
        bool lower = false;
        // Whole code points are walked, so a letter stored as a surrogate pair is tested as one
        // letter.
        for (const char32_t c : word.toUcs4()) {
            if (!QChar::isLetter(c))
                continue;
            // Only the first letter is passed over, not the first character: "1Gtr" leaves "t" and
            // "r" and does not count.
            if (first) {
                first = false;
                continue;
            }
            upper = upper || QChar::isUpper(c);
            lower = lower || QChar::isLower(c);
        }
        if (upper && lower)
            ++count;
    }
    return count;
}

QString simplerName(const QString& first, const QString& second)
{
    return mixedCaseWordCount(second) < mixedCaseWordCount(first) ? second : first;
}

} // namespace TrackMergeDefaults
