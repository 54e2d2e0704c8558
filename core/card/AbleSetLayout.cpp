/*
 * Works out how sections are laid out and which AbleSet flags make them play in a requested order.
 * `physicalLayout` decides what is built, and `sectionFlags` then matches the request against that
 * layout and skips the rest. `jumpPlan` goes another way: it leaves the song's own sections in
 * place and reaches the order through loops, skips and jumps, while `playedOrder` turns such flags
 * back into an order. `whyNotPlayable` puts a refusal by `jumpPlan` into words. An empty section
 * list stands for the song's map order throughout these plans.
 */
#include "card/AbleSetLayout.h"

#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

using TemplateSongBuilder::ArrangedSection;

namespace AbleSetArrangement {

namespace {

bool isClickLoop(const ArrangedSection& s) { return s.clickLoopBars > 0; }

ArrangedSection defaultSection(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

Sections defaultSections(int64_t count)
{
    Sections out;
    for (int64_t i = 0; i < count; ++i)
        out.push_back(defaultSection(i));
    return out;
}

// Section b plays straight on from map section a (no overflow at the int64 edge).
bool isNextMapIndex(int64_t a, int64_t b)
{
    return a != std::numeric_limits<int64_t>::max() && a + 1 == b;
}

// Names that become equal once both go through `nfc` also count as the same.
bool sameNameIgnoringCase(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0
        || tressom::nfc(a).compare(tressom::nfc(b), Qt::CaseInsensitive) == 0;
}

int64_t occurrences(const QString& name, const QStringList& names)
{
    int64_t count = 0;
    for (const QString& other : names)
        if (sameNameIgnoringCase(other, name))
            ++count;
    return count;
}

bool inNames(int64_t index, const QStringList& names)
{
    return index >= 0 && index < int64_t(names.size());
}

// 0: none, 1: one bar, 2: two bars.
int countInKind(const ArrangedSection& s)
{
    if (!s.clickLoopCountIn)
        return 0;
    // Values below 2, 0 included, count as one bar, so `sameSection` sees no difference between 0
    // and 1.
    return s.clickLoopCountInBars < 2 ? 1 : 2;
}

using Fades = std::optional<std::pair<double, double>>;

// A crossfade counts only at a seam and with at least one length above 0; switched on with two
// zero lengths, it equals none.
Fades fades(const ArrangedSection& s, bool atSeam)
{
    if (atSeam && s.crossfade && (s.crossfadeBefore > 0 || s.crossfadeAfter > 0))
        return std::make_pair(s.crossfadeBefore, s.crossfadeAfter);
    return std::nullopt;
}

bool sameFades(const Fades& a, const Fades& b)
{
    if (!a || !b)
        return !a && !b;
    return std::abs(a->first - b->first) <= 1e-9 && std::abs(a->second - b->second) <= 1e-9;
}

// One stretch of equal map indices: the total of its plays, and whether one of its sections loops
// until released.
struct Run {
    int64_t mapIndex = 0;
    int64_t plays = 0;
    bool open = false;
};

// Consecutive sections with the same map index play as one run.
std::vector<Run> runsOf(const Sections& sections)
{
    std::vector<Run> runs;
    for (const ArrangedSection& s : sections) {
        if (runs.empty() || runs.back().mapIndex != s.mapIndex)
            runs.push_back(Run { s.mapIndex, 0, false });
        Run& run = runs.back();
        const int64_t plays = std::max<int64_t>(1, s.loopCount);
        // The total stops at the largest `int64_t` instead of overflowing. Loop counts 0 and 3 in
        // a row on one map index add up to 4 plays.
        run.plays = plays > std::numeric_limits<int64_t>::max() - run.plays ? std::numeric_limits<int64_t>::max() : run.plays + plays;
        if (s.loopCount == 1)
            run.open = true;
    }
    return runs;
}

// The first map index after `index`, in map order, that some run plays.
std::optional<int64_t> nextPlayedIndex(int64_t index, const std::set<int64_t>& played)
{
    // Strictly after `index`: with 0, 2 and 5 played, 2 is followed by 5.
    const auto it = played.upper_bound(index);
    if (it == played.end())
        return std::nullopt;
    return *it;
}

// A click loop is no map section, whatever map index it carries (a card edited by hand may
// give one a valid index): flags can only replay sections the song has.
bool isUntouchedMapSection(const ArrangedSection& s, const QStringList& names)
{
    return !isClickLoop(s) && inNames(s.mapIndex, names) && s.trimStartBars == 0 && s.trimEndBars == 0
        && s.renameTo.isEmpty() && !s.countIn;
}

} // namespace

// Raises a click loop's count below 2 to 1, which means looping until released; higher counts
// stay.
Sections clickLoopsAtLeastOnce(const Sections& sections)
{
    Sections out = sections;
    for (ArrangedSection& s : out)
        if (isClickLoop(s) && s.loopCount < 2)
            s.loopCount = 1;
    return out;
}

Sections loopsOnlyOnClickLoops(const Sections& sections)
{
    Sections out = sections;
    for (ArrangedSection& s : out)
        if (!isClickLoop(s))
            s.loopCount = 0;
    return clickLoopsAtLeastOnce(out);
}

// Three cases: with the add-on off no section loops, through AbleSet the loop counts are kept,
// otherwise only click loops keep theirs. The returned flag is true in the AbleSet case alone, and
// `physicalLayout` uses it to decide whether dropped sections are built.
LoopFlags loopFlagSections(const Sections& sections, bool viaAbleSet, bool addOnOn)
{
    if (!addOnOn) {
        Sections out = sections;
        for (ArrangedSection& s : out)
            s.loopCount = 0;
        return { out, false };
    }
    if (viaAbleSet)
        return { clickLoopsAtLeastOnce(sections), true };
    return { loopsOnlyOnClickLoops(sections), false };
}

// Lists the sections to build, in order. With `includeDropped`, map sections missing from the
// request are added and marked as skipped, so they exist in the song without being played.
Layout physicalSections(const Sections& sections, int64_t mapCount, bool includeDropped)
{
    const Sections base = sections.empty() ? defaultSections(mapCount) : sections;
    Layout layout;
    layout.reserve(base.size());
    for (const ArrangedSection& s : base)
        layout.push_back(PhysicalSection { s, false });
    if (!includeDropped)
        return layout;

    std::set<int64_t> used;
    // A click loop may carry a map index without playing that section, so it must not mark it as
    // used.
    for (const ArrangedSection& s : base)
        if (!isClickLoop(s))
            used.insert(s.mapIndex);
    // Going upwards lets a section inserted earlier act as the neighbour of the next one. For a
    // four-section map and the request 2, 0, section 1 goes after 0 and section 3 after 2, which
    // gives 2, 3, 0, 1. With no earlier section present the insert is at the front.
    for (int64_t i = 0; i < mapCount; ++i) {
        if (used.count(i))
            continue;
        // After the first entry of the nearest earlier map section present, dropped ones included.
        size_t insertAt = 0;
        for (int64_t lower = i - 1; lower >= 0; --lower) {
            const auto found = std::find_if(layout.begin(), layout.end(), [&](const PhysicalSection& p) {
                return !isClickLoop(p.instance) && p.instance.mapIndex == lower;
            });
            if (found != layout.end()) {
                insertAt = size_t(found - layout.begin()) + 1;
                break;
            }
        }
        layout.insert(layout.begin() + qsizetype(insertAt), PhysicalSection { defaultSection(i), true });
    }
    return layout;
}

Layout physicalLayout(const Sections& sections, bool viaAbleSet, bool addOnOn, int64_t mapCount)
{
    const LoopFlags flagged = loopFlagSections(sections, viaAbleSet, addOnOn);
    return physicalSections(flagged.sections, mapCount, flagged.viaAbleSet);
}

// Compares what gets built. Loop counts are left out because flags can carry them, and crossfades
// because `needsBuiltFades` compares them separately. A new field that changes the built section
// has to be added here.
bool sameSection(const ArrangedSection& a, const ArrangedSection& b)
{
    return a.mapIndex == b.mapIndex && a.trimStartBars == b.trimStartBars && a.trimEndBars == b.trimEndBars
        && a.countIn == b.countIn && a.renameTo == b.renameTo && a.clickLoopBars == b.clickLoopBars
        && a.clickLoopBPM == b.clickLoopBPM && a.clickLoopNumerator == b.clickLoopNumerator
        && a.clickLoopDenominator == b.clickLoopDenominator && a.clickLoopName == b.clickLoopName
        && countInKind(a) == countInKind(b);
}

// Finds the request as a subsequence of the layout, taking the earliest fit each time and never
// stepping back. In the layout 0, 1, 2 the request 0, 2 gives positions 0 and 2. The request 2, 0
// stops after position 2 with `complete` still false, and the positions found so far are returned.
PhysicalMatch matchPhysicalOrder(const Layout& layout, const Sections& requested)
{
    PhysicalMatch match;
    size_t cursor = 0;
    for (const ArrangedSection& want : requested) {
        while (cursor < layout.size() && !sameSection(layout[cursor].instance, want))
            ++cursor;
        if (cursor >= layout.size())
            return match;
        match.positions.push_back(int64_t(cursor));
        ++cursor;
    }
    match.complete = true;
    return match;
}

// Starts with every section skipped and then clears the skip on the matched ones. No jumps are
// set, since a complete match already follows the layout's order. Gives nothing when the request
// does not fit.
std::optional<std::vector<SectionFlags>> sectionFlags(const Layout& layout, const Sections& requested)
{
    if (layout.empty())
        return std::nullopt;
    const PhysicalMatch match = matchPhysicalOrder(layout, requested);
    if (!match.complete)
        return std::nullopt;
    std::vector<SectionFlags> flags;
    flags.reserve(layout.size());
    for (const PhysicalSection& p : layout)
        flags.push_back(SectionFlags { std::max<int64_t>(0, p.instance.loopCount), true, std::nullopt });
    for (size_t k = 0; k < match.positions.size(); ++k) {
        const ArrangedSection& want = requested[k];
        int64_t loops = std::max<int64_t>(0, want.loopCount);
        // The same rule as in `clickLoopsAtLeastOnce`: a requested click loop never gets a count
        // below 1.
        if (isClickLoop(want))
            loops = want.loopCount < 2 ? 1 : want.loopCount;
        flags[size_t(match.positions[k])] = SectionFlags { loops, false, std::nullopt };
    }
    return flags;
}

// True when the fades built into the layout differ from those the request would have at the seams
// it plays. Skipping a section creates a seam in playback that may not have been built as one.
// After an incomplete match only the matched positions are compared.
bool needsBuiltFades(const Layout& layout, const Sections& requested)
{
    const PhysicalMatch match = matchPhysicalOrder(layout, requested);
    int64_t previous = -1;
    for (size_t k = 0; k < match.positions.size(); ++k) {
        const int64_t p = match.positions[k];
        const ArrangedSection& have = layout[size_t(p)].instance;
        const ArrangedSection& want = requested[k];
        // For click loops the crossfade switch is compared too, and both sides are treated as
        // standing at a seam.
        if (isClickLoop(have)) {
            if (have.crossfade != want.crossfade || !sameFades(fades(have, true), fades(want, true)))
                return true;
        } else {
            bool breakBefore = false;
            bool builtSeam = false;
            if (p > 0) {
                const PhysicalSection& before = layout[size_t(p - 1)];
                // A break exists between two built neighbours when the map order jumps or when
                // either side is trimmed where they meet.
                breakBefore = !before.skipped && !isClickLoop(before.instance)
                    && (!isNextMapIndex(before.instance.mapIndex, have.mapIndex) || before.instance.trimEndBars != 0
                        || have.trimStartBars != 0);
                builtSeam = before.skipped || breakBefore;
            }
            // With position 1 left out, position 2 follows position 0, and 2 > 0 + 1 makes it a
            // seam. `previous` starts at -1, so a request that begins at position 0 has no seam
            // there.
            const bool playsSeam = p > previous + 1 || breakBefore;
            if (!sameFades(fades(have, builtSeam), fades(want, playsSeam)))
                return true;
        }
        previous = p;
    }
    return false;
}

// Pairs each played section with the name it goes on to: its own jump, or else the next section
// that is not skipped. In A, B, C with B skipped, A gets C, and C gets no entry because nothing
// follows it.
std::vector<std::pair<int64_t, QString>> jumpTargets(const std::vector<SectionFlags>& flags, const QStringList& names)
{
    const size_t n = std::min(flags.size(), size_t(names.size()));
    std::vector<std::pair<int64_t, QString>> targets;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i].skip)
            continue;
        if (flags[i].jump) {
            targets.emplace_back(int64_t(i), *flags[i].jump);
            continue;
        }
        for (size_t j = i + 1; j < n; ++j) {
            if (!flags[j].skip) {
                targets.emplace_back(int64_t(i), names[qsizetype(j)]);
                break;
            }
        }
    }
    return targets;
}

// Expresses the order as flags on the song's unchanged sections, or gives nothing when that cannot
// be done. Sections have to be whole and unrenamed, and the order has to start on the first one.
std::optional<std::vector<SectionFlags>> jumpPlan(const Sections& sections, const QStringList& names)
{
    if (names.isEmpty())
        return std::nullopt;
    const Sections order = sections.empty() ? defaultSections(names.size()) : sections;
    for (const ArrangedSection& s : order)
        if (!isUntouchedMapSection(s, names))
            return std::nullopt;

    const std::vector<Run> runs = runsOf(order);
    std::set<int64_t> played;
    // A section holds one set of flags and so one way onward. Repeats in a row were already joined
    // by `runsOf`, so a second run of the same index means two different places.
    for (const Run& run : runs)
        if (!played.insert(run.mapIndex).second)
            return std::nullopt; // one section in two places
    if (runs.front().mapIndex != 0)
        return std::nullopt;

    std::vector<SectionFlags> flags(size_t(names.size()));
    for (const Run& run : runs) {
        SectionFlags& f = flags[size_t(run.mapIndex)];
        // An open loop wins over the total: it lasts until released, however many plays were added
        // up.
        if (run.open)
            f.loopCount = 1;
        else if (run.plays >= 2)
            f.loopCount = run.plays;
    }
    for (size_t i = 0; i < flags.size(); ++i)
        if (!played.count(int64_t(i)))
            flags[i].skip = true;

    for (size_t r = 0; r < runs.size(); ++r) {
        const int64_t index = runs[r].mapIndex;
        const std::optional<int64_t> following = nextPlayedIndex(index, played);
        if (r + 1 < runs.size()) {
            const int64_t next = runs[r + 1].mapIndex;
            // Playback passes over skipped sections by itself, so a jump is written only where the
            // next run is not the next played section in map order. With A, B, C, D and the order
            // 0, 2, 1, A jumps to C, C jumps to B, and B ends the song.
            if (following && *following == next)
                continue;
            // A jump finds its target by name, so a name used twice could lead to the wrong
            // section.
            if (!nameIsUnique(next, names))
                return std::nullopt;
            flags[size_t(index)].jump = names[qsizetype(next)];
        } else if (following) {
            // Without it playback would run on into a later section that has already been played.
            flags[size_t(index)].jump = QStringLiteral("SONG END");
        }
    }
    return flags;
}

// Follows the flags the way playback does, from the first section, which is taken even when it is
// marked as skipped. A jump to a missing name ends the walk, like `SONG END`.
Sections playedOrder(const std::vector<SectionFlags>& flags, const QStringList& names)
{
    const size_t n = std::min(flags.size(), size_t(names.size()));
    Sections result;
    if (n == 0)
        return result;
    std::vector<bool> visited(n, false);
    size_t current = 0;
    // Stops at a section already visited, so jumps that form a circle end and no section is listed
    // twice.
    while (!visited[current]) {
        visited[current] = true;
        ArrangedSection s = defaultSection(int64_t(current));
        s.loopCount = flags[current].loopCount;
        result.push_back(s);
        if (flags[current].jump) {
            const QString& jump = *flags[current].jump;
            if (sameNameIgnoringCase(jump, QStringLiteral("SONG END")))
                break;
            qsizetype target = -1;
            // With equal names the first one is the target.
            for (qsizetype k = 0; k < names.size(); ++k) {
                if (sameNameIgnoringCase(names[k], jump)) {
                    target = k;
                    break;
                }
            }
            if (target < 0 || size_t(target) >= n)
                break;
            current = size_t(target);
        } else {
            size_t next = current + 1;
            while (next < n && flags[next].skip)
                ++next;
            if (next >= n)
                break;
            current = next;
        }
    }
    // The plain map order without loops is returned as an empty list, the form `jumpPlan` and
    // `physicalSections` read as the unchanged song.
    if (result.size() == n) {
        bool unchanged = true;
        for (size_t k = 0; k < n && unchanged; ++k)
            unchanged = result[k].mapIndex == int64_t(k) && result[k].loopCount == 0;
        if (unchanged)
            return {};
    }
    return result;
}

// Keeps each built section with its trims and names, and takes the loop count from the flags. It
// goes straight through the layout and does not follow jumps, unlike `playedOrder`.
Sections playedSections(const Layout& layout, const std::vector<SectionFlags>& flags)
{
    const size_t n = std::min(layout.size(), flags.size());
    Sections out;
    for (size_t i = 0; i < n; ++i) {
        if (flags[i].skip)
            continue;
        ArrangedSection s = layout[i].instance;
        s.loopCount = flags[i].loopCount;
        out.push_back(s);
    }
    return out;
}

bool nameIsUnique(int64_t mapIndex, const QStringList& names)
{
    return inNames(mapIndex, names) && occurrences(names[qsizetype(mapIndex)], names) == 1;
}

// A repeated name is told apart by its place: in Verse, Chorus, Verse, index 2 becomes `the 2nd
// Verse`. An index outside the list gives a neutral wording.
QString sectionLabel(int64_t mapIndex, const QStringList& names)
{
    if (!inNames(mapIndex, names))
        return QStringLiteral("a section");
    const QString& name = names[qsizetype(mapIndex)];
    if (occurrences(name, names) <= 1)
        return name;
    int64_t place = 0;
    // Counts up to and including the section itself, so the first one gets 1.
    for (qsizetype k = 0; k <= qsizetype(mapIndex); ++k)
        if (sameNameIgnoringCase(names[k], name))
            ++place;
    QString ordinal;
    switch (place) {
    case 1: ordinal = QStringLiteral("1st"); break;
    case 2: ordinal = QStringLiteral("2nd"); break;
    case 3: ordinal = QStringLiteral("3rd"); break;
    default: ordinal = QString::number(place) + QStringLiteral("th"); break;
    }
    return QStringLiteral("the ") + ordinal + QLatin1Char(' ') + name;
}

// Gives nothing when `jumpPlan` succeeds. Otherwise it repeats the plan's conditions and returns a
// sentence for the first one that fails, so a condition changed in `jumpPlan` has to be changed
// here as well.
std::optional<QString> whyNotPlayable(const Sections& sections, const QStringList& names)
{
    if (names.isEmpty())
        return QStringLiteral("the song has no sections to flag.");
    if (jumpPlan(sections, names))
        return std::nullopt;

    const Sections order = sections.empty() ? defaultSections(names.size()) : sections;
    for (const ArrangedSection& s : order) {
        if (!inNames(s.mapIndex, names))
            return QStringLiteral("it refers to a section the song doesn't have.");
        const QString label = sectionLabel(s.mapIndex, names);
        if (s.trimStartBars != 0 || s.trimEndBars != 0)
            return label + QStringLiteral(" is trimmed. AbleSet can only loop, skip or jump whole sections.");
        if (!s.renameTo.isEmpty())
            return label + QStringLiteral(" is renamed. AbleSet plays a section under its own name.");
        if (s.countIn)
            return label + QStringLiteral(" has its own count-in, and a count-in has to be built.");
    }

    const std::vector<Run> runs = runsOf(order);
    // `order` cannot be empty here, because an empty list was replaced by the defaults for at
    // least one name. That makes `front()` valid.
    if (runs.front().mapIndex != 0)
        return QStringLiteral("it no longer starts on ") + sectionLabel(0, names)
            + QStringLiteral(", and AbleSet always starts a song at the top.");
    std::set<int64_t> played;
    for (const Run& run : runs) {
        if (!played.insert(run.mapIndex).second)
            return sectionLabel(run.mapIndex, names)
                + QStringLiteral(" is used in two places with a different section after each. AbleSet can send a section on to only one place.");
    }
    for (size_t r = 0; r + 1 < runs.size(); ++r) {
        const int64_t next = runs[r + 1].mapIndex;
        const std::optional<int64_t> following = nextPlayedIndex(runs[r].mapIndex, played);
        // An ambiguous name matters only where a jump is needed; a section reached in map order
        // may share its name with others.
        if ((!following || *following != next) && occurrences(names[qsizetype(next)], names) > 1)
            return QStringLiteral("it needs a jump to ") + sectionLabel(next, names)
                + QStringLiteral(", and AbleSet finds a jump by name, so it can't tell this song's ")
                + names[qsizetype(next)] + QStringLiteral(" sections apart.");
    }
    // Reached by what the checks above do not name, such as a click loop that carries a valid map
    // index.
    return QStringLiteral("AbleSet's loops, skips and jumps can't play that order.");
}

} // namespace AbleSetArrangement
