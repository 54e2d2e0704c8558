/*
 * Compares a song's guide profile with the family that a set speaks and reports at most two
 * conflicts. One helper looks at what the lanes host, the other at the family names and, if the
 * pack could be read, at whether each cue has a recording in the set's family. Each builds its own
 * title and text for the user and returns nothing when there is no conflict. The check only reads
 * the profile and the pack.
 */
#include "sound/SetGuideConflicts.h"

#include "foundation/Text.h"
#include "sound/GuideSampleLibrary.h"

#include <QSet>
#include <algorithm>

using namespace tressom;
using TemplateSongBuilder::GuideLaneKind;

namespace {

// The first word of a name (split at single spaces); empty for a name of spaces only.
QString firstWord(const QString& name)
{
    const QStringList words = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.front();
}

// Needs at least one lane of each sort. A lane with both flags set enters both lists and is enough
// by itself.
std::optional<GuideConflict> mixedConflict(const SongGuideProfile& profile)
{
    QStringList plugin;
    QStringList rack;
    for (const SetlistLanes::ControlLane& lane : profile.lanes) {
        // A flag without a value counts as false, so a lane whose content is not known raises no
        // warning.
        if (lane.hostsPlugin.value_or(false))
            plugin << firstWord(lane.name);
        if (lane.hostsRack.value_or(false))
            rack << firstWord(lane.name);
    }
    if (plugin.isEmpty() || rack.isEmpty())
        return std::nullopt;
    return GuideConflict { GuideConflict::Kind::mixed, GuideConflict::Severity::warning, QStringLiteral("Guide lanes need repair"),
        QStringLiteral("This song's guide lanes host both a drum rack (") + rack.join(QStringLiteral(", "))
            + QStringLiteral(") and the AbleSet Cues plugin (") + plugin.join(QStringLiteral(", "))
            + QStringLiteral("). A song built for AbleSet Cues has the plugin on every guide lane; a drum-rack song has a rack "
                             "on every one. In a set both would speak its cues. Repair it with `fixguides` (ZelkCore), or "
                             "rebuild it in Quarvel."),
        {} };
}

std::optional<GuideConflict> familyConflict(const SongGuideProfile& profile, const QString& setFamily, const GuidePack::Pack* pack)
{
    const QString s = trimSpacesTabs(setFamily);
    const QString& f = profile.family;
    // An audio guide says its own recording.
    if (s.isEmpty() || f.isEmpty() || f.compare(s, Qt::CaseInsensitive) == 0
        || (profile.kind != GuideLaneKind::drumRack && profile.kind != GuideLaneKind::ableSetCues))
        return std::nullopt;
    QStringList silent;
    if (pack) {
        QSet<QString> met;
        for (const QString& cue : profile.cueNames) {
            // The name is first resolved in the song's own family, because the set's family may
            // call the cue something else; the canonical name then serves for the lookup there.
            // Spellings that resolve to one canonical name are looked up and listed once.
            const QString canonical = pack->canonicalCueName(cue, f);
            if (met.contains(canonical))
                continue;
            met.insert(canonical);
            if (!pack->sampleURL(canonical, s))
                silent << canonical;
        }
        // Comparing NFC forms keeps the order independent of how accents are encoded; names equal
        // in that form stay in the order in which the song lists them.
        std::stable_sort(silent.begin(), silent.end(), [](const QString& a, const QString& b) { return unicodeScalarLess(nfc(a), nfc(b)); });
    }
    // Starts as a warning with an empty detail. One of the three branches below fills in the text,
    // and only the one without silent cues lowers the severity.
    GuideConflict conflict { GuideConflict::Kind::family, GuideConflict::Severity::warning,
        QStringLiteral("Guide in ") + f + QStringLiteral(", set speaks ") + s, QString(), silent };
    const QString opening = QStringLiteral("Built with ") + f + QStringLiteral("; the set speaks ") + s + QStringLiteral(". ");
    if (!pack) {
        conflict.detail = opening + QStringLiteral("The guide pack could not be read, so which cues have a recording in ") + s
            + QStringLiteral(" is unknown.");
    } else if (!silent.isEmpty()) {
        conflict.detail = opening + QString::number(silent.size()) + QStringLiteral(" of ") + QString::number(profile.cueNames.size())
            + QStringLiteral(" cues have no recording in ") + s + QStringLiteral(" and will not play: ")
            + silent.join(QStringLiteral(", ")) + QStringLiteral(". The song on disk is not changed.");
    } else {
        // Reached only with a readable pack. A song without cue names also ends here, since
        // nothing was found silent.
        conflict.severity = GuideConflict::Severity::info;
        conflict.detail = opening + QStringLiteral("Every cue this song says has a recording in ") + s
            + QStringLiteral(", so the set will say all of them in ") + s + QStringLiteral(". The song on disk is not changed.");
    }
    return conflict;
}

} // namespace

QString GuideConflict::id() const
{
    return rawValue(kind);
}

QString GuideConflict::rawValue(Kind kind)
{
    return kind == Kind::family ? QStringLiteral("family") : QStringLiteral("mixed");
}

// Goes through rawValue, so the texts are spelled in one place. A new kind has to be added to this
// loop and to rawValue, which gives "mixed" for everything but family. Matching is exact, and an
// unknown text gives no value.
std::optional<GuideConflict::Kind> GuideConflict::kindFromRawValue(const QString& raw)
{
    for (Kind kind : { Kind::family, Kind::mixed })
        if (rawValue(kind) == raw)
            return kind;
    return std::nullopt;
}

namespace SetGuideConflicts {

std::vector<GuideConflict> check(const SongGuideProfile& profile, const QString& setFamily, const GuidePack::Pack* pack)
{
    std::vector<GuideConflict> conflicts;
    if (std::optional<GuideConflict> mixed = mixedConflict(profile))
        conflicts.push_back(std::move(*mixed));
    if (std::optional<GuideConflict> family = familyConflict(profile, setFamily, pack))
        conflicts.push_back(std::move(*family));
    return conflicts;
}

} // namespace SetGuideConflicts
