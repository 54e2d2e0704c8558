/*
 * Rebuilds the songs of a set from its locators and its master track's meter events. read() sorts
 * the locators by time, picks out title locators and song ends, and lets each title run to its
 * song end or to the next title, whichever comes first. Other locators inside that span become
 * sections, and the meter events are cut to the same span. The searches need lists sorted by time,
 * and comparisons at the borders allow a millionth of a beat.
 */
#include "document/SetlistRegions.h"

#include "document/SetTitles.h"
#include "document/TimedOrder.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace SetlistRegions {

namespace {

constexpr double kEpsilon = 0.000001;

struct Mark {
    double time = 0;
    QString name;
};

struct MeterEvent {
    double time = 0;
    int64_t value = 201;
};

// The whole name must match, in any case: "Song End" counts, while "Song End 2" is treated as a
// section.
bool isSongEnd(const QString& name)
{
    return name.toUpper() == QLatin1String("SONG END");
}

// The title of a title locator's name; the whole name when it has no braces part.
QString titleOf(const QString& name)
{
    if (std::optional<SetTitles::TitleParts> parts = SetTitles::parseTitle(name))
        return parts->title;
    return name;
}

// Index of the first item whose time is at least t (items sorted by time).
template <typename T>
size_t firstAtOrAfter(const std::vector<T>& items, double t)
{
    return size_t(std::partition_point(items.begin(), items.end(), [t](const T& x) { return x.time < t; }) - items.begin());
}

// Drops the whole run of ">" at the front before trimming, so ">> Verse " gives "Verse"; a ">"
// further in stays.
QString sectionNameOf(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name.at(i) == QLatin1Char('>'))
        ++i;
    return tressom::trimSpacesTabs(name.mid(i));
}

// Events without a readable Time and Value are left out, so the result can be empty; read() then
// opens each song with 201.
std::vector<MeterEvent> masterMeterEvents(const XMLElement& liveSet)
{
    std::vector<MeterEvent> out;
    XMLElement master = liveSet.firstChild("MasterTrack");
    if (!master)
        master = liveSet.firstChild("MainTrack");
    if (!master)
        return out;
    master.forEachDescendant("EnumEvent", [&](const XMLElement& e) {
        const char* time = e.attributeOrNull("Time");
        const char* value = e.attributeOrNull("Value");
        if (!time || !value)
            return;
        std::optional<double> t = tressom::parseDouble(std::string_view(time));
        std::optional<int64_t> v = tressom::parseInt64(std::string_view(value));
        if (t && v)
            out.push_back({ *t, *v });
    });
    TemplateSongBuilder::sortByBeat(out);
    return out;
}

} // namespace

std::vector<Region> read(const XMLElement& root)
{
    std::vector<Region> regions;
    XMLElement liveSet = root.firstChild("LiveSet");
    if (!liveSet)
        return regions;

    std::vector<Mark> marks;
    for (const XMLElement& locator : liveSet.element("Locators/Locators").children("Locator")) {
        const char* time = locator.firstChild("Time").attributeOrNull("Value");
        if (!time)
            continue;
        std::optional<double> t = tressom::parseDouble(std::string_view(time));
        if (!t)
            continue;
        marks.push_back({ *t, tressom::qs(locator.firstChild("Name").attributeOrNull("Value")) });
    }
    // songEnds and starts are filled in this order, which the binary search for a song's end and
    // the step to the next title depend on.
    TemplateSongBuilder::sortByBeat(marks);
    if (marks.empty())
        return regions;

    const std::vector<MeterEvent> meterEvents = masterMeterEvents(liveSet);

    std::vector<double> songEnds;
    std::vector<double> starts;
    for (const Mark& m : marks) {
        if (isSongEnd(m.name))
            songEnds.push_back(m.time);
        else if (SetTitles::isTitleLocatorName(m.name))
            starts.push_back(m.time);
    }
    // With no title at all, everything from the first locator on counts as one song, and the flag
    // lets its title come from a locator without a braces part.
    const bool titled = !starts.empty();
    if (!titled)
        starts.push_back(marks.front().time);

    const double infinity = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < starts.size(); ++i) {
        const double start = starts[i];
        const double next = i + 1 < starts.size() ? starts[i + 1] : infinity;
        double end = next;
        // Song ends at the start itself are skipped, as they close the song before. With titles at
        // 0 and 64 and song ends at 64 and 120, the first song takes 64 and the second passes over
        // it to 120. Without the one at 120 the second would stay at infinity and be dropped.
        const auto firstEnd = std::upper_bound(songEnds.begin(), songEnds.end(), start + kEpsilon);
        if (firstEnd != songEnds.end() && *firstEnd <= next + kEpsilon)
            end = std::min(*firstEnd, next);
        // A start without a later end (or a second title at the same beat) makes no region.
        if (!(end > start) || std::isinf(end))
            continue;

        Region region;
        region.startBeat = start;
        region.endBeat = end;
        // The title locator at the start, not the song end of a song that ends right there.
        for (size_t k = firstAtOrAfter(marks, start - kEpsilon); k < marks.size() && marks[k].time <= start + kEpsilon; ++k)
            if (std::fabs(marks[k].time - start) <= kEpsilon && (!titled || SetTitles::isTitleLocatorName(marks[k].name))) {
                region.title = titleOf(marks[k].name);
                break;
            }
        // A locator at the end beat is left out here, since the next song may start there.
        for (size_t k = firstAtOrAfter(marks, start + kEpsilon); k < marks.size() && marks[k].time < end - kEpsilon; ++k) {
            const Mark& m = marks[k];
            if (!(start + kEpsilon < m.time) || isSongEnd(m.name) || SetTitles::isTitleLocatorName(m.name))
                continue;
            region.sections.push_back({ m.time, sectionNameOf(m.name) });
        }

        int64_t opening = 201;
        if (!meterEvents.empty()) {
            // The last event at most S + eps, else the first one.
            const size_t after = size_t(std::upper_bound(meterEvents.begin(), meterEvents.end(), start + kEpsilon,
                                            [](double t, const MeterEvent& e) { return t < e.time; })
                - meterEvents.begin());
            // With events at 0 and 32, a song starting at 40 opens with the value set at 32. If
            // the first event comes only after the start, its value is used for the opening too.
            opening = after > 0 ? meterEvents[after - 1].value : meterEvents.front().value;
        }
        region.meter.push_back({ start, opening });
        // Takes up strictly after the events the opening value already covers, so no change is
        // entered twice.
        for (size_t k = firstAtOrAfter(meterEvents, start + kEpsilon); k < meterEvents.size() && meterEvents[k].time < end - kEpsilon; ++k)
            if (start + kEpsilon < meterEvents[k].time)
                region.meter.push_back({ meterEvents[k].time, meterEvents[k].value });

        regions.push_back(std::move(region));
    }
    return regions;
}

} // namespace SetlistRegions
