// The remembered rules about track names and the build inputs made from them: never-transposed
// names, remembered colours, merged and kept-separate names, control-lane renames.
#include "model/ZelkModel.h"

#include "merger/SongReaders.h"

#include <QSet>

namespace {

// Track names are compared in one normal form, free of no-shift tags and outer blanks. A name
// first goes through the track merges and is then normalised; that form is the key for no-shift
// decisions and colours, while a name kept separate holds on to its merged spelling. The setters
// here change a copy of a stored collection, publish it and then write the setting. The build
// functions read the song rows afresh on each call and agree on one merged name per row.
bool isBlankOrTab(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); }

} // namespace

// "Bass [NoShift] " loses its tag, the two spaces left become one, and trimming gives "Bass".
QString ZelkModel::normalTrackName(const QString& name)
{
    QString out = name;
    // The tags go before the spaces are halved: "[no  shift]" is kept.
    out.remove(QStringLiteral("[noshift]"), Qt::CaseInsensitive);
    out.remove(QStringLiteral("[no shift]"), Qt::CaseInsensitive);
    out.replace(QStringLiteral("  "), QStringLiteral(" "));
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && isBlankOrTab(out.at(begin)))
        ++begin;
    while (end > begin && isBlankOrTab(out.at(end - 1)))
        --end;
    return out.mid(begin, end - begin);
}

// Only letters and digits are compared, so "No-Shift" and "[no  shift]" count too, although
// normalTrackName strips just the two exact tags.
bool ZelkModel::SongTrackRow::nameSaysNoShift() const
{
    QString letters;
    letters.reserve(trackName.size());
    for (QChar c : trackName.toLower())
        if (c.isLetterOrNumber())
            letters.append(c);
    return letters.contains(QStringLiteral("noshift"));
}

// The name without a no-shift tag added, unlike mergedTrackName. A name that isn't in the merge
// map stands for itself.
QString ZelkModel::mergeTargetName(const QString& name) const
{
    const QString merged = m_trackMerge.value(name, name);
    const QString normal = normalTrackName(merged);
    return m_keepSeparate.contains(normal) ? merged : normal;
}

// The tag is put back in one spelling, so "Bass" and "Bass [NoShift]" both become "Bass [noshift]"
// when Bass is not to be shifted.
QString ZelkModel::mergedTrackName(const QString& name) const
{
    const QString merged = m_trackMerge.value(name, name);
    const QString normal = normalTrackName(merged);
    if (m_keepSeparate.contains(normal))
        return merged;
    return isNoShift(normal) ? normal + QStringLiteral(" [noshift]") : normal;
}

void ZelkModel::setNoShift(const QString& name, bool on)
{
    const QString key = normalTrackName(name);
    NameFlags flags = m_noShiftByName;
    // A false decision is kept too: it overrides what a name says.
    flags.insert(key, on);
    setNoShiftByName(flags);
    // The setter only publishes the map; without this call the decision would not be written to
    // the settings.
    writeSetting(QStringLiteral("noShiftByName"));

    std::vector<SongTrackRow> rows = m_songTrackRows;
    bool changed = false;
    // Every row that merges into this name takes the decision, whatever its own spelling. The rows
    // are published only if one really changed.
    for (SongTrackRow& row : rows)
        if (normalTrackName(m_trackMerge.value(row.trackName, row.trackName)) == key && row.noShift != on) {
            row.noShift = on;
            changed = true;
        }
    if (changed)
        setSongTrackRows(rows);
}

bool ZelkModel::isNoShift(const QString& name) const
{
    const QString key = normalTrackName(name);
    const auto decided = m_noShiftByName.constFind(key);
    if (decided != m_noShiftByName.constEnd())
        return decided.value();
    // With no decision stored, one tagged source track is enough to mark the whole merged name.
    for (const SongTrackRow& row : m_songTrackRows)
        if (row.nameSaysNoShift() && normalTrackName(m_trackMerge.value(row.trackName, row.trackName)) == key)
            return true;
    return false;
}

void ZelkModel::setNameColorDefault(const QString& name, int64_t color)
{
    NameNumbers colors = m_nameColorDefault;
    colors.insert(normalTrackName(name), color);
    setNameColorDefault(colors);
    writeSetting(QStringLiteral("nameColorDefault"));
}

void ZelkModel::clearNameColorDefault(const QString& name)
{
    NameNumbers colors = m_nameColorDefault;
    colors.remove(normalTrackName(name));
    setNameColorDefault(colors);
    writeSetting(QStringLiteral("nameColorDefault"));
}

// The name is stored as given but looked up in normal form, so it takes effect only if it is
// already normalised.
void ZelkModel::setKeepSeparate(const QString& name, bool on)
{
    QSet<QString> names = m_keepSeparate;
    if (on)
        names.insert(name);
    else
        names.remove(name);
    setKeepSeparate(names);
    writeSetting(QStringLiteral("keepSeparate"));
}

void ZelkModel::moveTrackRules(const QString& oldName, const QString& newName)
{
    // Without this return, the removals below would delete the rules of a name moved onto itself.
    if (oldName == newName)
        return;
    NameNumbers colors = m_nameColorDefault;
    NameTexts groups = m_trackGroupAssign;
    // A rule the new name already has wins; the old name's entry goes either way.
    if (!colors.contains(newName) && colors.contains(oldName))
        colors.insert(newName, colors.value(oldName));
    if (!groups.contains(newName) && groups.contains(oldName))
        groups.insert(newName, groups.value(oldName));
    colors.remove(oldName);
    groups.remove(oldName);
    setNameColorDefault(colors);
    setTrackGroupAssign(groups);
    writeSetting(QStringLiteral("nameColorDefault"));
    writeSetting(QStringLiteral("trackGroupAssign"));
}

ZelkModel::NameTexts ZelkModel::buildTrackRenames() const
{
    NameTexts renames;
    for (const SongTrackRow& row : m_songTrackRows) {
        const QString merged = mergedTrackName(row.trackName);
        if (merged != row.trackName)
            renames.insert(row.trackName, merged);
    }
    // Control lanes come last, so their rename replaces a track rename of the same name. An empty
    // target or the name itself means no rename.
    for (auto it = m_controlMerge.constBegin(); it != m_controlMerge.constEnd(); ++it)
        if (!it.value().isEmpty() && it.value() != it.key())
            renames.insert(it.key(), it.value());
    return renames;
}

QStringList ZelkModel::buildControlOrder() const
{
    const NameTexts renames = buildTrackRenames();
    QStringList order;
    order.reserve(m_controlOrder.size());
    for (const QString& name : m_controlOrder)
        order.append(renames.value(name, name));
    return order;
}

ZelkModel::NameNumbers ZelkModel::buildTrackColors() const
{
    NameNumbers sourceColors;
    QStringList mergedNames;
    QSet<QString> seen;
    for (const SongTrackRow& row : m_songTrackRows) {
        const QString merged = mergedTrackName(row.trackName);
        // A negative colour means none; the first row with a colour decides for all rows merged
        // with it.
        if (row.sourceColor >= 0 && !sourceColors.contains(merged))
            sourceColors.insert(merged, row.sourceColor);
        if (!seen.contains(merged)) {
            seen.insert(merged);
            mergedNames.append(merged);
        }
    }
    NameNumbers colors;
    for (const QString& merged : mergedNames) {
        const QString normal = normalTrackName(merged);
        // First match wins: the colour set for the track, the remembered default, the stem table
        // (only when collapsing to one group), then the source colour. Lookups use the untagged
        // name, but the result is keyed by the merged one. A name without a match gets no entry.
        if (auto it = m_trackColors.constFind(normal); it != m_trackColors.constEnd())
            colors.insert(merged, it.value());
        else if (auto it = m_nameColorDefault.constFind(normal); it != m_nameColorDefault.constEnd())
            colors.insert(merged, it.value());
        else if (auto stem = m_collapseToOneGroup ? ALSMerger::defaultColorIndex(normal) : std::nullopt)
            colors.insert(merged, *stem);
        else if (auto it = sourceColors.constFind(merged); it != sourceColors.constEnd())
            colors.insert(merged, it.value());
    }
    return colors;
}

std::optional<ALSMerger::ConsolidationPlan> ZelkModel::buildConsolidation() const
{
    if (!m_collapseToOneGroup)
        return std::nullopt;
    // Key -> the songs (numbered from 1) it appears in, lowest first.
    QMap<QString, QSet<int64_t>> songsByKey;
    // The separator keeps name and kind apart in the key, so tracks of one name but different
    // kinds are never joined.
    for (const SongTrackRow& row : m_songTrackRows)
        songsByKey[mergedTrackName(row.trackName) + QChar(0x0001) + row.kind].insert(row.songIndex + 1);
    ALSMerger::ConsolidationPlan plan;
    // Only tracks found in two or more songs are planned, hosted by the earliest: song indexes 0
    // and 2 give songs 1 and 3, so song 1 hosts. Two such tracks within one song count once.
    for (auto it = songsByKey.constBegin(); it != songsByKey.constEnd(); ++it)
        if (it.value().size() >= 2)
            plan.hostBySong.insert(it.key(), *std::min_element(it.value().begin(), it.value().end()));
    if (plan.hostBySong.isEmpty())
        return std::nullopt;
    return plan;
}
