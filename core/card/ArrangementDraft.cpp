/*
 * Holds an editable arrangement of one song: a list of played sections that either point into the
 * song map by index or carry a click loop of their own. Loading starts from the card's arrangement
 * of the given name, or else from the whole map played once through. Edits change the section
 * list, the name and the AbleSet switch, while the map, bar map, song end and guide pads stay as
 * loaded. Bar counts, beat ranges, labels and the AbleSet layout are worked out from that state on
 * each call, so nothing needs refreshing after an edit.
 */
#include "card/ArrangementDraft.h"

#include "card/CardIO.h"
#include "card/SongCard.h"
#include "document/BarMap.h"
#include "document/LoopNames.h"
#include "document/TrackLookup.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>

using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;
using tressom::trimSpacesTabs;

namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

// Bar arithmetic on values read from cards: clamp at the int64 limits instead of wrapping.
int64_t addClamped(int64_t a, int64_t b)
{
    int64_t out = 0;
    // A sum overflows only when both operands have the same sign, so the sign of b alone tells
    // which limit was passed.
    if (__builtin_add_overflow(a, b, &out))
        return b > 0 ? kMax : kMin;
    return out;
}

int64_t subClamped(int64_t a, int64_t b)
{
    int64_t out = 0;
    // Taking away a negative b can only overflow upwards and a positive b only downwards, hence
    // the test is the reverse of the one for addition.
    if (__builtin_sub_overflow(a, b, &out))
        return b < 0 ? kMax : kMin;
    return out;
}

// The bar count alone decides the kind of a section; its map index is not consulted.
bool isClickLoopSection(const ArrangedSection& s) { return s.clickLoopBars > 0; }

// Fade lengths are beats: anything negative or not a finite number becomes 0, since one
// infinite value would make the card that keeps the arrangement unwritable.
double fadeLength(double beats)
{
    return std::isfinite(beats) && beats > 0 ? beats : 0;
}

} // namespace

ArrangementDraft::ArrangementDraft(std::vector<MapSection> map, BarMap barMap, double songEnd, QStringList guidePads,
    std::optional<Sections> sections, QString name, bool viaAbleSet)
    : m_map(std::move(map))
    , m_barMap(std::move(barMap))
    , m_songEnd(songEnd)
    , m_guidePads(std::move(guidePads))
    , m_name(std::move(name))
    , m_viaAbleSet(viaAbleSet)
{
    // Set in the body because defaultSections() reads m_map, which must be filled first. A list
    // that is given but empty stays empty; only an absent one is replaced by the whole map.
    m_sections = sections ? std::move(*sections) : defaultSections();
}

std::optional<ArrangementDraft> ArrangementDraft::load(const QString& setPath, const QString& arrangementName)
{
    // The card reader decodes key by key, so one unreadable number does not hide the song map.
    const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(setPath);
    // The empty-map test also protects the back() call below, which needs at least one section.
    if (!card || card->version < 12 || card->songMap.empty())
        return std::nullopt;

    std::vector<std::pair<double, QString>> meters;
    meters.reserve(card->mapMeter.size());
    for (const TemplateSongBuilder::MeterRec& rec : card->mapMeter)
        meters.emplace_back(rec.beat, rec.label);
    BarMap barMap = BarMap::fromMeterLabels(meters, BarMap::defaultTolerance);
    const double songEnd = card->songMap.back().endBeat;

    // The first arrangement with a matching name wins. Moving barMap inside the loop is fine
    // because that branch returns at once, so the fallback after the loop still has it intact.
    for (const TemplateSongBuilder::NamedArrangement& arrangement : card->arrangements) {
        if (tressom::canonicallyEqual(arrangement.name, arrangementName))
            return ArrangementDraft(card->songMap, std::move(barMap), songEnd, card->guidePads, arrangement.sections,
                arrangement.name, arrangement.viaAbleSet);
    }
    return ArrangementDraft(card->songMap, std::move(barMap), songEnd, card->guidePads, std::nullopt, arrangementName,
        false);
}

void ArrangementDraft::setViaAbleSet(bool on)
{
    // Switching off discards the loop counts of map sections for good: switching on again does not
    // bring them back.
    if (!on)
        m_sections = AbleSetArrangement::loopsOnlyOnClickLoops(m_sections);
    m_viaAbleSet = on;
}

ArrangementDraft::Sections ArrangementDraft::defaultSections() const
{
    Sections out;
    out.reserve(m_map.size());
    for (size_t i = 0; i < m_map.size(); ++i) {
        ArrangedSection s;
        s.mapIndex = int64_t(i);
        out.push_back(s);
    }
    return out;
}

// Reading -------------------------------------------------------------------------------------

bool ArrangementDraft::isDefault() const
{
    // With equal sizes and entry k required to point at map section k, no section can be missing,
    // repeated or out of order.
    if (m_sections.size() != m_map.size())
        return false;
    for (size_t k = 0; k < m_sections.size(); ++k) {
        const ArrangedSection& s = m_sections[k];
        if (s.mapIndex != int64_t(k) || s.trimStartBars != 0 || s.trimEndBars != 0 || s.loopCount != 0 || s.countIn
            || !s.renameTo.isEmpty())
            return false;
    }
    return true;
}

int64_t ArrangementDraft::sectionBars(const ArrangedSection& section) const
{
    if (isClickLoopSection(section)) {
        // The count-in adds 0 bars when off, otherwise 1 or 2, with stored lengths below 2 read as
        // 1. An 8-bar loop with a 2-bar count-in gives 10. Loop counts do not multiply the length,
        // here or for map sections.
        const int64_t countIn = !section.clickLoopCountIn ? 0 : section.clickLoopCountInBars < 2 ? 1 : 2;
        return addClamped(section.clickLoopBars, countIn);
    }
    if (!inMap(section.mapIndex))
        return 0;
    // Negative trims count as 0, and trims longer than the section give 0 bars rather than a
    // negative length. A section of 8 bars trimmed by 2 and 1 gives 5.
    const int64_t bars = subClamped(subClamped(m_map[size_t(section.mapIndex)].barCount,
                                        std::max<int64_t>(0, section.trimStartBars)),
        std::max<int64_t>(0, section.trimEndBars));
    return std::max<int64_t>(0, bars);
}

int64_t ArrangementDraft::totalBars() const
{
    int64_t total = 0;
    for (const ArrangedSection& s : m_sections)
        total = addClamped(total, sectionBars(s));
    return total;
}

int64_t ArrangementDraft::mapTotalBars() const
{
    int64_t total = 0;
    for (const MapSection& m : m_map)
        total = addClamped(total, m.barCount);
    return total;
}

std::optional<MapSection> ArrangementDraft::mapSection(int64_t position) const
{
    // A click loop plays no map section, whatever index it carries.
    if (!isValid(position) || isClickLoopSection(m_sections[size_t(position)])
        || !inMap(m_sections[size_t(position)].mapIndex))
        return std::nullopt;
    return m_map[size_t(m_sections[size_t(position)].mapIndex)];
}

std::optional<std::pair<double, double>> ArrangementDraft::mapBeatRange(int64_t mapIndex) const
{
    if (!inMap(mapIndex))
        return std::nullopt;
    const MapSection& m = m_map[size_t(mapIndex)];
    // Written as a negated "less than" so that a NaN beat is turned away along with an empty or
    // reversed range.
    if (!(m.beat < m.endBeat))
        return std::nullopt;
    return std::make_pair(m.beat, m.endBeat);
}

std::optional<std::pair<double, double>> ArrangementDraft::sourceBeatRange(int64_t position) const
{
    if (!isValid(position))
        return std::nullopt;
    const ArrangedSection& s = m_sections[size_t(position)];
    if (isClickLoopSection(s) || !inMap(s.mapIndex))
        return std::nullopt;
    const MapSection& m = m_map[size_t(s.mapIndex)];
    const int64_t trimStart = std::max<int64_t>(0, s.trimStartBars);
    const int64_t trimEnd = std::max<int64_t>(0, s.trimEndBars);
    double start = m.beat;
    // The trim is measured as the distance between two bars and added to the map's own beat, so a
    // section that does not start exactly on a bar line keeps its offset. If the bar map puts 8
    // beats between the two bars, a start of 32 becomes 40. Without a trim the map's beat is used
    // untouched.
    if (trimStart != 0)
        start += m_barMap.beatAtBar(addClamped(m.bar, trimStart)) - m_barMap.beatAtBar(m.bar);
    double end = m.endBeat;
    if (trimEnd != 0) {
        // This is the bar just after the section, so the end trim is measured backwards from it. A
        // section at bar 9 with 4 bars gives 13, and trimming 1 bar takes off the distance from
        // bar 12 to bar 13.
        const int64_t lastBar = addClamped(m.bar, m.barCount);
        end -= m_barMap.beatAtBar(lastBar) - m_barMap.beatAtBar(subClamped(lastBar, trimEnd));
    }
    if (!(start < end))
        return std::nullopt;
    return std::make_pair(start, end);
}

QString ArrangementDraft::clickLoopDetail(int64_t position) const
{
    if (!isValid(position))
        return {};
    const ArrangedSection& s = m_sections[size_t(position)];
    if (isClickLoopSection(s)) {
        // Details come in the order meter, tempo, count-in, and unset ones (zero or less) are left
        // out. A loop in 7/8 with no tempo and a long count-in reads as its title followed by
        // "{7/8 · 2-bar count-in}".
        QStringList details;
        if (s.clickLoopNumerator >= 1 && s.clickLoopDenominator >= 1)
            details << QString::number(s.clickLoopNumerator) + QLatin1Char('/') + QString::number(s.clickLoopDenominator);
        if (s.clickLoopBPM > 0)
            details << tressom::qs(TemplateSongBuilder::bpmLabel(s.clickLoopBPM));
        if (s.clickLoopCountIn)
            details << (s.clickLoopCountInBars < 2 ? QStringLiteral("count-in") : QStringLiteral("2-bar count-in"));
        const QString title = ArrangementRenderer::loopName(s);
        if (details.isEmpty())
            return title;
        return title + QStringLiteral(" {") + details.join(QStringLiteral(" \u00B7 ")) + QLatin1Char('}');
    }
    if (inMap(s.mapIndex))
        return ArrangementRenderer::baseName(m_map[size_t(s.mapIndex)].name, s.renameTo);
    return {};
}

bool ArrangementDraft::isClickLoop(int64_t position) const
{
    return isValid(position) && isClickLoopSection(m_sections[size_t(position)]);
}

bool ArrangementDraft::isLoopingLast(int64_t position) const
{
    // The empty test is needed because size minus one is then -1, which a position of -1 would
    // match and so index outside the list.
    if (m_sections.empty() || position != int64_t(m_sections.size()) - 1)
        return false;
    const ArrangedSection& s = m_sections[size_t(position)];
    // A click loop counts whatever the switch says; a map section counts only while the
    // arrangement goes via AbleSet.
    return isClickLoopSection(s) || (m_viaAbleSet && s.loopCount > 0);
}

std::set<int64_t> ArrangementDraft::unusedMapIndexes() const
{
    std::vector<bool> used(m_map.size(), false);
    for (const ArrangedSection& s : m_sections)
        if (inMap(s.mapIndex))
            used[size_t(s.mapIndex)] = true;
    std::set<int64_t> unused;
    for (size_t i = 0; i < used.size(); ++i)
        if (!used[i])
            unused.insert(int64_t(i));
    return unused;
}

int64_t ArrangementDraft::unusedCount() const
{
    return int64_t(unusedMapIndexes().size());
}

QStringList ArrangementDraft::mapBaseNames() const
{
    // One name per map section in map order, so a map index can be used directly as an index into
    // this list.
    QStringList names;
    names.reserve(qsizetype(m_map.size()));
    for (const MapSection& m : m_map)
        names << AbleSetName::baseName(m.name);
    return names;
}

std::shared_ptr<const ArrangementRenderer::Plan> ArrangementDraft::plan(const ArrangementRenderer::PlanBuilder& build) const
{
    if (m_map.empty() || m_sections.empty())
        return nullptr;
    // The builder is called only when there is both a map and something to play; callers must
    // handle a null plan otherwise.
    return build(m_map, m_name, m_sections, m_viaAbleSet, m_barMap, m_songEnd, m_guidePads);
}

// AbleSet layout ------------------------------------------------------------------------------

AbleSetArrangement::Layout ArrangementDraft::physicalLayout(bool addOnOn) const
{
    return AbleSetArrangement::physicalLayout(m_sections, m_viaAbleSet, addOnOn, int64_t(m_map.size()));
}

// Turns a position in the played order into an index in the built set by counting the entries that
// are not skipped. With A, B skipped, C in the set, played position 1 is index 2. The layout is
// returned too, so callers can look at the neighbours without building it again.
std::optional<std::pair<AbleSetArrangement::Layout, int64_t>> ArrangementDraft::physicalIndex(int64_t played, bool addOnOn) const
{
    if (played < 0)
        return std::nullopt;
    AbleSetArrangement::Layout layout = physicalLayout(addOnOn);
    int64_t seen = 0;
    for (size_t p = 0; p < layout.size(); ++p) {
        if (layout[p].skipped)
            continue;
        if (seen == played)
            return std::make_pair(std::move(layout), int64_t(p));
        ++seen;
    }
    return std::nullopt;
}

bool ArrangementDraft::isPhysicallySkipped(int64_t position, bool addOnOn) const
{
    if (position == 0 || !isValid(position))
        return false;
    const auto found = physicalIndex(position, addOnOn);
    // Index 0 has no entry before it, so this test keeps the lookup at index minus one inside the
    // layout.
    if (!found || found->second == 0)
        return false;
    return found->first[size_t(found->second - 1)].skipped;
}

// Compares a section with the entry lying directly before it in the set, which may be a skipped
// one and not the section played before it. Map section 3 after an untrimmed 2 runs on without a
// jump; 4 after 2 needs one, as does 3 when 2 is trimmed at its end or 3 at its start.
bool ArrangementDraft::needsJumpBefore(int64_t position, bool addOnOn) const
{
    if (position == 0 || !isValid(position))
        return false;
    const auto found = physicalIndex(position, addOnOn);
    if (!found || found->second == 0)
        return false;
    const PhysicalSection& prev = found->first[size_t(found->second - 1)];
    const ArrangedSection& self = m_sections[size_t(position)];
    // The order of these tests matters: a click loop needs a jump even directly after another
    // click loop, so this must come before the test on the previous entry.
    if (prev.skipped || isClickLoopSection(self))
        return true;
    if (isClickLoopSection(prev.instance))
        return false;
    // The limit test comes first because adding 1 to the largest int64 would be undefined
    // behaviour.
    const bool follows = prev.instance.mapIndex != kMax && prev.instance.mapIndex + 1 == self.mapIndex;
    return !follows || prev.instance.trimEndBars != 0 || self.trimStartBars != 0;
}

std::optional<std::vector<SectionFlags>> ArrangementDraft::flagsAgainst(const AbleSetArrangement::Layout& baseline) const
{
    return AbleSetArrangement::sectionFlags(baseline, m_sections);
}

TemplateSongBuilder::NamedArrangement ArrangementDraft::asNamedArrangement() const
{
    TemplateSongBuilder::NamedArrangement named;
    named.name = m_name;
    named.sections = m_sections;
    named.updated = QString();
    named.viaAbleSet = m_viaAbleSet;
    return named;
}

// Editing -------------------------------------------------------------------------------------

size_t ArrangementDraft::insertionIndex(std::optional<int64_t> position) const
{
    // The result lies between 0 and the size, so callers can add it to begin() unchecked. A
    // position means "before that entry"; an absent or too large one means the end, and a negative
    // one the front.
    if (!position || *position >= int64_t(m_sections.size()))
        return m_sections.size();
    if (*position < 1)
        return 0;
    return size_t(*position);
}

void ArrangementDraft::insertSection(int64_t mapIndex, std::optional<int64_t> position)
{
    if (!inMap(mapIndex))
        return;
    ArrangedSection s;
    s.mapIndex = mapIndex;
    m_sections.insert(m_sections.begin() + ptrdiff_t(insertionIndex(position)), s);
}

void ArrangementDraft::insertClickLoop(std::optional<int64_t> position, int64_t bars)
{
    m_sections.insert(m_sections.begin() + ptrdiff_t(insertionIndex(position)), ArrangedSection::makeClickLoop(bars));
}

void ArrangementDraft::duplicateSection(int64_t position)
{
    if (!isValid(position))
        return;
    // The copy carries every setting of the section, such as trims, rename, loop count and fades,
    // and lands directly after it.
    const ArrangedSection copy = m_sections[size_t(position)];
    m_sections.insert(m_sections.begin() + ptrdiff_t(position) + 1, copy);
}

// The destination is a gap in the list as it stands before the move, and the moved sections end up
// side by side in their old order. Moving position 1 of A B C D to 3 leaves A C D; one moved entry
// lay below 3, so it goes in at 2, giving A C B D.
void ArrangementDraft::moveSections(const std::set<int64_t>& positions, int64_t destination)
{
    std::vector<int64_t> moving;
    for (int64_t p : positions) // ascending
        if (isValid(p))
            moving.push_back(p);
    if (moving.empty())
        return;
    Sections moved;
    Sections rest;
    moved.reserve(moving.size());
    rest.reserve(m_sections.size() - moving.size());
    size_t next = 0;
    int64_t movedBelow = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        // One pass is enough because the set hands out positions in ascending order, so only the
        // next one needs comparing.
        if (next < moving.size() && moving[next] == int64_t(i)) {
            moved.push_back(m_sections[i]);
            if (int64_t(i) < destination)
                ++movedBelow;
            ++next;
        } else {
            rest.push_back(m_sections[i]);
        }
    }
    // The clamp lets a destination before the start or past the end mean the front or the back.
    const int64_t at = std::clamp<int64_t>(subClamped(destination, movedBelow), 0, int64_t(rest.size()));
    rest.insert(rest.begin() + ptrdiff_t(at), moved.begin(), moved.end());
    m_sections = std::move(rest);
}

void ArrangementDraft::removeSection(int64_t position)
{
    if (isValid(position))
        m_sections.erase(m_sections.begin() + ptrdiff_t(position));
}

// An absent name keeps the current one, whereas an absent meter clears it to 0/0. The count-in
// length is stored as 1 or 2 even while the count-in is off.
void ArrangementDraft::setClickLoop(int64_t position, const std::optional<QString>& name,
    const std::optional<TimeSignature>& meter, double bpm, bool countIn, int64_t countInBars)
{
    if (!isClickLoop(position))
        return;
    ArrangedSection& s = m_sections[size_t(position)];
    if (name)
        s.clickLoopName = trimSpacesTabs(*name);
    s.clickLoopCountInBars = countInBars < 2 ? 1 : 2;
    // The reference s stays valid across this call, since it changes a field and never the size of
    // the list.
    setClickLoopBPM(position, bpm);
    s.clickLoopNumerator = meter ? meter->numerator : 0;
    s.clickLoopDenominator = meter ? meter->denominator : 0;
    s.clickLoopCountIn = countIn;
}

void ArrangementDraft::setClickLoopBPM(int64_t position, double bpm)
{
    if (!isClickLoop(position))
        return;
    // Both ends of the range are allowed. A tempo outside it, or one that is not finite, is stored
    // as 0 and not moved to the nearest limit; clickLoopDetail then shows no tempo.
    const bool inRange = std::isfinite(bpm) && bpm >= bpmRange.first && bpm <= bpmRange.second;
    m_sections[size_t(position)].clickLoopBPM = inRange ? bpm : 0;
}

void ArrangementDraft::setLoopLyrics(int64_t position, const std::optional<TemplateSongBuilder::LoopLyrics>& lyrics)
{
    if (!isClickLoop(position))
        return;
    ArrangedSection& s = m_sections[size_t(position)];
    if (lyrics)
        s.clickLoopLyrics = *lyrics;
    else
        s.clickLoopLyrics = std::nullopt;
}

void ArrangementDraft::setTrim(int64_t position, int64_t startBars, int64_t endBars)
{
    if (!isValid(position))
        return;
    ArrangedSection& s = m_sections[size_t(position)];
    if (isClickLoopSection(s) || !inMap(s.mapIndex))
        return;
    const int64_t n = m_map[size_t(s.mapIndex)].barCount;
    // The largest total trim. For 8 bars it is 7: a request of 5 and 4 becomes 5 and 2, and one of
    // 9 and 3 becomes 7 and 0, so the start trim takes precedence.
    const int64_t m = n < 1 ? 0 : n - 1; // at least one bar stays
    const int64_t start = std::max<int64_t>(0, startBars);
    const int64_t end = std::max<int64_t>(0, endBars);
    // Comparing end with m - start avoids adding two caller-supplied numbers, which could
    // overflow. The first test ensures the difference is not negative.
    if (start <= m && end <= m - start) {
        s.trimStartBars = start;
        s.trimEndBars = end;
    } else if (start > m) {
        s.trimStartBars = m;
        s.trimEndBars = 0;
    } else {
        s.trimStartBars = start;
        s.trimEndBars = m - start;
    }
}

// Returns whether the text was accepted; a refusal leaves the earlier rename in place. Blank text
// removes the rename and counts as accepted.
bool ArrangementDraft::setRename(int64_t position, const QString& text)
{
    if (!isValid(position) || isClickLoopSection(m_sections[size_t(position)]))
        return false;
    ArrangedSection& s = m_sections[size_t(position)];
    QString rename = trimSpacesTabs(text);
    if (rename.isEmpty()) {
        s.renameTo.clear();
        return true;
    }
    // Everything from the first brace on is dropped before trimming and upper-casing, so "chorus
    // {x}" becomes "CHORUS".
    const qsizetype brace = rename.indexOf(QLatin1Char('{'));
    if (brace >= 0)
        rename = rename.left(brace);
    rename = trimSpacesTabs(rename).toUpper();
    // With guide pads on the card, only a name matching one of them is accepted; without them, any
    // name is. The comparison comes after upper-casing, so pads are matched against the upper-case
    // form.
    if (!m_guidePads.isEmpty()) {
        const bool known = std::any_of(m_guidePads.begin(), m_guidePads.end(),
            [&](const QString& pad) { return tressom::canonicallyEqual(pad, rename); });
        if (!known)
            return false;
    }
    s.renameTo = rename;
    return true;
}

void ArrangementDraft::setLoopCount(int64_t position, int64_t count)
{
    // The count is stored whether or not the AbleSet switch is on, and a negative one becomes 0,
    // meaning no loop.
    if (isValid(position))
        m_sections[size_t(position)].loopCount = std::max<int64_t>(0, count);
}

void ArrangementDraft::setCountIn(int64_t position, bool on)
{
    if (isValid(position) && !isClickLoopSection(m_sections[size_t(position)]))
        m_sections[size_t(position)].countIn = on;
}

void ArrangementDraft::setRestOfLyrics(int64_t position, bool on)
{
    if (isValid(position))
        m_sections[size_t(position)].restOfLyrics = on;
}

void ArrangementDraft::setCrossfade(int64_t position, bool on, double before, double after)
{
    if (!isValid(position))
        return;
    ArrangedSection& s = m_sections[size_t(position)];
    // The lengths are stored even when the fade is being switched off.
    s.crossfade = on;
    s.crossfadeBefore = fadeLength(before);
    s.crossfadeAfter = fadeLength(after);
}

void ArrangementDraft::resetToDefault()
{
    // Only the sections are reset; the name and the AbleSet switch keep their values.
    m_sections = defaultSections();
}

void ArrangementDraft::applyNamed(const TemplateSongBuilder::NamedArrangement& arrangement)
{
    m_sections = arrangement.sections;
    m_name = arrangement.name;
    m_viaAbleSet = arrangement.viaAbleSet;
    // Keeps the same rule as setViaAbleSet: without AbleSet, map sections carry no loop counts,
    // even if the stored arrangement has them.
    if (!m_viaAbleSet)
        m_sections = AbleSetArrangement::loopsOnlyOnClickLoops(m_sections);
}

bool operator==(const ArrangementDraft& a, const ArrangementDraft& b)
{
    // Compares the whole state, with the song end compared exactly and without a tolerance.
    return a.m_map == b.m_map && a.m_barMap == b.m_barMap && a.m_songEnd == b.m_songEnd && a.m_guidePads == b.m_guidePads
        && a.m_sections == b.m_sections && a.m_name == b.m_name && a.m_viaAbleSet == b.m_viaAbleSet;
}

std::vector<int64_t> ArrangementDraft::ableSetLoopTints(bool addOnOn) const
{
    std::vector<int64_t> positions;
    // Both switches must be on; otherwise the list is empty even if sections have loop counts.
    if (!addOnOn || !m_viaAbleSet)
        return positions;
    for (size_t i = 0; i < m_sections.size(); ++i)
        if (m_sections[i].loopCount > 0)
            positions.push_back(int64_t(i));
    return positions;
}

ArrangementDraft::AbleSetSummary ArrangementDraft::ableSetSummary(bool addOnOn) const
{
    AbleSetSummary summary;
    summary.tints = ableSetLoopTints(addOnOn);
    // Counts map sections that no entry refers to, so one played twice and dropped once is not
    // counted.
    const int64_t dropped = int64_t(unusedMapIndexes().size());
    const QString droppedText = QString::number(dropped) + QStringLiteral(" dropped section") + (dropped == 1 ? QString() : QStringLiteral("s"));
    // The same condition decides the wording: with both switches on, one unused section reads "1
    // dropped section stays" and three read "3 dropped sections stay"; otherwise they are
    // described as really cut.
    if (addOnOn && m_viaAbleSet) {
        summary.style = AbleSetStyle::blue;
        summary.text = dropped > 0
            ? droppedText + (dropped == 1 ? QStringLiteral(" stays") : QStringLiteral(" stay"))
                + QStringLiteral(" in the set with +SKIP, ready to bring back live. Everything else is built.")
            : QStringLiteral("A dropped section will stay in the set with +SKIP. Everything else is built.");
    } else {
        summary.style = AbleSetStyle::dimmed;
        summary.text = dropped > 0 ? droppedText + QStringLiteral(" really cut. Everything here is built into the set.")
                                   : QStringLiteral("Everything here is built into the set.");
    }
    return summary;
}
