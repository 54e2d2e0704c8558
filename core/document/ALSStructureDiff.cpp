/*
 * Reduces a set's XML tree to a small value snapshot and turns two such snapshots into a list of
 * worded differences. snapshot gathers the lanes through laneOf, then the locator, tempo and meter
 * times and the scene and track counts; readSnapshot does the same from a path. compare reads only
 * the two snapshots, so the one taken before a rewrite stays usable after its document has changed
 * or gone. It compares the totals first, then pairs the lanes by name and leaves the wording of a
 * pair to appendLaneDifferences.
 */
#include "document/ALSStructureDiff.h"

#include "document/ALSDocument.h"
#include "document/LaneToolkit.h"
#include "document/SectionSplice.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"

#include <algorithm>
#include <cmath>

namespace ALSStructureDiff {

using tressom::qs;

namespace {

// Starts this close to the previous clip's start or end count as touching, not as out of order.
constexpr double kTolerance = 0.000001;

// An empty result makes laneOf pass over the clip and snapshot pass over the locator.
std::optional<double> childValue(const XMLElement& element, const char* child)
{
    return tressom::parseFiniteDouble(element.firstChild(child).attributeOrNull("Value"));
}

LaneSummary laneOf(const XMLElement& track)
{
    LaneSummary lane;
    const char* name = track.element("Name/EffectiveName").attributeOrNull("Value");
    lane.name = name ? qs(name) : QStringLiteral("?");
    lane.kind = qs(track.name());
    std::optional<std::pair<double, double>> previous;
    for (const XMLElement& clip : SectionSplice::arrangementClips(track)) {
        const std::optional<double> start = childValue(clip, "CurrentStart");
        const std::optional<double> end = childValue(clip, "CurrentEnd");
        // A clip passed over here leaves `previous` as it was, so the next clip is measured
        // against the last one that had both times.
        if (!start || !end)
            continue;
        ++lane.clipCount;
        // The earliest start and latest end are searched for over all counted clips, because the
        // stored order may not be ascending.
        if (!lane.firstStart || *start < *lane.firstStart)
            lane.firstStart = *start;
        if (!lane.lastEnd || *end > *lane.lastEnd)
            lane.lastEnd = *end;
        // Only the clip stored directly before counts: that is the pair Live plays in turn.
        if (previous) {
            // With a previous clip from 8 to 16, a start at 4 sets both flags, a start at 12 sets
            // only the overlap, and a start at 16 sets neither.
            if (*start < previous->first - kTolerance)
                lane.outOfOrder = true;
            if (*start < previous->second - kTolerance)
                lane.overlapping = true;
        }
        previous = std::make_pair(*start, *end);
    }
    return lane;
}

std::vector<double> sorted(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times;
}

int64_t elementCount(const XMLElement& parent)
{
    int64_t count = 0;
    // The tree keeps white space and comments as nodes of their own, so counting all children
    // would make the result depend on the file's layout. A missing parent has no children and
    // gives 0.
    for (pugi::xml_node n = parent.node().first_child(); n; n = n.next_sibling())
        count += n.type() == pugi::node_element ? 1 : 0;
    return count;
}

QString decimal(int64_t value)
{
    return QString::number(value);
}

QString number(double value)
{
    return qs(tressom::formatNumberKeepingPoint(value));
}

QString laneLabel(const QString& name, const char* suffix)
{
    return QStringLiteral("lane \"") + name + QLatin1Char('"') + QLatin1String(suffix);
}

void appendLaneDifferences(const QString& name, const LaneSummary* before, const LaneSummary* after,
                           std::vector<Difference>& lines)
{
    if (before && !after) {
        lines.push_back({ laneLabel(name, ""), QStringLiteral("present"), QStringLiteral("REMOVED") });
        return;
    }
    if (!before && after) {
        lines.push_back({ laneLabel(name, ""), QStringLiteral("absent"), QStringLiteral("added") });
        return;
    }
    // Both pointers are set from here on, provided the caller passed at least one lane; a lane
    // found on one side only has already returned with its single line.
    if (before->clipCount != after->clipCount)
        lines.push_back({ laneLabel(name, " clips"), decimal(before->clipCount), decimal(after->clipCount) });
    // -1 stands for a lane without counted clips. Two empty lanes therefore match, while a lane
    // that ended at 32 and lost its clips is reported as going from 32 to -1.
    const double endBefore = before->lastEnd.value_or(-1.0);
    const double endAfter = after->lastEnd.value_or(-1.0);
    // A NaN compares unequal to everything, itself included.
    if (!(endBefore == endAfter))
        lines.push_back({ laneLabel(name, " last end"), number(endBefore), number(endAfter) });
    // Only a problem that is new in `after` gets a line here and below; one that was there before,
    // or has gone since, adds nothing.
    if (!before->outOfOrder && after->outOfOrder)
        lines.push_back({ laneLabel(name, " ORDER"), QStringLiteral("ascending"),
                          QStringLiteral("OUT OF ORDER — Live will silently drop clips") });
    if (!before->overlapping && after->overlapping)
        lines.push_back({ laneLabel(name, " OVERLAP"), QStringLiteral("clean"),
                          QStringLiteral("clips overlap — Live rejects or truncates") });
}

} // namespace

bool NameLess::operator()(const QString& a, const QString& b) const
{
    return tressom::unicodeScalarLess(a, b);
}

int64_t Snapshot::totalClips() const
{
    int64_t total = 0;
    for (const LaneSummary& lane : lanes)
        total += lane.clipCount;
    return total;
}

// Judges the lanes of this snapshot alone, so problems that were there before a rewrite are listed
// too. The lanes are copies, in the snapshot's name order.
std::vector<LaneSummary> Snapshot::problemLanes() const
{
    std::vector<LaneSummary> problems;
    for (const LaneSummary& lane : lanes)
        if (lane.outOfOrder || lane.overlapping)
            problems.push_back(lane);
    return problems;
}

Snapshot snapshot(const XMLElement& root)
{
    Snapshot s;
    for (const XMLElement& track : SectionSplice::trackElements(root))
        s.lanes.push_back(laneOf(track));
    // The sort has to be stable: tracks sharing a name stay in track order, and lanesByName relies
    // on that to pick the first of them.
    std::stable_sort(s.lanes.begin(), s.lanes.end(),
                     [](const LaneSummary& a, const LaneSummary& b) { return NameLess()(a.name, b.name); });

    const XMLElement liveSet = root.firstChild("LiveSet");
    for (const XMLElement& locator : liveSet.firstChild("Locators").firstChild("Locators").children("Locator"))
        if (std::optional<double> t = childValue(locator, "Time"))
            s.locatorTimes.push_back(*t);
    // compare looks only at how many times there are, but the equality of two snapshots compares
    // the values in order, hence the sorting.
    s.locatorTimes = sorted(std::move(s.locatorTimes));
    s.tempoTimes = sorted(SectionSplice::masterEventTimes(root, "Tempo"));
    s.meterTimes = sorted(SectionSplice::masterEventTimes(root, "TimeSignature"));
    s.sceneCount = elementCount(liveSet.firstChild("Scenes"));
    s.trackCount = elementCount(liveSet.firstChild("Tracks"));
    return s;
}

std::optional<Snapshot> readSnapshot(const QString& path)
{
    const std::unique_ptr<ALSDocument> document = TemplateSongBuilder::loadSetQuietly(path);
    if (!document)
        return std::nullopt;
    // The snapshot holds no XMLElement, so the document may be destroyed on return.
    return snapshot(document->root());
}

// The pointers lead into `snapshot.lanes`, so the snapshot must outlive the index and its lanes
// must not be changed meanwhile.
std::map<QString, const LaneSummary*, NameLess> lanesByName(const Snapshot& snapshot)
{
    std::map<QString, const LaneSummary*, NameLess> index;
    // emplace keeps an entry that already exists. Of two lanes named "Bass" with 3 and 5 clips,
    // the index holds the one with 3, while totalClips counts 8.
    for (const LaneSummary& lane : snapshot.lanes)
        index.emplace(lane.name, &lane);
    return index;
}

void appendCountDifference(const QString& label, int64_t before, int64_t after, std::vector<Difference>& lines)
{
    if (before != after)
        lines.push_back({ label, decimal(before), decimal(after) });
}

std::vector<Difference> compare(const Snapshot& before, const Snapshot& after)
{
    std::vector<Difference> lines;
    appendCountDifference(QStringLiteral("track count"), before.trackCount, after.trackCount, lines);
    appendCountDifference(QStringLiteral("scene count"), before.sceneCount, after.sceneCount, lines);
    appendCountDifference(QStringLiteral("total clips"), before.totalClips(), after.totalClips(), lines);
    appendCountDifference(QStringLiteral("locator count"), int64_t(before.locatorTimes.size()), int64_t(after.locatorTimes.size()), lines);
    appendCountDifference(QStringLiteral("tempo point count"), int64_t(before.tempoTimes.size()), int64_t(after.tempoTimes.size()), lines);
    appendCountDifference(QStringLiteral("meter point count"), int64_t(before.meterTimes.size()), int64_t(after.meterTimes.size()), lines);

    // Both indexes are in name order: one walk over them visits every name once, ascending.
    const auto first = lanesByName(before);
    const auto second = lanesByName(after);
    auto b = first.begin();
    auto a = second.begin();
    const NameLess less;
    while (b != first.end() || a != second.end()) {
        // The end tests come before the names are read, since an iterator at its end must not be
        // dereferenced. Going from Bass and Drums to Bass and Keys compares Bass, then reports
        // Drums as removed and Keys as added; a renamed lane likewise shows up as one removal and
        // one addition.
        if (a == second.end() || (b != first.end() && less(b->first, a->first))) {
            appendLaneDifferences(b->first, b->second, nullptr, lines);
            ++b;
        } else if (b == first.end() || less(a->first, b->first)) {
            appendLaneDifferences(a->first, nullptr, a->second, lines);
            ++a;
        } else {
            // Neither name is less than the other, so they are the same lane and both sides
            // advance together.
            appendLaneDifferences(b->first, b->second, a->second, lines);
            ++b;
            ++a;
        }
    }
    return lines;
}

} // namespace ALSStructureDiff
