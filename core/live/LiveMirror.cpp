#include "live/LiveMirror.h"

#include "card/AbleSetFlags.h"
#include "document/LoopNames.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>

using tressom::trimSpacesTabs;
using TemplateSongBuilder::MapSection;

namespace LiveMirror {

namespace {

QString cutBefore(const QString& text, const QString& marker)
{
    const qsizetype at = text.indexOf(marker);
    return at < 0 ? text : text.left(at);
}

bool sameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Like the base name, but a ">>>" jump stays part of it.
QString loopTestName(const QString& name)
{
    return trimSpacesTabs(cutBefore(cutBefore(name, QStringLiteral("{")), QStringLiteral(" +")));
}

bool isCountIn(const LiveSectionInfo& section)
{
    return sameName(section.baseName(), QStringLiteral("COUNT-IN"));
}

bool isNamedLoop(const LiveSectionInfo& section)
{
    return sameName(section.baseName(), QStringLiteral("LOOP"));
}

// Half rounds up. Lengths are finite beats and the bar a positive length, so only an absurd
// ratio needs the clamp that keeps the conversion defined.
int64_t roundedBars(double length, double barBeats)
{
    const double bars = std::floor(length / barBeats + 0.5);
    if (!std::isfinite(bars))
        return 0;
    constexpr double limit = 1e15;
    return int64_t(std::clamp(bars, -limit, limit));
}

double meterOf(int64_t numerator, int64_t denominator)
{
    return double(numerator) * 4.0 / double(denominator);
}

// The bar length of one map section.
double mapBarBeats(const MapSection& section)
{
    const double length = section.endBeat - section.beat;
    if (!(length > 0) || !std::isfinite(length))
        return 4.0;
    return length / double(std::max<int64_t>(section.barCount, 1));
}

// The map's base names by their case-folded form, so each lane section is looked up at once.
class MapNames {
public:
    explicit MapNames(const QStringList& names)
    {
        for (qsizetype k = 0; k < names.size(); ++k)
            m_indices[names[k].toCaseFolded()].push_back(int64_t(k));
    }
    // The map indices of that name, in map order.
    const std::vector<int64_t>& indices(const QString& name) const
    {
        static const std::vector<int64_t> none;
        const auto found = m_indices.find(name.toCaseFolded());
        return found == m_indices.end() ? none : found->second;
    }
    bool contains(const QString& name) const { return !indices(name).empty(); }

private:
    std::unordered_map<QString, std::vector<int64_t>> m_indices;
};

bool loopSectionOf(const LiveSectionInfo& section, const MapNames& names)
{
    const QString name = loopTestName(section.n);
    if (names.contains(name))
        return false;
    if (ArrangementRenderer::loopCount(section.n) > 0)
        return true;
    return sameName(name, QStringLiteral("LOOP"));
}

// The count-in before a loop as the loop records it: one bar, or two when longer than one.
int64_t countInBars(const LiveSectionInfo& countIn, double barBeats)
{
    return roundedBars(countIn.e - countIn.s, barBeats) > 1 ? 2 : 1;
}

// The hidden-tail comparison: what the set lays out, not how it plays.
bool agreesForTail(const Section& a, const Section& b)
{
    const bool countInsAgree = (!a.clickLoopCountIn && !b.clickLoopCountIn)
        || (a.clickLoopCountIn && b.clickLoopCountIn && (a.clickLoopCountInBars <= 1) == (b.clickLoopCountInBars <= 1));
    return a.mapIndex == b.mapIndex && a.trimStartBars == b.trimStartBars && a.trimEndBars == b.trimEndBars
        && a.countIn == b.countIn && a.renameTo == b.renameTo && a.clickLoopBars == b.clickLoopBars
        && a.clickLoopBPM == b.clickLoopBPM && a.clickLoopNumerator == b.clickLoopNumerator
        && a.clickLoopDenominator == b.clickLoopDenominator && a.clickLoopName == b.clickLoopName && countInsAgree;
}

} // namespace

std::optional<double> meterBeats(const std::optional<QString>& sig)
{
    if (!sig)
        return std::nullopt;
    const std::optional<TimeSignature> meter = TimeSignature::parse(*sig);
    if (!meter || meter->denominator == 0)
        return std::nullopt;
    const double beats = meterOf(meter->numerator, meter->denominator);
    if (!(beats > 0) || !std::isfinite(beats))
        return std::nullopt;
    return beats;
}

double barBeatsAtEnd(const std::vector<LiveSectionInfo>& lane, const std::optional<Section>& loop)
{
    for (auto it = lane.rbegin(); it != lane.rend(); ++it)
        if (const std::optional<double> beats = meterBeats(it->sig))
            return *beats;
    if (loop && loop->clickLoopNumerator > 0 && loop->clickLoopDenominator > 0)
        return meterOf(loop->clickLoopNumerator, loop->clickLoopDenominator);
    return 4.0;
}

bool isLoopSection(const LiveSectionInfo& section, const QStringList& mapNames)
{
    return loopSectionOf(section, MapNames(mapNames));
}

Section readClickLoop(const std::vector<LiveSectionInfo>& lane, const QString& title, const std::optional<QString>& key,
    const std::optional<Section>& loop)
{
    const double barBeats = barBeatsAtEnd(lane, loop);

    const LiveSectionInfo* loopSection = nullptr;
    for (auto it = lane.rbegin(); it != lane.rend() && !loopSection; ++it)
        if (it->n.contains(QLatin1String("+LOOP")) && !isCountIn(*it))
            loopSection = &*it;
    for (auto it = lane.rbegin(); it != lane.rend() && !loopSection; ++it)
        if (!isCountIn(*it))
            loopSection = &*it;
    const LiveSectionInfo* lastCountIn = nullptr;
    for (const LiveSectionInfo& section : lane)
        if (isCountIn(section))
            lastCountIn = &section;

    Section out = loop ? *loop : Section::makeClickLoop(1);
    out.clickLoopName = sameName(title, QStringLiteral("LOOP")) ? QString() : trimSpacesTabs(title);
    if (key)
        out.clickLoopKey = *key;
    if (loopSection) {
        out.clickLoopBars = std::max<int64_t>(1, roundedBars(loopSection->e - loopSection->s, barBeats));
        out.loopCount = ArrangementRenderer::loopCount(loopSection->n);
        if (loopSection->bpm && *loopSection->bpm > 0)
            out.clickLoopBPM = *loopSection->bpm;
        if (meterBeats(loopSection->sig)) {
            const TimeSignature meter = *TimeSignature::parse(*loopSection->sig);
            out.clickLoopNumerator = meter.numerator;
            out.clickLoopDenominator = meter.denominator;
        }
    }
    if (lastCountIn) {
        out.clickLoopCountIn = true;
        out.clickLoopCountInBars = countInBars(*lastCountIn, barBeats);
    } else {
        out.clickLoopCountIn = false;
    }
    return out;
}

namespace {

// What the steps of reading one song's lane share: the map's names, the remembered arrangement,
// the lane left to read and the reading so far.
struct LaneReading {
    LaneReading(const std::vector<LiveSectionInfo>& laneIn, const std::vector<MapSection>& map, const std::optional<Hint>& hint,
        const QStringList& baseNames)
        : map(map)
        , hint(hint)
        , names(baseNames)
        , mapCount(int64_t(map.size()))
        , baseline(AbleSetArrangement::physicalSections(
              hint ? hint->sections : std::vector<Section> {}, mapCount, hint ? hint->viaAbleSet : false))
        , lane(laneIn)
    {
    }

    const std::vector<MapSection>& map;
    const std::optional<Hint>& hint;
    const MapNames names;
    const int64_t mapCount;
    const AbleSetArrangement::Layout baseline;
    std::vector<LiveSectionInfo> lane;
    SongReading reading;
    // Bar length in beats of the section read last.
    double running = 4.0;
    int64_t lastIndex = -1;
    // A count-in read before the click loop it counts in.
    std::optional<LiveSectionInfo> pendingCountIn;
};

// A loop at the lane's end plays after the song, unless the remembered arrangement already ends
// in one: it is split off with its count-in.
void splitTrailingLoop(LaneReading& r)
{
    const LiveSectionInfo last = r.lane.back();
    if (!loopSectionOf(last, r.names) || !(r.baseline.empty() || r.baseline.back().instance.clickLoopBars < 1))
        return;
    r.lane.pop_back();
    std::vector<LiveSectionInfo> tail { last };
    if (!r.lane.empty() && isCountIn(r.lane.back())) {
        // With a count-in of its own the map's COUNT-IN stands earlier; only then is a
        // second one the loop's.
        bool belongs = !r.names.contains(QStringLiteral("COUNT-IN"));
        if (!belongs)
            for (size_t k = 0; k + 1 < r.lane.size() && !belongs; ++k)
                belongs = isCountIn(r.lane[k]);
        if (belongs) {
            tail.insert(tail.begin(), r.lane.back());
            r.lane.pop_back();
        }
    }
    r.reading.trailingLoop = readClickLoop(tail, last.baseName(), std::nullopt, r.hint ? r.hint->clickLoop : std::nullopt);
}

// A click loop inside the song; its tempo and meter are its own only where they change from
// the section before.
void readLoopInSong(LaneReading& r, size_t i, const SectionFlags& flags, const Section* expected)
{
    const LiveSectionInfo& s = r.lane[i];
    const LiveSectionInfo* prev = nullptr;
    const int64_t prevAt = int64_t(i) - (r.pendingCountIn ? 2 : 1);
    if (prevAt >= 0)
        prev = &r.lane[size_t(prevAt)];
    Section section = expected && expected->clickLoopBars >= 1 ? *expected : Section::makeClickLoop(1);
    double barBeats = r.running;
    if (const std::optional<double> own = meterBeats(s.sig))
        barBeats = *own;
    else if (section.clickLoopNumerator > 0 && section.clickLoopDenominator > 0)
        barBeats = meterOf(section.clickLoopNumerator, section.clickLoopDenominator);
    r.running = barBeats;

    section.clickLoopBars = std::max<int64_t>(1, roundedBars(s.e - s.s, barBeats));
    section.loopCount = flags.loopCount;
    section.clickLoopName = isNamedLoop(s) ? QString() : s.baseName();
    if (s.bpm)
        section.clickLoopBPM = prev && prev->bpm && std::abs(*s.bpm - *prev->bpm) > 0.01 ? *s.bpm : 0;
    if (meterBeats(s.sig)) {
        const TimeSignature meter = *TimeSignature::parse(*s.sig);
        std::optional<TimeSignature> prevMeter;
        if (prev && meterBeats(prev->sig))
            prevMeter = TimeSignature::parse(*prev->sig);
        const bool changes = prevMeter && *prevMeter != meter;
        section.clickLoopNumerator = changes ? meter.numerator : 0;
        section.clickLoopDenominator = changes ? meter.denominator : 0;
    }
    section.clickLoopCountIn = r.pendingCountIn.has_value();
    if (r.pendingCountIn)
        section.clickLoopCountInBars = countInBars(*r.pendingCountIn, barBeats);
    r.reading.physical.push_back(PhysicalSection { section, flags.skip });
    r.pendingCountIn.reset();
}

// A count-in that is no section of the map: one before a counted-in loop (kept for it), or the
// lead built sets open a song with when its first section starts later.
bool passCountIn(LaneReading& r, size_t i, bool matchesMap)
{
    const LiveSectionInfo& s = r.lane[i];
    const bool beforeLoop = i + 1 < r.lane.size() && loopSectionOf(r.lane[i + 1], r.names);
    if (i > 0 && isCountIn(s) && beforeLoop) {
        r.pendingCountIn = s;
        return true;
    }
    if (i == 0 && isCountIn(s) && !matchesMap && i + 1 < r.lane.size()) {
        if (beforeLoop)
            r.pendingCountIn = s;
        return true;
    }
    return false;
}

// The map section a lane section stands for: the next of its name, else the remembered rename,
// else the next of the map (renamed); none past the map's end.
std::optional<std::pair<int64_t, QString>> mapIndexOf(const LaneReading& r, const QString& base,
    const std::vector<int64_t>& matches, const Section* expected)
{
    if (!matches.empty()) {
        const auto later = std::upper_bound(matches.begin(), matches.end(), r.lastIndex);
        return std::make_pair(later != matches.end() ? *later : matches.back(), QString());
    }
    if (expected && !expected->renameTo.isEmpty() && sameName(base, expected->renameTo) && expected->mapIndex >= 0
        && expected->mapIndex < r.mapCount)
        return std::make_pair(expected->mapIndex, expected->renameTo);
    if (r.lastIndex + 1 < r.mapCount)
        return std::make_pair(r.lastIndex + 1, base);
    return std::nullopt;
}

// The remembered section's count-in, crossfades, trims and rename where the lane agrees with it.
void keepRemembered(Section& section, const Section& expected, const QString& base, int64_t missing, bool isLast)
{
    section.countIn = expected.countIn;
    section.crossfade = expected.crossfade;
    section.crossfadeBefore = expected.crossfadeBefore;
    section.crossfadeAfter = expected.crossfadeAfter;
    if (isLast || (missing >= 1 && expected.trimStartBars + expected.trimEndBars == missing)) {
        // The last section's length says nothing: a region ends where the next begins.
        section.trimStartBars = expected.trimStartBars;
        section.trimEndBars = expected.trimEndBars;
    } else {
        section.trimStartBars = 0;
        section.trimEndBars = missing >= 1 ? missing : 0;
    }
    if (section.renameTo.isEmpty() && !expected.renameTo.isEmpty() && sameName(base, expected.renameTo))
        section.renameTo = expected.renameTo;
}

// A section of the map; false when the lane holds more sections than the map.
bool readMapSection(LaneReading& r, size_t i, const SectionFlags& flags, const std::vector<int64_t>& matches,
    const Section* expected)
{
    const LiveSectionInfo& s = r.lane[i];
    const QString base = s.baseName();
    const std::optional<std::pair<int64_t, QString>> found = mapIndexOf(r, base, matches, expected);
    if (!found)
        return false;
    const auto& [index, rename] = *found;
    Section section;
    section.mapIndex = index;
    section.renameTo = rename;
    const MapSection& mapSection = r.map[size_t(index)];
    const double barBeats = mapBarBeats(mapSection);
    const int64_t missing = mapSection.barCount - roundedBars(s.e - s.s, barBeats);
    r.running = barBeats;
    const bool isLast = i + 1 == r.lane.size();
    if (expected && expected->mapIndex == index)
        keepRemembered(section, *expected, base, missing, isLast);
    else if (missing > 0 && !isLast)
        section.trimEndBars = missing;
    section.loopCount = flags.loopCount;
    r.reading.physical.push_back(PhysicalSection { section, flags.skip });
    r.lastIndex = index;
    return true;
}

// A remembered last section that Live does not show comes back.
void restoreHiddenTail(LaneReading& r)
{
    std::vector<PhysicalSection>& result = r.reading.physical;
    if (r.baseline.size() != result.size() + 1)
        return;
    for (size_t k = 0; k < result.size(); ++k)
        if (!agreesForTail(result[k].instance, r.baseline[k].instance))
            return;
    result.push_back(r.baseline.back());
    r.reading.hiddenTail = 1;
}

} // namespace

std::optional<SongReading> readSong(const std::vector<LiveSectionInfo>& laneIn, const std::vector<MapSection>& map,
    const std::optional<Hint>& hint, bool keepsTrailingLoops)
{
    if (laneIn.empty() || map.empty())
        return std::nullopt;
    QStringList baseNames;
    for (const MapSection& section : map)
        baseNames << AbleSetName::baseName(section.name);
    LaneReading r(laneIn, map, hint, baseNames);
    // A loop at the lane's end plays after the song, unless the bridge keeps it in the song.
    if (!keepsTrailingLoops)
        splitTrailingLoop(r);
    r.running = mapBarBeats(map.back());
    for (size_t i = 0; i < r.lane.size(); ++i) {
        const LiveSectionInfo& s = r.lane[i];
        const SectionFlags flags = SectionFlags::parse(s.n);
        const std::vector<int64_t>& matches = r.names.indices(s.baseName());
        const size_t read = r.reading.physical.size();
        const Section* expected = read < r.baseline.size() ? &r.baseline[read].instance : nullptr;
        if (matches.empty() && (ArrangementRenderer::loopCount(s.n) > 0 || isNamedLoop(s)))
            readLoopInSong(r, i, flags, expected);
        else if (!passCountIn(r, i, !matches.empty()) && !readMapSection(r, i, flags, matches, expected))
            return std::nullopt;
    }
    restoreHiddenTail(r);
    r.reading.lastBarBeats = r.running;
    return std::move(r.reading);
}

namespace {

// How the input follows the one before, given the beats from that one's end to its start (none
// for the first): a gap or overlap of whole bars of the bar before, or a link where it starts
// at the other's end (an overlap the running order remembered stays one).
SongTransition transitionOf(const Input& input, const std::optional<double>& sincePreviousEnd, double barBeats)
{
    const std::optional<Hint>& hint = input.hint;
    if (!sincePreviousEnd || !(barBeats > 0))
        return hint ? hint->transition : SongTransition::gap(1);
    const double d = *sincePreviousEnd;
    const bool hintOverlaps = hint && hint->transition.kind() == SongTransition::Kind::overlap;
    if (std::abs(d) < 0.05)
        return hintOverlaps ? hint->transition : SongTransition::autoLink();
    const int64_t bars = std::max<int64_t>(1, roundedBars(std::abs(d), barBeats));
    return d > 0 ? SongTransition::gap(bars) : SongTransition::overlap(bars, hintOverlaps ? hint->transition.crossfade() : false);
}

// What the running order remembered; a song without a map keeps its place too, so the sync
// never drops a matched song it could not read.
SongRow rememberedRow(const Input& input, int64_t index, const SongTransition& transition)
{
    SongRow row;
    row.input = index;
    if (input.hint) {
        row.sections = input.hint->sections;
        row.viaAbleSet = input.hint->viaAbleSet;
        row.arrangement = input.hint->arrangement;
    }
    row.transition = transition;
    return row;
}

// Every section of the map once, in order, whole and as named: the song unchanged.
bool playsMapUnchanged(const std::vector<Section>& sections, size_t mapSize)
{
    if (sections.size() != mapSize)
        return false;
    for (size_t k = 0; k < sections.size(); ++k) {
        const Section& s = sections[k];
        if (!(s.mapIndex == int64_t(k) && s.trimStartBars == 0 && s.trimEndBars == 0 && !s.countIn && s.renameTo.isEmpty()
                && s.loopCount == 0))
            return false;
    }
    return true;
}

// The song's row from its reading: the sections it plays (none for the song unchanged).
SongRow rowOfReading(const Input& input, int64_t index, const SongReading& reading, const SongTransition& transition)
{
    const std::optional<Hint>& hint = input.hint;
    SongRow row;
    row.input = index;
    bool anySkipped = false;
    bool anyLoops = false;
    for (const PhysicalSection& physical : reading.physical) {
        anySkipped = anySkipped || physical.skipped;
        anyLoops = anyLoops || physical.instance.loopCount > 0;
        if (!physical.skipped)
            row.sections.push_back(physical.instance);
    }
    if (!anySkipped && playsMapUnchanged(row.sections, input.map->size()))
        row.sections.clear();
    row.viaAbleSet = anySkipped || anyLoops ? true : (hint ? hint->viaAbleSet : false);
    row.arrangement = hint && hint->sections == row.sections ? hint->arrangement : QString();
    row.transition = transition;
    row.baseline = reading.physical;
    row.hiddenTail = reading.hiddenTail;
    return row;
}

// The song's rows (its trailing loop after it); the bar length in beats its end leaves.
double appendSongRows(std::vector<Row>& out, const Input& input, int64_t index, const SongTransition& transition,
    bool keepsTrailingLoops, double barBeats)
{
    std::optional<SongReading> reading;
    const bool hasMap = input.map && !input.map->empty();
    if (hasMap)
        reading = readSong(input.lane, *input.map, input.hint, keepsTrailingLoops);
    if (!reading) {
        out.push_back(rememberedRow(input, index, transition));
        return hasMap ? mapBarBeats(input.map->back()) : barBeats;
    }
    out.push_back(rowOfReading(input, index, *reading, transition));
    if (!reading->trailingLoop)
        return reading->lastBarBeats;
    const Section& loop = *reading->trailingLoop;
    out.push_back(ClickLoopRow { loop, SongTransition::gap(1), std::nullopt });
    if (loop.clickLoopNumerator >= 1 && loop.clickLoopDenominator > 0)
        return meterOf(loop.clickLoopNumerator, loop.clickLoopDenominator);
    return barBeats;
}

} // namespace

std::vector<Row> rows(const std::vector<Input>& inputs, bool keepsTrailingLoops)
{
    std::vector<Row> out;
    std::optional<double> previousEnd;
    double barBeats = 4.0;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const Input& input = inputs[i];
        const std::optional<double> sincePreviousEnd
            = i > 0 && previousEnd ? std::optional<double>(input.start - *previousEnd) : std::nullopt;
        const SongTransition transition = transitionOf(input, sincePreviousEnd, barBeats);
        if (input.isClickLoop) {
            const std::optional<Section> remembered = input.hint ? input.hint->clickLoop : std::nullopt;
            out.push_back(ClickLoopRow { readClickLoop(input.lane, input.title, input.key.value_or(QString()), remembered), transition,
                int64_t(i) });
            barBeats = barBeatsAtEnd(input.lane, remembered);
        } else {
            barBeats = appendSongRows(out, input, int64_t(i), transition, keepsTrailingLoops, barBeats);
        }
        if (input.songEnd)
            previousEnd = input.songEnd;
        else if (!input.lane.empty())
            previousEnd = input.lane.back().e;
        else
            previousEnd.reset();
    }
    return out;
}

} // namespace LiveMirror
