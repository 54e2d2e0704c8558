/*
 * Works out what deleting or duplicating the section at a beat would do to a set, as a dry run
 * that only reads. planOf finds the section and its song region, derives the beat range and the
 * signed shift, then sorts clips, locators and master events by where they lie against that range.
 * The operation changes only the sign of the shift; cuts and counts come out the same for both.
 * Exceptions end in plan, which turns them into no plan.
 */
#include "render/SectionSplicePlan.h"

#include "document/ALSDocument.h"
#include "document/BarMap.h"
#include "document/LaneToolkit.h"
#include "document/SectionClips.h"
#include "document/SectionSplice.h"
#include "document/SetlistRegions.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace SectionSplice {

namespace {

// Tolerance in beats for every edge test. Without it a clip ending at 64.0000004 would be listed
// as cut by a section starting at 64.
constexpr double kEpsilon = 0.000001;

// "%.4f" in the C locale whatever the user's locale is.
QString fourDecimals(double value)
{
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    // A number too long for the buffer lands here; QString::number also writes in the C locale.
    if (ec != std::errc())
        return QString::number(value, 'f', 4);
    return QString::fromLatin1(buf, int(end - buf));
}

// NaN is refused because it fails every comparison, which would let a clip pass all the edge tests
// and count as in range.
std::optional<double> childNumber(const XMLElement& element, const char* child)
{
    const char* text = element.firstChild(child).attributeOrNull("Value");
    if (!text)
        return std::nullopt;
    std::optional<double> v = tressom::parseDouble(std::string_view(text));
    if (v && std::isnan(*v))
        return std::nullopt;
    return v;
}

// Gives nullopt when the set does not load, no section starts at or before the beat, or the
// section has no length.
std::optional<Plan> planOf(const QString& path, Operation operation, double beat)
{
    std::unique_ptr<ALSDocument> doc = TemplateSongBuilder::loadSetQuietly(path);
    if (!doc)
        return std::nullopt;
    const XMLElement root = doc->root();
    const BarMap bars = BarMap::read(path, BarMap::defaultTolerance);
    std::vector<std::pair<double, QString>> sections = TemplateSongBuilder::loadClipStartsAndNames(path, QStringLiteral("SECTIONS +CC"));
    std::stable_sort(sections.begin(), sections.end(), [](const auto& a, const auto& b) { return a.first < b.first; });

    // Needs the sorted order. With starts 0, 32 and 64, beat 40 makes 64 the next section and 32
    // the chosen one; beat 32 also chooses 32. Of several sections at one beat the last is taken.
    auto after = std::partition_point(sections.begin(), sections.end(), [&](const auto& s) { return s.first <= beat + kEpsilon; });
    if (after == sections.begin())
        return std::nullopt;
    const auto section = std::prev(after);

    Plan p;
    p.operation = operation;
    p.sectionName = section->second;
    p.startBeat = section->first;

    const std::vector<SetlistRegions::Region> regions = SetlistRegions::read(root);
    const SetlistRegions::Region* region = nullptr;
    // Where two songs touch, the tolerance lets both match the shared beat. Searching from the
    // back picks the later one in the list.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (it->startBeat - kEpsilon <= p.startBeat && p.startBeat < it->endBeat + kEpsilon) {
            region = &*it;
            break;
        }
    // Outside a region the last section falls back to its own start as its end, so it has no
    // length and yields no plan.
    const double songEnd = region ? region->endBeat : sections.back().first;
    if (region)
        p.songTitle = region->title;

    p.endBeat = after != sections.end() ? after->first : songEnd;
    if (!(p.endBeat > p.startBeat))
        return std::nullopt;
    const double length = p.endBeat - p.startBeat;
    // Deleting beats 32 to 48 gives -16, duplicating them gives 16.
    p.shiftBeats = operation == Operation::del ? -length : length;

    const BarMap::Position start = bars.position(p.startBeat);
    const BarMap::Position end = bars.position(p.endBeat);
    if (!start.isOnBar)
        p.warnings << QStringLiteral("section starts %1 beats off the bar line").arg(fourDecimals(start.offset));
    if (!end.isOnBar)
        p.warnings << QStringLiteral("section ends %1 beats off the bar line").arg(fourDecimals(end.offset));
    if (!region)
        p.warnings << QStringLiteral("section is not inside any song region");
    if (std::fabs(p.endBeat - songEnd) <= kEpsilon && regions.size() > 1)
        p.warnings << QStringLiteral("section runs to this song's end; later songs shift with it");

    const double s = p.startBeat;
    const double e = p.endBeat;
    for (const XMLElement& track : trackElements(root)) {
        const std::optional<std::string> lane = track.value("Name/EffectiveName");
        const QString laneName = lane ? tressom::qs(*lane) : QStringLiteral("?");
        // For a section from 32 to 48, a clip at 16 to 32 is ignored, 48 to 64 is shifted, 32 to
        // 40 is in range, and 24 to 56 is cut at both 32 and 48.
        for (const XMLElement& clip : arrangementClips(track)) {
            const std::optional<double> clipStart = childNumber(clip, "CurrentStart");
            const std::optional<double> clipEnd = childNumber(clip, "CurrentEnd");
            if (!clipStart || !clipEnd)
                continue;
            if (*clipEnd <= s + kEpsilon)
                continue;
            if (*clipStart >= e - kEpsilon) {
                ++p.clipsShifted;
                continue;
            }
            const bool before = *clipStart < s - kEpsilon;
            const bool beyond = *clipEnd > e + kEpsilon;
            if (!before && !beyond) {
                ++p.clipsInRange;
                continue;
            }
            // The 0 is filled in by the copies below, one for each edge the clip crosses.
            const ClipCut cut { laneName, tressom::qs(clip.value("Name").value_or(std::string())), *clipStart, *clipEnd, 0,
                clip.value("IsWarped").value_or(std::string()) == "true" };
            if (before)
                p.cuts.push_back([&] { ClipCut c = cut; c.cutAt = s; return c; }());
            if (beyond)
                p.cuts.push_back([&] { ClipCut c = cut; c.cutAt = e; return c; }());
        }
    }

    // A locator exactly on the section's end belongs to what follows, so it moves too.
    for (const XMLElement& locator : root.element("LiveSet/Locators/Locators").children("Locator"))
        if (std::optional<double> t = childNumber(locator, "Time"); t && *t >= e - kEpsilon)
            ++p.locatorsShifted;
    for (double t : masterEventTimes(root, "Tempo"))
        if (t >= e - kEpsilon)
            ++p.tempoPointsShifted;
    for (double t : masterEventTimes(root, "TimeSignature"))
        if (t >= e - kEpsilon)
            ++p.meterPointsShifted;

    p.startBar = start.bar;
    // Counts bar numbers, not beats: from bar 9 to bar 13 is 4, and a section within one bar gives
    // 0.
    p.barCount = std::max<int64_t>(0, end.bar - start.bar);
    return p;
}

} // namespace

QString rawValue(Operation operation)
{
    return operation == Operation::duplicate ? QStringLiteral("duplicate") : QStringLiteral("delete");
}

// Inverts rawValue by trying each operation, so the words are spelled in one place. The match is
// exact and case-sensitive.
std::optional<Operation> operationFromRawValue(const QString& raw)
{
    for (Operation o : allOperations)
        if (rawValue(o) == raw)
            return o;
    return std::nullopt;
}

std::optional<Plan> plan(const QString& path, Operation operation, double beat)
{
    try {
        return planOf(path, operation, beat);
    } catch (...) {
        // A dry run reports nothing it cannot read.
        return std::nullopt;
    }
}

} // namespace SectionSplice
