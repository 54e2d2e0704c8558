// Track categories, the order of categories and of the tracks within them, and the flat track
// order the build hands to the merge.
#include "model/ZelkModel.h"

#include "foundation/Text.h"
#include "library/StemNames.h"
#include "library/TrackMergeDefaults.h"

#include <QCollator>
#include <algorithm>
#include <limits>

namespace {

// The largest value there is, so a name without a rank sorts after every name with a real list
// index.
constexpr int64_t unranked = std::numeric_limits<int64_t>::max();

// The form the built-in words are compared in. Both steps are needed, since the words are looked
// up by exact match.
QString stemKey(const QString& name)
{
    return MultiTracksImporter::normalizedStemName(ZelkModel::normalTrackName(name));
}

} // namespace

QString ZelkModel::ungrouped()
{
    return QStringLiteral("Ungrouped");
}

// A list and not a map, because builtInCategory takes the first family that holds the word. The
// order of the words counts too: builtInRank uses it to sort tracks inside a category.
const std::vector<std::pair<QString, QStringList>>& ZelkModel::builtInFamilies()
{
    static const std::vector<std::pair<QString, QStringList>> table {
        { QStringLiteral("Drums / Perc"),
            { QStringLiteral("drums"), QStringLiteral("aux drums"), QStringLiteral("perc"), QStringLiteral("percussion"),
                QStringLiteral("claps"), QStringLiteral("loop"), QStringLiteral("fx") } },
        { QStringLiteral("Guitars"),
            { QStringLiteral("ag"), QStringLiteral("eg"), QStringLiteral("bass"), QStringLiteral("sub"), QStringLiteral("banjo"),
                QStringLiteral("mandolin"), QStringLiteral("dulcimer"), QStringLiteral("lap steel") } },
        { QStringLiteral("Keyboards"),
            { QStringLiteral("organ"), QStringLiteral("piano"), QStringLiteral("rhodes"), QStringLiteral("wurli"), QStringLiteral("keys") } },
        { QStringLiteral("Synth / Aux"),
            { QStringLiteral("synth"), QStringLiteral("synth bass"), QStringLiteral("synth loop"), QStringLiteral("pad"),
                QStringLiteral("strings"), QStringLiteral("cello"), QStringLiteral("violin"), QStringLiteral("brass"),
                QStringLiteral("bells"), QStringLiteral("glock"), QStringLiteral("chimes") } },
        { QStringLiteral("Vocals"),
            { QStringLiteral("soprano"), QStringLiteral("sop"), QStringLiteral("alto"), QStringLiteral("tenor"), QStringLiteral("bgv"),
                QStringLiteral("bgvs"), QStringLiteral("lead"), QStringLiteral("vox"), QStringLiteral("choir") } },
    };
    return table;
}

// The same table keyed by family, for looking up one category's words. A family listed twice would
// lose its first words here, hence the assertion.
const QMap<QString, QStringList>& ZelkModel::builtInFamilyTable()
{
    static const QMap<QString, QStringList> table = [] {
        QMap<QString, QStringList> out;
        for (const auto& [family, words] : builtInFamilies()) {
            Q_ASSERT(!out.contains(family));
            out.insert(family, words);
        }
        return out;
    }();
    return table;
}

std::optional<QString> ZelkModel::builtInCategory(const QString& name)
{
    const QString key = stemKey(name);
    // The whole key has to equal a word, so the key "synth bass" lands in Synth / Aux, although
    // "bass" alone belongs to Guitars.
    for (const auto& [family, words] : builtInFamilies())
        if (words.contains(key))
            return family;
    return std::nullopt;
}

// The user's own assignment wins, then the built-in family, then Ungrouped, so every name has a
// category.
QString ZelkModel::category(const QString& name) const
{
    const QString key = normalTrackName(name);
    if (auto it = m_trackGroupAssign.constFind(key); it != m_trackGroupAssign.constEnd())
        return it.value();
    return builtInCategory(key).value_or(ungrouped());
}

// An empty category removes the assignment, and the track falls back to its built-in family. Names
// are stored in normal form because category looks them up that way.
void ZelkModel::setTrackGroup(const QString& name, const std::optional<QString>& category)
{
    NameTexts groups = m_trackGroupAssign;
    if (category)
        groups.insert(normalTrackName(name), *category);
    else
        groups.remove(normalTrackName(name));
    setTrackGroupAssign(groups);
    writeSetting(QStringLiteral("trackGroupAssign"));
}

void ZelkModel::addCategory(const QString& name)
{
    const QString trimmed = name.trimmed();
    // Ungrouped is the fallback and never part of the stored order; moveTrackToCategory adds it at
    // the end by itself.
    if (trimmed.isEmpty() || trimmed == ungrouped() || m_familyOrderPref.contains(trimmed))
        return;
    QStringList families = m_familyOrderPref;
    families.append(trimmed);
    setFamilyOrderPref(families);
}

// A category missing from the order gets the list size as its rank. With five categories they rank
// 0 to 4, and Ungrouped and any unlisted one share 5.
int64_t ZelkModel::familyRank(const QString& name) const
{
    const qsizetype index = m_familyOrderPref.indexOf(category(name));
    return index < 0 ? int64_t(m_familyOrderPref.size()) : int64_t(index);
}

int64_t ZelkModel::memberRank(const QString& name) const
{
    const qsizetype index = m_memberOrderPref.indexOf(normalTrackName(name));
    return index < 0 ? unranked : int64_t(index);
}

// The place among the built-in words of the category the track is in now. "bass" is 2 in Guitars,
// but once the user moves it to Vocals it is unranked, as that family does not list it.
int64_t ZelkModel::builtInRank(const QString& name) const
{
    const auto& table = builtInFamilyTable();
    const auto words = table.constFind(category(name));
    if (words == table.constEnd())
        return unranked;
    const qsizetype index = words->indexOf(stemKey(name));
    return index < 0 ? unranked : int64_t(index);
}

// Compares by category, then by the user's member order, then by built-in place, and by name only
// when all three are equal. With no member order, "drums" (0) comes before "perc" (2) in the same
// category.
bool ZelkModel::trackOrderPrecedes(const QString& a, const QString& b) const
{
    const int64_t ranksA[] = { familyRank(a), memberRank(a), builtInRank(a) };
    const int64_t ranksB[] = { familyRank(b), memberRank(b), builtInRank(b) };
    for (int i = 0; i < 3; ++i)
        if (ranksA[i] != ranksB[i])
            return ranksA[i] < ranksB[i];
    return tressom::localizedStandardCompare(a, b) < 0;
}

QStringList ZelkModel::sortedByTrackOrder(QStringList names) const
{
    // The same comparison as trackOrderPrecedes, with every lookup made once per sort.
    QHash<QString, int64_t> familyIndex;
    // Only the first index of a repeated entry is kept, as indexOf would find it in familyRank and
    // memberRank.
    for (qsizetype i = 0; i < m_familyOrderPref.size(); ++i)
        if (!familyIndex.contains(m_familyOrderPref.at(i)))
            familyIndex.insert(m_familyOrderPref.at(i), i);
    QHash<QString, int64_t> memberIndex;
    for (qsizetype i = 0; i < m_memberOrderPref.size(); ++i)
        if (!memberIndex.contains(m_memberOrderPref.at(i)))
            memberIndex.insert(m_memberOrderPref.at(i), i);
    const auto& table = builtInFamilyTable();

    struct Ranked {
        QString name;
        int64_t ranks[3];
    };
    std::vector<Ranked> ranked;
    ranked.reserve(size_t(names.size()));
    for (const QString& name : names) {
        const QString normal = normalTrackName(name);
        const QString family = category(normal);
        // Keeps the name as it was passed in, since that is what is compared on a tie and
        // returned; only the lookups use the normal form.
        Ranked r { name, { familyIndex.value(family, int64_t(m_familyOrderPref.size())), memberIndex.value(normal, unranked), unranked } };
        if (auto words = table.constFind(family); words != table.constEnd()) {
            const qsizetype index = words->indexOf(MultiTracksImporter::normalizedStemName(normal));
            if (index >= 0)
                r.ranks[2] = index;
        }
        ranked.push_back(std::move(r));
    }
    const QCollator collator = tressom::localizedCollator();
    // Stable, so names that compare equal keep the order they came in.
    std::stable_sort(ranked.begin(), ranked.end(), [&collator](const Ranked& a, const Ranked& b) {
        for (int i = 0; i < 3; ++i)
            if (a.ranks[i] != b.ranks[i])
                return a.ranks[i] < b.ranks[i];
        return collator.compare(a.name, b.name) < 0;
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        names[i] = ranked[size_t(i)].name;
    return names;
}

// Adds names the track order does not hold yet. A name that differs from an entry only in case
// adds nothing: the two share one place under whichever spelling simplerName picks. The order is
// sorted and set only if something changed.
void ZelkModel::rememberTrackNames(const QStringList& names)
{
    QStringList order = m_trackOrder;
    QSet<QString> exact(order.begin(), order.end());
    // Case-folded spelling -> index of its first entry.
    QHash<QString, qsizetype> folded;
    // Runs backwards so that the lowest index is written last and stays when two entries fold to
    // the same text.
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        folded.insert(order.at(i).toCaseFolded(), i);
    bool changed = false;
    for (const QString& name : names) {
        const QString normal = normalTrackName(name);
        if (normal.isEmpty() || exact.contains(normal))
            continue;
        const QString fold = normal.toCaseFolded();
        if (auto it = folded.constFind(fold); it != folded.constEnd()) {
            const QString entry = order.at(it.value());
            const QString simpler = TrackMergeDefaults::simplerName(entry, normal);
            if (simpler != entry) {
                // The rules filed under the old spelling move along with the entry, or they would
                // no longer be found by the new name.
                moveTrackRules(entry, simpler);
                order[it.value()] = simpler;
                exact.remove(entry);
                exact.insert(simpler);
                changed = true;
            }
        } else {
            // The size before the append is the index the new entry will get, so this line has to
            // come first. Entries are otherwise only replaced in place, which keeps the stored
            // indexes right.
            folded.insert(fold, order.size());
            order.append(normal);
            exact.insert(normal);
            changed = true;
        }
    }
    if (changed)
        setTrackOrder(sortedByTrackOrder(order));
}

// Merges entries that differ only in case. The merged entry keeps the place of the first: "BASS",
// "Keys", "Bass" becomes two entries, with the spelling simplerName picks for the bass track in
// front of "Keys".
void ZelkModel::normalizeTrackOrder()
{
    QStringList kept;
    QHash<QString, qsizetype> folded;
    for (const QString& name : m_trackOrder) {
        const QString fold = name.toCaseFolded();
        const auto twin = folded.constFind(fold);
        if (twin == folded.constEnd()) {
            folded.insert(fold, kept.size());
            kept.append(name);
            continue;
        }
        const QString first = kept.at(twin.value());
        const QString simpler = TrackMergeDefaults::simplerName(first, name);
        // Whichever spelling loses hands its rules to the one that stays, so the direction depends
        // on which was picked.
        if (simpler == name)
            moveTrackRules(first, name);
        else
            moveTrackRules(name, simpler);
        kept[twin.value()] = simpler;
    }
    // Compared first, so an order without such twins sets nothing.
    if (kept != m_trackOrder)
        setTrackOrder(kept);
}

QStringList ZelkModel::trackNamesWithShown(const QStringList& shown) const
{
    // Entries of the track order are in their normal form already.
    QStringList all = m_trackOrder;
    QSet<QString> seen(all.begin(), all.end());
    for (const QString& name : shown) {
        const QString normal = normalTrackName(name);
        if (normal.isEmpty() || seen.contains(normal))
            continue;
        seen.insert(normal);
        all.append(normal);
    }
    return all;
}

void ZelkModel::moveTrackToCategory(const QString& name, const QString& target, const std::optional<QString>& before,
                                    const QStringList& names)
{
    // Has to come before the names are grouped below, because category must already give the new
    // category for the dropped track.
    if (category(name) != target)
        setTrackGroup(name, target);

    // The member order after the drop, for every name the track order remembers and every name
    // shown; ranks as they were before it.
    const QStringList all = trackNamesWithShown(names);
    const QString moved = normalTrackName(name);
    const std::optional<QString> anchor = before ? std::optional<QString>(normalTrackName(*before)) : std::nullopt;
    QStringList members;
    QStringList families = m_familyOrderPref;
    // Added last so that the tracks without a category also get a place in the member order.
    families.append(ungrouped());
    QHash<QString, QStringList> byFamily;
    for (const QString& entry : all)
        byFamily[category(entry)].append(entry);
    for (const QString& family : families) {
        QStringList list = sortedByTrackOrder(byFamily.value(family));
        if (family == target) {
            // Taken out before the anchor is looked up, so the index fits the list it is inserted
            // into. With A, B, C and C dropped before A, the list is A, B, the anchor is at 0 and
            // the result is C, A, B. Without an anchor, or with one from another category, the
            // track goes last.
            list.removeAll(moved);
            const qsizetype at = anchor ? list.indexOf(*anchor) : -1;
            if (at >= 0)
                list.insert(at, moved);
            else
                list.append(moved);
        }
        for (const QString& entry : list)
            members.append(normalTrackName(entry));
    }
    // Set before the sort on the next line, which reads the member order; the other way round the
    // track order would still show the state before the drop.
    setMemberOrderPref(members);
    setTrackOrder(sortedByTrackOrder(all));
}

void ZelkModel::moveCategory(const QString& moved, const QString& before, const QStringList& names)
{
    // Nothing can be placed in relation to Ungrouped, which has no position in the stored order.
    if (moved == before || before == ungrouped())
        return;
    if (!m_familyOrderPref.contains(moved))
        return;
    QStringList families = m_familyOrderPref;
    families.removeAll(moved);
    // Looked up after the removal, when later entries have moved up by one. Moving A before C in
    // A, B, C finds C at 1 in B, C and gives B, A, C. An unknown target puts the category last.
    const qsizetype at = families.indexOf(before);
    if (at >= 0)
        families.insert(at, moved);
    else
        families.append(moved);
    setFamilyOrderPref(families);
    // The category order is set by now, so the flat track order follows it at once, and names that
    // are shown but not yet remembered are taken in too.
    setTrackOrder(sortedByTrackOrder(trackNamesWithShown(names)));
}
