#include "document/SetlistRegions.h"

#include "document/TimedOrder.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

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

bool isSongEnd(const QString& name)
{
    return name.toUpper() == QLatin1String("SONG END");
}

bool isTitleLocatorName(const QString& name)
{
    return !name.startsWith(QLatin1Char('>')) && name.contains(QLatin1Char('{'));
}

// The title part of a title locator's name: the text before its braces part, trimmed; the
// whole name when it has no braces part ("{" followed later by "}").
QString titleOf(const QString& name)
{
    qsizetype open = name.indexOf(QLatin1Char('{'));
    qsizetype close = name.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < 0 || close < open)
        return name;
    return tressom::trimSpacesTabs(name.left(open));
}

QString sectionNameOf(const QString& name)
{
    qsizetype i = 0;
    while (i < name.size() && name.at(i) == QLatin1Char('>'))
        ++i;
    return tressom::trimSpacesTabs(name.mid(i));
}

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
    TemplateSongBuilder::sortByBeat(marks);
    if (marks.empty())
        return regions;

    const std::vector<MeterEvent> meterEvents = masterMeterEvents(liveSet);

    std::vector<double> songEnds;
    std::vector<double> starts;
    for (const Mark& m : marks) {
        if (isSongEnd(m.name))
            songEnds.push_back(m.time);
        else if (isTitleLocatorName(m.name))
            starts.push_back(m.time);
    }
    if (starts.empty())
        starts.push_back(marks.front().time);

    const double infinity = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < starts.size(); ++i) {
        const double start = starts[i];
        const double next = i + 1 < starts.size() ? starts[i + 1] : infinity;
        double end = next;
        for (double e : songEnds)
            if (start + kEpsilon < e && e <= next + kEpsilon) {
                end = std::min(e, next);
                break;
            }
        // A start without a later end (or a second title at the same beat) makes no region.
        if (!(end > start) || std::isinf(end))
            continue;

        Region region;
        region.startBeat = start;
        region.endBeat = end;
        region.title = QString();
        for (const Mark& m : marks)
            if (std::fabs(m.time - start) <= kEpsilon) {
                region.title = titleOf(m.name);
                break;
            }
        for (const Mark& m : marks) {
            if (!(start + kEpsilon < m.time && m.time < end - kEpsilon))
                continue;
            if (isSongEnd(m.name))
                continue;
            if (!m.name.startsWith(QLatin1Char('>')) && m.name.contains(QLatin1Char('{')))
                continue;
            region.sections.push_back({ m.time, sectionNameOf(m.name) });
        }

        int64_t opening = 201;
        if (!meterEvents.empty()) {
            opening = meterEvents.front().value;
            for (const MeterEvent& e : meterEvents)
                if (e.time <= start + kEpsilon)
                    opening = e.value;
        }
        region.meter.push_back({ start, opening });
        for (const MeterEvent& e : meterEvents)
            if (start + kEpsilon < e.time && e.time < end - kEpsilon)
                region.meter.push_back({ e.time, e.value });

        regions.push_back(std::move(region));
    }
    return regions;
}

} // namespace SetlistRegions
