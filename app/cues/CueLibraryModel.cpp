/*
 * Works out, for one family of recordings, which recording each cue plays, and sorts the results
 * into the groups and texts a view shows. loadFamily drives it: it reads the sample tree, reduces
 * the recordings to one per name, gathers the lookups in a Context and passes every cue through
 * matchRow. There a stored answer comes before an automatic match, and a suggestion is sought only
 * when both fail. The filters and counters after it work on the finished rows alone and copy what
 * they return. Apart from word tables built once on first use, no state is kept between calls.
 */
#include "cues/CueLibraryModel.h"

#include "document/CueNameSets.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideSampleLibrary.h"

#include <QCollator>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace GuideSectionNames {

// The order matters beyond display: sectionCues walks this list, so moving a name here moves its
// cues too. The list is a local static, whose first construction C++ guards against concurrent
// calls.
const QStringList& all()
{
    static const QStringList names { QStringLiteral("Intro"), QStringLiteral("Verse"), QStringLiteral("Pre-Chorus"),
        QStringLiteral("Chorus"), QStringLiteral("Post-Chorus"), QStringLiteral("Bridge"), QStringLiteral("Refrain"),
        QStringLiteral("Break"), QStringLiteral("Breakdown"), QStringLiteral("Turnaround"), QStringLiteral("Interlude"),
        QStringLiteral("Instrumental"), QStringLiteral("Tag"), QStringLiteral("Vamp"), QStringLiteral("Outro"),
        QStringLiteral("Ending") };
    return names;
}

} // namespace GuideSectionNames

namespace GuideCueVocabulary {

// Removes the dropped names from its own copy, so the table in TemplateSongBuilder keeps them.
const QSet<QString>& known()
{
    static const QSet<QString> names = [] {
        QSet<QString> set = TemplateSongBuilder::knownCueNames();
        // Old recordings spell it so and count-ins are no spoken cues: neither is listed.
        for (const char* drop : { "EXHORTAION", "COUNTIN 4/4", "COUNTIN 6/8" })
            set.remove(QString::fromLatin1(drop));
        return set;
    }();
    return names;
}

// Tries each section name bare and then with 1 to 8, and lists only what is known. "Verse" yields
// VERSE, then VERSE 1 and so on as far as they exist. A known name with a higher number would not
// be found here and would land in performanceCues, which takes the remainder.
const QStringList& sectionCues()
{
    static const QStringList cues = [] {
        QStringList list;
        for (const QString& name : GuideSectionNames::all()) {
            const QString upper = name.toUpper();
            if (known().contains(upper))
                list << upper;
            for (int n = 1; n <= 8; ++n)
                if (const QString numbered = upper + QLatin1Char(' ') + QString::number(n); known().contains(numbered))
                    list << numbered;
        }
        // Added by hand because the loop only forms names that begin with a section name.
        if (known().contains(QStringLiteral("BIG ENDING")))
            list << QStringLiteral("BIG ENDING");
        return list;
    }();
    return cues;
}

// Listed in counting order, which sorting by letters would destroy: FIVE would come first.
const QStringList& countCues()
{
    static const QStringList cues = [] {
        QStringList list;
        for (const char* word : { "ONE", "TWO", "THREE", "FOUR", "FIVE", "SIX", "SEVEN" })
            if (known().contains(QString::fromLatin1(word)))
                list << QString::fromLatin1(word);
        return list;
    }();
    return cues;
}

// Defined as what the other two groups leave over, so a new known name shows up here without
// further work and no cue is listed twice.
const QStringList& performanceCues()
{
    static const QStringList cues = [] {
        QStringList list;
        for (const QString& name : known())
            if (!sectionCues().contains(name) && !countCues().contains(name))
                list << name;
        // A QSet iterates in no fixed order, so without sorting the list could differ from run to
        // run.
        std::sort(list.begin(), list.end(), tressom::unicodeScalarLess);
        return list;
    }();
    return cues;
}

} // namespace GuideCueVocabulary

namespace {

// Cuts at the last dot only: "VERSE 1.2.wav" gives "VERSE 1.2".
QString fileBaseName(const QString& url) { return QFileInfo(url).completeBaseName(); }

// The recording's name for a file the pack found, else the file's own base name.
QString nameFor(const QString& url, const QHash<QString, QString>& nameByUrl)
{
    const auto it = nameByUrl.constFind(url);
    return it != nameByUrl.constEnd() ? *it : fileBaseName(url);
}

} // namespace

// Serves to tell whether two names are the same word, not to look recordings up. "Pre-Chorus" and
// "PRE CHORUS" both become PRECHORUS, while digits stay, so VERSE 1 and VERSE 2 remain different.
QString CueLibraryModel::comparisonForm(const QString& name)
{
    const QString decomposed = name.normalized(QString::NormalizationForm_D);
    QString folded;
    folded.reserve(decomposed.size());
    for (QChar c : decomposed) {
        // Decomposition has split an accented letter into its base and a mark, so skipping the
        // mark leaves the plain letter: "é" becomes "e".
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        if (c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char('/') || c == QLatin1Char(' '))
            continue;
        folded.append(c);
    }
    return folded.normalized(QString::NormalizationForm_C).toUpper();
}

QString CueLibraryModel::familyLabel(const QString& family)
{
    if (family.isEmpty())
        return QStringLiteral("\u2014");
    // replace changes the string in place, hence the copy. "A/B" becomes "A ▸ B".
    QString label = family;
    return label.replace(QLatin1Char('/'), QStringLiteral(" \u25B8 "));
}

// stockNames must hold upper-cased names and be complete before the first call, otherwise an own
// recording that hides a stock one is not marked as such.
CueLibraryModel::Recording CueLibraryModel::makeRecording(const GuidePack::CueSample& sample, const QSet<QString>& stockNames)
{
    Recording r;
    r.name = sample.name;
    r.url = sample.url;
    r.mine = isOwnPath(sample.url);
    r.overridesStock = r.mine && stockNames.contains(sample.name.toUpper());
    return r;
}

// Strips a trailing number and asks the pack for what remains: "BRIDGE 7" leads to the recording
// for BRIDGE. The number must follow white space, so "BRIDGE7" gets no suggestion, nor does a key
// without a number or a tree without a pack.
std::optional<QString> CueLibraryModel::suggestion(const QString& key, const GuidePack::Pack* pack, const QString& family,
    const QHash<QString, QString>& nameByUrl)
{
    static const QRegularExpression trailingNumber(QStringLiteral("\\s+\\d+$"));
    const QRegularExpressionMatch match = trailingNumber.match(key);
    if (!match.hasMatch() || !pack)
        return std::nullopt;
    const QString base = tressom::trimSpacesTabs(key.left(match.capturedStart()));
    // A key made of nothing but a blank and a number leaves no name to look up.
    if (base.isEmpty())
        return std::nullopt;
    if (const std::optional<QString> url = pack->sampleURL(base, family))
        return nameFor(*url, nameByUrl);
    return std::nullopt;
}

// Takes the first rule that applies and returns at once, so a row has either a recording or, at
// best, a suggestion. plays and url are set together, which the filters and the list of other
// recordings rely on.
CueLibraryModel::MatchRow CueLibraryModel::matchRow(const QString& cue, const QString& key, const Context& context)
{
    MatchRow row;
    row.cue = cue;
    row.key = key;
    if (const auto answer = context.answers.constFind(key.toUpper()); answer != context.answers.constEnd()) {
        // An answer counts only while the family has a recording of that name. If the recording is
        // gone, the row falls through to the automatic match and is not marked as explicit.
        if (const auto url = context.urlByName.constFind(answer->toUpper()); url != context.urlByName.constEnd()) {
            row.plays = *answer;
            row.url = *url;
            row.isExplicit = true;
            return row;
        }
    }
    if (context.pack) {
        if (const std::optional<QString> url = context.pack->sampleURL(key, context.family)) {
            row.url = *url;
            row.plays = nameFor(*url, context.nameByUrl);
            return row;
        }
    }
    // Reached only when nothing plays. The suggestion is kept out of plays, so the cue still
    // counts as missing until the user accepts it.
    row.suggestion = suggestion(key, context.pack, context.family, context.nameByUrl);
    return row;
}

// The steps build on each other: recordings first, then the name lookups and answers, then the
// rows that need them, and last the recordings no listed cue uses. An empty family or a root that
// is no folder gives an empty result, without even the cue rows.
CueLibraryModel::Loaded CueLibraryModel::loadFamily(const QString& family, const QString& root, const QString& compareFamily)
{
    Loaded loaded;
    if (family.isEmpty() || !QFileInfo(root).isDir())
        return loaded;
    // A tree without a single recording has no pack: every cue is then unrecorded.
    const std::optional<GuidePack::Pack> pack = GuidePack::init(root);
    Context context;
    // Points into the local pack, so the context must not outlive this call.
    context.pack = pack ? &*pack : nullptr;
    context.family = family;

    const std::vector<GuidePack::CueSample> list = pack ? pack->cueList(family) : std::vector<GuidePack::CueSample>();
    // Gathered in a pass of its own, because an own recording may come before the stock one it
    // hides.
    QSet<QString> stockNames;
    for (const GuidePack::CueSample& s : list)
        if (!isOwnPath(s.url))
            stockNames.insert(s.name.toUpper());
    // One per upper-cased name: own beats stock, and of one kind the later wins.
    QHash<QString, size_t> slot;
    // slot holds positions in this vector rather than pointers, which would break as it grows.
    std::vector<GuidePack::CueSample> kept;
    for (const GuidePack::CueSample& s : list) {
        const QString upper = s.name.toUpper();
        const auto it = slot.constFind(upper);
        if (it == slot.constEnd()) {
            slot.insert(upper, kept.size());
            kept.push_back(s);
        } else if (isOwnPath(s.url) || !isOwnPath(kept[*it].url)) {
            // Overwrites in place, so the number of entries stays the same. Own after stock
            // replaces it, stock after own is skipped, and of two stock files the second stays.
            kept[*it] = s;
        }
    }
    for (const GuidePack::CueSample& s : kept)
        loaded.recordings.push_back(makeRecording(s, stockNames));
    const QCollator collator = tressom::localizedCollator();
    std::stable_sort(loaded.recordings.begin(), loaded.recordings.end(),
        [&](const Recording& a, const Recording& b) { return collator.compare(a.name, b.name) < 0; });
    // Runs over the sorted list, so if one file were listed under two names, the first in sorted
    // order would name it.
    for (const Recording& r : loaded.recordings) {
        if (!context.nameByUrl.contains(r.url))
            context.nameByUrl.insert(r.url, r.name);
        if (!context.urlByName.contains(r.name.toUpper()))
            context.urlByName.insert(r.name.toUpper(), r.url);
    }

    const QHash<QString, QString> stored = GuidePack::aliases(family, GuidePack::userLibraryURL());
    // Keys are trimmed and upper-cased to fit the lookup in matchRow. The values keep their stored
    // spelling, which is what a row shows as plays.
    for (auto it = stored.constBegin(); it != stored.constEnd(); ++it)
        context.answers.insert(it.key().trimmed().toUpper(), it.value());

    // Comparing needs the pack to list the other family's cues, so without one the rows stay
    // empty.
    if (!compareFamily.isEmpty() && pack) {
        QStringList names;
        QSet<QString> seen;
        // Names that differ only in case become one row: "Verse 1" and "VERSE 1" give a single
        // VERSE 1.
        for (const GuidePack::CueSample& s : pack->cueList(compareFamily))
            if (const QString upper = s.name.toUpper(); !seen.contains(upper)) {
                seen.insert(upper);
                names << upper;
            }
        std::sort(names.begin(), names.end(), tressom::unicodeScalarLess);
        for (const QString& name : names) {
            // The row shows the other family's name but is looked up and answered under the
            // canonical one. Both the answers and the recordings searched are those of the family
            // shown.
            MatchRow row = matchRow(name, pack->canonicalCueName(name, compareFamily), context);
            // This has to stay the same test as in sameWordRows, because the compare tab adds this
            // count to its label and lists those rows.
            if (row.plays && !row.isExplicit && sameWord(row.cue, *row.plays))
                ++loaded.identicalCount;
            loaded.rows.push_back(std::move(row));
        }
    }

    // The vocabulary's names serve as both cue and key here, unlike in the comparison.
    for (const QString& cue : GuideCueVocabulary::sectionCues())
        loaded.sectionRows.push_back(matchRow(cue, cue, context));
    for (const QString& cue : GuideCueVocabulary::performanceCues())
        loaded.performanceRows.push_back(matchRow(cue, cue, context));
    for (const QString& cue : GuideCueVocabulary::countCues())
        loaded.countRows.push_back(matchRow(cue, cue, context));

    // Only recordings that play for a listed cue are collected. One that is merely suggested, or
    // that plays for the compared family alone, still ends up among the others.
    QSet<QString> played;
    for (const auto* group : { &loaded.sectionRows, &loaded.performanceRows, &loaded.countRows })
        for (const MatchRow& row : *group)
            if (row.url)
                played.insert(*row.url);
    for (const Recording& r : loaded.recordings)
        if (!played.contains(r.url))
            loaded.otherRecordings.push_back(r);
    return loaded;
}

// Returns copies in the order sections, performance, counts, and leaves out the comparison rows.
std::vector<CueLibraryModel::MatchRow> CueLibraryModel::allCueRows(const Loaded& loaded)
{
    std::vector<MatchRow> all = loaded.sectionRows;
    all.insert(all.end(), loaded.performanceRows.begin(), loaded.performanceRows.end());
    all.insert(all.end(), loaded.countRows.begin(), loaded.countRows.end());
    return all;
}

namespace {

// Copies the rows that pass and keeps their order, so each derived group is sorted like its
// source.
template<typename Keep>
std::vector<CueLibraryModel::MatchRow> keep(const std::vector<CueLibraryModel::MatchRow>& rows, Keep test)
{
    std::vector<CueLibraryModel::MatchRow> out;
    std::copy_if(rows.begin(), rows.end(), std::back_inserter(out), test);
    return out;
}

} // namespace

std::vector<CueLibraryModel::MatchRow> CueLibraryModel::unplayedRows(const std::vector<MatchRow>& rows)
{
    return keep(rows, [](const MatchRow& r) { return !r.plays; });
}

// Narrower than unplayedRows: a cue with no numbered form to fall back on is left out, as there is
// nothing to accept for it.
std::vector<CueLibraryModel::MatchRow> CueLibraryModel::suggestedRows(const std::vector<MatchRow>& rows)
{
    return keep(rows, [](const MatchRow& r) { return !r.plays && r.suggestion; });
}

std::vector<CueLibraryModel::MatchRow> CueLibraryModel::explicitRows(const std::vector<MatchRow>& rows)
{
    return keep(rows, [](const MatchRow& r) { return r.isExplicit; });
}

// Together with sameWordRows this covers the automatic matches. Explicit rows are left out even if
// the words differ, as they have a group of their own.
std::vector<CueLibraryModel::MatchRow> CueLibraryModel::differentWordRows(const std::vector<MatchRow>& rows)
{
    return keep(rows, [](const MatchRow& r) { return r.plays && !r.isExplicit && !sameWord(r.cue, *r.plays); });
}

std::vector<CueLibraryModel::MatchRow> CueLibraryModel::sameWordRows(const std::vector<MatchRow>& rows)
{
    return keep(rows, [](const MatchRow& r) { return r.plays && !r.isExplicit && sameWord(r.cue, *r.plays); });
}

// The missing filter comes first, so a row that plays is dropped even if the text matches it. A
// blank search lets the rest through. A suggestion is not searched: typing its name finds the row
// only if the cue contains the text too.
bool CueLibraryModel::passes(const MatchRow& row, const QString& search, bool onlyMissing)
{
    if (onlyMissing && row.plays)
        return false;
    const QString text = search.trimmed();
    return text.isEmpty() || row.cue.contains(text, Qt::CaseInsensitive)
        || (row.plays && row.plays->contains(text, Qt::CaseInsensitive));
}

std::vector<CueLibraryModel::MatchRow> CueLibraryModel::filtered(const std::vector<MatchRow>& rows, const QString& search, bool onlyMissing)
{
    return keep(rows, [&](const MatchRow& r) { return passes(r, search, onlyMissing); });
}

QString CueLibraryModel::summaryLine(const Loaded& loaded)
{
    const std::vector<MatchRow> all = allCueRows(loaded);
    const qsizetype total = qsizetype(all.size());
    // Counts cues, while the figure below counts recordings, so the two need not agree: one
    // recording can serve several cues. With 100 cues of which 80 play something, the line says 80
    // of 100, and 20 for the voice.
    const qsizetype covered = std::count_if(all.begin(), all.end(), [](const MatchRow& r) { return r.plays.has_value(); });
    const qsizetype yours = std::count_if(loaded.recordings.begin(), loaded.recordings.end(), [](const Recording& r) { return r.mine; });
    return QStringLiteral("%1 of %2 cues have a recording \u00B7 %3 of the family's %4 recordings are yours \u00B7 %5 use AbleSet's voice")
        .arg(covered)
        .arg(total)
        .arg(yours)
        .arg(qsizetype(loaded.recordings.size()))
        .arg(total - covered);
}

// Returns nothing instead of "0 not recorded", so the caller can leave the note out. An empty
// group counts as complete.
std::optional<QString> CueLibraryModel::groupCount(const std::vector<MatchRow>& group)
{
    const qsizetype missing = std::count_if(group.begin(), group.end(), [](const MatchRow& r) { return !r.plays; });
    if (missing == 0)
        return std::nullopt;
    return QString::number(missing) + QStringLiteral(" not recorded");
}
