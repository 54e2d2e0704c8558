/*
 * Turns an arrangement into a plan: which stretch of the source is laid at which output beat, and
 * where each section lands. buildPlan walks the physical sections in order, and Walk appends
 * windows and placed sections while its cursor moves on. Then skip fades are worked out, the
 * source before the first section and after the song end is added, and windows that continue each
 * other are joined. Windows are addressed by index until then, so the order of these steps
 * matters.
 */
#include "render/RenderPlan.h"

#include "card/AbleSetLayout.h"
#include "document/LoopNames.h"
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace ArrangementRenderer {

using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;

RenderError::RenderError(Kind kind, const QString& path, bool olderCard)
    : std::runtime_error(describe(kind, path, olderCard).toStdString())
    , m_kind(kind)
    , m_path(path)
    , m_olderCard(olderCard)
{
}

QString RenderError::description() const
{
    return describe(m_kind, m_path, m_olderCard);
}

QString RenderError::describe(Kind kind, const QString& path, bool olderCard)
{
    switch (kind) {
    case Kind::unreadable: {
        // Trailing slashes go first, so that a folder path such as "/sets/Song/" shows "Song" and
        // not an empty name.
        QString last = path;
        while (last.size() > 1 && last.endsWith(QLatin1Char('/')))
            last.chop(1);
        return QStringLiteral("cannot read ") + last.mid(last.lastIndexOf(QLatin1Char('/')) + 1);
    }
    case Kind::emptyMap:
        return olderCard ? QStringLiteral("the song has no default map (card older than v12?)")
                         : QStringLiteral("the song has no default map");
    case Kind::emptyArrangement:
        return QStringLiteral("the arrangement has no sections");
    case Kind::overwritesSource:
        return QStringLiteral("the output would overwrite its source ") + path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    }
    return {};
}

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

const QChar kQuote = QLatin1Char('"');

// A hand-edited card may hold any bar count, so a sum that overflows stops at the limit of the
// type. Overflow needs both terms of one sign, so the sign of b tells which limit.
int64_t addBars(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    return sum;
}

double barLengthAt(const BarMap& barMap, int64_t bar)
{
    return barMap.beatAtBar(addBars(bar, 1)) - barMap.beatAtBar(bar);
}

// "%.3f" in the C locale whatever the process locale.
QString fixed3(double value)
{
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 3);
    if (ec != std::errc())
        return QString::number(value, 'f', 3);
    return QString::fromLatin1(buffer, end - buffer);
}

QString beforeFirst(const QString& text, const QString& mark)
{
    const qsizetype at = text.indexOf(mark);
    return at < 0 ? text : text.left(at);
}

// What the guide would say for a name: the part before "{", trimmed, upper-cased.
QString spokenName(const QString& name)
{
    return tressom::trimSpacesTabs(beforeFirst(name, QStringLiteral("{"))).toUpper();
}

// Shortens a name to what is announced, with its case kept: "Chorus 2 +LOOP {x}" is cut at "{" and
// then at " +", leaving "Chorus 2".
QString announceLabel(const QString& name)
{
    QString label = beforeFirst(name, QStringLiteral("{"));
    label = beforeFirst(label, QStringLiteral(" +"));
    label = beforeFirst(label, QStringLiteral(">>>"));
    return tressom::trimSpacesTabs(label);
}

std::optional<SeamCrossfade> crossfadeOf(const ArrangedSection& s)
{
    if (!s.crossfade)
        return std::nullopt;
    return SeamCrossfade { std::max(s.crossfadeBefore, 0.0), std::max(s.crossfadeAfter, 0.0) };
}

// State carried from one section to the next. The map, bar map and guide pads are held by
// reference and must outlive the walk.
struct Walk {
    Walk(const std::vector<MapSection>& m, const BarMap& b, const QStringList& pads) : map(m), barMap(b), guidePads(pads) {}

    const std::vector<MapSection>& map;
    const BarMap& barMap;
    const QStringList& guidePads;

    double cursor = 0;
    // Source beat before which a click loop finds its click: the end of the last map section laid,
    // or the starting value buildPlan sets.
    double clickReference = 0;
    // Beats per bar for a click loop without a meter of its own.
    double barLength = 4;
    std::vector<Segment> windows;
    std::vector<PlacedSection> placed;
    // Window of each placed map section; none for click loops and count-ins.
    std::vector<std::optional<size_t>> windowOfPlaced;
    QStringList warnings;
    // Source end of the last map section laid; empty when none was, which buildPlan treats as an
    // empty arrangement.
    std::optional<double> lastOrdinaryEnd;

    // Keeps placed and windowOfPlaced the same length, as skipFades reads them by one index.
    void place(PlacedSection section, std::optional<size_t> window)
    {
        placed.push_back(std::move(section));
        windowOfPlaced.push_back(window);
    }

    void clickLoop(const ArrangedSection& s)
    {
        const bool hasMeter = s.clickLoopNumerator > 0 && s.clickLoopDenominator > 0;
        // Counted in quarter-note beats: 6/8 gives 6 * 4 / 8 = 3.
        const double beatsPerBar = hasMeter ? double(s.clickLoopNumerator) * 4.0 / double(s.clickLoopDenominator)
                                            : (barLength > emptyLength ? barLength : 4.0);
        const int64_t countInBars = !s.clickLoopCountIn ? 0 : (s.clickLoopCountInBars >= 2 ? 2 : 1);
        // A hand-edited card may ask for any count; the per-bar windows must stay countable.
        const int64_t loopBars = std::min(s.clickLoopBars, maxClickLoopBars - countInBars);
        if (loopBars < s.clickLoopBars)
            warnings << kQuote + loopName(s) + kQuote + QStringLiteral(" is cut to ")
                    + QString::number(loopBars) + QStringLiteral(" bars");
        const int64_t bars = loopBars + countInBars;
        const std::optional<double> tempo = s.clickLoopBPM > 0 ? std::optional<double>(s.clickLoopBPM) : std::nullopt;
        std::optional<TimeSignature> meter;
        if (hasMeter)
            meter = TimeSignature { s.clickLoopNumerator, s.clickLoopDenominator };

        // A loop with its own meter reads one stretch of all its bars, ending at the reference: 8
        // bars of 4/4 before beat 64 read 32 to 64. Near the song start the stretch begins at 0
        // and keeps its length.
        if (hasMeter) {
            const double length = double(bars) * beatsPerBar;
            const double start = std::max(clickReference - length, 0.0);
            windows.push_back(Segment { start, start + length, cursor, true, tempo, meter, false });
        } else {
            // Otherwise the one bar before the reference is read again for each bar: with 4-beat
            // bars and the reference at 64, each window reads 60 to 64 and lands 4 beats after the
            // one before.
            const double start = std::max(clickReference - beatsPerBar, 0.0);
            for (int64_t j = 0; j < bars; ++j)
                windows.push_back(Segment { start, start + beatsPerBar, cursor + double(j) * beatsPerBar, true, tempo,
                    std::nullopt, false });
        }

        if (countInBars > 0) {
            PlacedSection countIn;
            countIn.name = QStringLiteral("COUNT-IN");
            countIn.beat = cursor;
            countIn.endBeat = cursor + double(countInBars) * beatsPerBar;
            // A set countBar is what marks a count-in for writeRestOfLyrics, so it is filled even
            // when the loop has no meter, from the meter in force in the bar read.
            countIn.countBar = meter ? *meter : meterBefore(clickReference - beatsPerBar);
            cursor = countIn.endBeat;
            place(std::move(countIn), std::nullopt);
        }

        PlacedSection loop;
        loop.name = loopName(s);
        loop.beat = cursor;
        loop.endBeat = cursor + double(loopBars) * beatsPerBar;
        loop.loopCount = std::max<int64_t>(s.loopCount, 0);
        loop.crossfade = crossfadeOf(s);
        loop.restOfLyrics = s.restOfLyrics;
        loop.loopLyrics = s.clickLoopLyrics;
        cursor = loop.endBeat;
        place(std::move(loop), std::nullopt);
    }

    // Takes the last segment that starts at or before the beat, which relies on the segments being
    // in beat order; 4/4 when none does.
    TimeSignature meterBefore(double beat) const
    {
        std::optional<TimeSignature> found;
        for (const BarMap::Segment& segment : barMap.segments)
            if (segment.startBeat <= beat + sameBeat)
                found = segment.signature;
        return found.value_or(TimeSignature { 4, 4 });
    }

    // Lays one map section, or none: a bad index or an empty window returns before the cursor
    // moves, so the next section closes up.
    void mapSection(const ArrangedSection& s, bool skipped)
    {
        if (s.mapIndex < 0 || s.mapIndex >= int64_t(map.size())) {
            warnings << QStringLiteral("arrangement refers to section ") + QString::number(s.mapIndex)
                    + QStringLiteral(", which the map does not have");
            return;
        }
        const MapSection& m = map[size_t(s.mapIndex)];
        const QString shown = baseName(m.name, s.renameTo);

        if (!tressom::trimSpacesTabs(s.renameTo).isEmpty() && !guidePads.isEmpty()
            && !guidePads.contains(spokenName(s.renameTo)))
            warnings << QStringLiteral("the guide cannot say ") + kQuote + s.renameTo + kQuote
                    + QStringLiteral(" \u2014 its rack has no phrase for it, ")
                    + QStringLiteral("so that section is announced by name on the timeline but not spoken");

        const int64_t trimStart = std::max<int64_t>(s.trimStartBars, 0);
        const int64_t trimEnd = std::max<int64_t>(s.trimEndBars, 0);
        // Cuts are measured through the bar map, so bars of changing length count at their own
        // size. For 8 bars of 4/4 from beat 32 to 64, trimmed by 1 and 2, the start cut is 4 and
        // the end cut 8, which leaves 36 to 56.
        const double startCut = trimStart == 0 ? 0 : barMap.beatAtBar(addBars(m.bar, trimStart)) - barMap.beatAtBar(m.bar);
        const int64_t endBar = addBars(addBars(m.bar, m.barCount), -trimEnd);
        const double endCut = trimEnd == 0 ? 0 : barMap.beatAtBar(addBars(endBar, trimEnd)) - barMap.beatAtBar(endBar);
        const double windowStart = m.beat + startCut;
        const double windowEnd = m.endBeat - endCut;
        const double length = windowEnd - windowStart;

        // Also catches odd map entries (an end before the start) and NaN lengths. A map entry of no
        // length left untrimmed (an "End" at the last locator) has nothing to play and nothing
        // the user cut, so it goes without a word.
        if (!(length > emptyLength)) {
            const double ownLength = m.endBeat - m.beat;
            const bool emptyAsMapped = trimStart == 0 && trimEnd == 0 && ownLength >= -sameBeat && ownLength <= emptyLength;
            if (!emptyAsMapped)
                warnings << kQuote + m.name + kQuote + QStringLiteral(" is trimmed away to nothing and was skipped");
            return;
        }
        if (m.barCount > 0 && addBars(trimStart, trimEnd) >= m.barCount)
            warnings << kQuote + m.name + kQuote + QStringLiteral(" is trimmed by its whole length");

        const size_t window = windows.size();
        windows.push_back(Segment { windowStart, windowEnd, cursor, false, std::nullopt, std::nullopt, false });
        lastOrdinaryEnd = windowEnd;

        PlacedSection section;
        section.name = shown;
        section.mapIndex = s.mapIndex;
        section.beat = cursor;
        section.endBeat = cursor + length;
        // The untrimmed start, since annotations and lyric spans are looked up by where the
        // section begins in the source.
        section.srcBeat = m.beat;
        section.loopCount = std::max<int64_t>(s.loopCount, 0);
        section.countIn = s.countIn;
        section.crossfade = crossfadeOf(s);
        section.flags.skip = skipped;
        section.restOfLyrics = s.restOfLyrics && !skipped;
        place(std::move(section), window);

        // A click loop that follows takes its bar length from the last bar kept here, and its
        // click from before the trimmed end.
        const int64_t lastBar = std::max(m.bar, addBars(endBar, -1));
        barLength = barLengthAt(barMap, lastBar);
        cursor += length;
        clickReference = windowEnd;
    }

    // One fade per run of skipped sections, into the played section after it; both seams of
    // the run stay cuts.
    std::vector<SkipFade> skipFades()
    {
        std::vector<SkipFade> fades;
        size_t i = 0;
        while (i < placed.size()) {
            if (!placed[i].flags.skip) {
                ++i;
                continue;
            }
            size_t b = i + 1;
            while (b < placed.size() && placed[b].flags.skip)
                ++b;
            // A run at the end has no played section to fade into.
            if (b == placed.size())
                break;
            const std::optional<SeamCrossfade>& fade = placed[b].crossfade;
            if (fade && fade->before + fade->after > 0 && windowOfPlaced[i] && windowOfPlaced[b]) {
                // Stops mergeSegments from joining these windows to the one before them, which
                // would hide the seam.
                windows[*windowOfPlaced[i]].hardEdge = true;
                windows[*windowOfPlaced[b]].hardEdge = true;
                fades.push_back(SkipFade { placed[i].beat, placed[b - 1].endBeat, *fade });
            }
            i = b;
        }
        return fades;
    }

    void announceSkips()
    {
        const bool anySkipped = std::any_of(placed.begin(), placed.end(), [](const PlacedSection& p) { return p.flags.skip; });
        if (!anySkipped)
            return;
        std::vector<SectionFlags> flags;
        QStringList labels;
        flags.reserve(placed.size());
        for (const PlacedSection& p : placed) {
            flags.push_back(p.flags);
            labels << announceLabel(p.name);
        }
        for (const auto& [index, target] : AbleSetArrangement::jumpTargets(flags, labels)) {
            const size_t i = size_t(index);
            if (i + 1 >= placed.size() || !placed[i + 1].flags.skip)
                continue;
            placed[i].announce = target;
            if (!guidePads.isEmpty() && !guidePads.contains(spokenName(target)))
                warnings << QStringLiteral("the guide has no phrase for ") + kQuote + target + kQuote
                        + QStringLiteral(", so the bar before it ") + QStringLiteral("(after ") + labels[qsizetype(i)]
                        + QStringLiteral(") keeps announcing the skipped section");
        }
    }
};

} // namespace

std::vector<Segment> mergeSegments(const std::vector<Segment>& segments)
{
    std::vector<Segment> joined;
    joined.reserve(segments.size());
    for (const Segment& s : segments) {
        if (!joined.empty()) {
            Segment& last = joined.back();
            // Two windows join when the second goes on where the first ends in both source and
            // output: 0 to 32 at 0 and 32 to 64 at 32 become 0 to 64, but not if the second lands
            // at 64. Control-only windows stay single.
            const bool continues = !last.controlOnly && !s.controlOnly && !s.hardEdge
                && std::abs(s.srcStart - last.srcEnd) < sameBeat
                && std::abs(s.dstStart - (last.srcEnd - last.srcStart + last.dstStart)) < sameBeat;
            if (continues) {
                last.srcEnd = s.srcEnd;
                continue;
            }
        }
        joined.push_back(s);
    }
    return joined;
}

Plan buildPlan(const std::vector<MapSection>& map, const QString& name, const std::vector<ArrangedSection>& sections,
    bool viaAbleSet, const BarMap& barMap, double sourceEnd, const QStringList& guidePads)
{
    if (map.empty())
        throw RenderError::emptyMap();
    if (sections.empty())
        throw RenderError::emptyArrangement();

    const bool hasMapSection
        = std::any_of(sections.begin(), sections.end(), [](const ArrangedSection& s) { return s.clickLoopBars <= 0; });
    // A plan of click loops alone is a song of its own: the map sections AbleSet would skip have
    // no place in it.
    const AbleSetArrangement::Layout physical
        = AbleSetArrangement::physicalSections(sections, int64_t(map.size()), viaAbleSet && hasMapSection);

    Walk walk(map, barMap, guidePads);
    double startBeat = 0;
    int64_t referenceBar = 1;
    // With map sections the output starts at the first section's source beat, which leaves room
    // for the lead-in added below. Click loops alone start at 0 and take their click from the end
    // of the map.
    if (hasMapSection) {
        startBeat = map.front().beat;
        walk.clickReference = map.front().beat;
        referenceBar = map.front().bar;
    } else {
        walk.clickReference = map.back().endBeat;
        referenceBar = std::max<int64_t>(addBars(addBars(map.back().bar, map.back().barCount), -1), 1);
    }
    walk.barLength = barLengthAt(barMap, referenceBar);
    walk.cursor = startBeat;

    for (const PhysicalSection& p : physical) {
        if (p.instance.clickLoopBars > 0)
            walk.clickLoop(p.instance);
        else
            walk.mapSection(p.instance, p.skipped);
    }

    // Map sections were asked for, yet none could be laid.
    if (hasMapSection && !walk.lastOrdinaryEnd)
        throw RenderError::emptyArrangement();

    // Must come before the lead-in window is inserted at the front, which shifts the window
    // indices kept in windowOfPlaced.
    std::vector<SkipFade> skipFades = walk.skipFades();

    if (startBeat > emptyLength)
        walk.windows.insert(walk.windows.begin(), Segment { 0, startBeat, 0, false, std::nullopt, std::nullopt, false });

    Plan plan;
    plan.barMap = barMap;
    plan.sourceEnd = sourceEnd;
    plan.outputEnd = walk.cursor;

    // A song of click loops alone ends with its last loop: no tail is added, and its name goes to
    // the title locator.
    if (!hasMapSection) {
        plan.segments = mergeSegments(walk.windows);
        plan.placed = std::move(walk.placed);
        plan.warnings = std::move(walk.warnings);
        plan.titleOverride = name;
        return plan;
    }

    // The tail carries whatever the source holds past its end to the output's end. Starting at the
    // later of the two ends keeps it from laying the last section's final beats a second time.
    const double tailStart = std::max(sourceEnd, *walk.lastOrdinaryEnd);
    walk.windows.push_back(Segment { tailStart, kInfinity, walk.cursor, false, std::nullopt, std::nullopt, false });
    plan.segments = mergeSegments(walk.windows);
    const Segment& first = plan.segments.front();
    // An untouched song joins into one window from 0 without end: sections 0 to 32 and 32 to 64
    // and a tail from 64 all continue each other.
    plan.isIdentity = plan.segments.size() == 1 && first.srcStart < sameBeat
        && std::abs(first.dstStart - first.srcStart) < sameBeat && first.srcEnd >= sourceEnd - sameBeat;

    // Reads and changes the placed sections, so it must run before they are moved into the plan.
    walk.announceSkips();
    const double mapEnd = map.back().endBeat;
    if (sourceEnd > 0 && std::abs(sourceEnd - mapEnd) > 1)
        walk.warnings << QStringLiteral("the map ends at beat ") + fixed3(mapEnd) + QStringLiteral(" but SONG END is at ")
                + fixed3(sourceEnd);

    plan.placed = std::move(walk.placed);
    plan.warnings = std::move(walk.warnings);
    plan.viaAbleSet = viaAbleSet;
    plan.skipFades = std::move(skipFades);
    return plan;
}

// Turns a RenderError into null, which callers must check for; other exceptions pass through.
std::shared_ptr<const Plan> buildSharedPlan(const std::vector<MapSection>& map, const QString& name,
    const std::vector<ArrangedSection>& sections, bool viaAbleSet, const BarMap& barMap, double sourceEnd,
    const QStringList& guidePads)
{
    try {
        return std::make_shared<const Plan>(buildPlan(map, name, sections, viaAbleSet, barMap, sourceEnd, guidePads));
    } catch (const RenderError&) {
        return nullptr;
    }
}

} // namespace ArrangementRenderer
