/*
 * Sets are built in memory or snapshots filled in by hand, then the tests check what snapshot
 * reads from a document and which Difference lines compare makes of two snapshots. Data runs from
 * LiveSetBuilder through a document root, or through a file for readSnapshot, into a Snapshot of
 * lanes, counts and event times. The reporting tests skip documents and write Snapshot values
 * directly, which lets them hold states such as a NaN end. The last test runs over a folder of
 * real sets and is skipped where there is none.
 */
#include "document/ALSDocument.h"
#include "document/ALSStructureDiff.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <limits>

using namespace ALSStructureDiff;
using namespace testsupport;

namespace {

// The builder takes a length, not an end: span(16, 24) becomes ClipSpec::at(16, 8).
ClipSpec span(double start, double end)
{
    return ClipSpec::at(start, end - start);
}

// The clips go into the track in the order given, unsorted, because that stored order is what the
// order and overlap flags are judged by. The set has one track, so lane 0 is the one just built.
LaneSummary laneOfClips(const std::vector<std::pair<double, double>>& clips)
{
    LiveSetBuilder b;
    TrackSpec& t = b.audio("Lane");
    for (const auto& [start, end] : clips)
        t.withClip(span(start, end));
    const Snapshot s = snapshot(b.document()->root());
    return s.lanes.at(0);
}

// Names keep the snapshot's own order, so a test comparing this list also checks how snapshot
// sorts its lanes.
std::vector<QString> laneNames(const Snapshot& s)
{
    std::vector<QString> out;
    for (const LaneSummary& lane : s.lanes)
        out.push_back(lane.name);
    return out;
}

// Only the lane is filled in; trackCount and the time lists keep their defaults. Two such
// snapshots can therefore differ only through their lanes and the clip total.
Snapshot withLane(const QString& name, int64_t clips, std::optional<double> lastEnd, bool outOfOrder = false,
                  bool overlapping = false)
{
    Snapshot s;
    s.lanes.push_back({ name, QStringLiteral("AudioTrack"), clips, std::nullopt, lastEnd, outOfOrder, overlapping });
    return s;
}

} // namespace

TEST(ALSStructureDiff, OrderAndOverlapCompareEachClipWithTheOneStoredBefore)
{
    struct Case {
        const char* what;
        std::vector<std::pair<double, double>> clips;
        bool outOfOrder;
        bool overlapping;
    };
    // A start is held against the previous start for order and against the previous end for
    // overlap. In "stored backwards" the second start, 0, is below both 16 and 24, so both flags
    // are set. The last digits fix the tolerance: 3.999999 after a start of 4 still passes as in
    // order, 3.99999 does not.
    const std::vector<Case> cases {
        { "abutting", { { 0, 4 }, { 4, 8 }, { 8, 12 } }, false, false },
        { "stored backwards", { { 16, 24 }, { 0, 8 } }, true, true },
        { "equal starts", { { 4, 8 }, { 4, 12 } }, false, true },
        { "only the direct predecessor counts", { { 0, 32 }, { 8, 16 }, { 20, 24 } }, false, true },
        { "1e-6 below the start", { { 4, 8 }, { 4 - 0.000001, 10 } }, false, true },
        { "1e-6 before the end", { { 0, 8 }, { 8 - 0.000001, 10 } }, false, false },
        { "1e-5 below the start", { { 4, 8 }, { 4 - 0.00001, 10 } }, true, true },
        { "1e-5 before the end", { { 0, 8 }, { 8 - 0.00001, 10 } }, false, true },
        { "one clip", { { 3, 7 } }, false, false },
    };
    for (const Case& c : cases) {
        const LaneSummary lane = laneOfClips(c.clips);
        EXPECT_EQ(lane.outOfOrder, c.outOfOrder) << c.what;
        EXPECT_EQ(lane.overlapping, c.overlapping) << c.what;
        EXPECT_EQ(lane.clipCount, int64_t(c.clips.size())) << c.what;
    }
    // The extremes, not the first and last stored clips.
    const LaneSummary backwards = laneOfClips({ { 16, 24 }, { 0, 8 } });
    EXPECT_EQ(backwards.firstStart, 0.0);
    EXPECT_EQ(backwards.lastEnd, 24.0);
    const LaneSummary single = laneOfClips({ { 3, 7 } });
    EXPECT_EQ(single.firstStart, 3.0);
    EXPECT_EQ(single.lastEnd, 7.0);
}

TEST(ALSStructureDiff, SnapshotOfASet)
{
    LiveSetBuilder b(Spelling::live11);
    b.audio("bass").withClip(span(0, 8)).withClip(span(8, 16)).withClip(span(16, 20));
    TrackSpec& g = b.group("Band");
    b.midi("Bass", g.id).withClip(span(4, 12));
    // A track without a name shows up as the lane "?".
    b.track("AudioTrack", std::nullopt).withClip(span(1, 2));
    b.audio("Zed");
    b.returnTrack("A-Reverb");
    // Tempo events and locators are added out of time order on purpose; the expected lists below
    // are ascending.
    b.tempoEvent(32, 90).tempoEvent(16, 100).meterEvent(8, 302);
    b.locator(64, "End").locator(0, "Start").locator(16, "Verse");
    b.scenes(3);
    auto doc = b.document();
    // A clip whose end is not a number is not counted anywhere.
    XMLElement bass = doc->liveSet().firstChild("Tracks").firstChild("AudioTrack");
    // This spoils the third clip of "bass", 16 to 20, which leaves two clips and a last end of 16.
    // The document is changed in place, so this must come before the snapshot is taken.
    bass.arrangerEvents().childElements().back().firstChild("CurrentEnd").setAttribute("Value", "abc");

    const Snapshot s = snapshot(doc->root());
    // Code point order: "?" and capitals before small letters.
    EXPECT_EQ(laneNames(s), (std::vector<QString> { "?", "Band", "Bass", "Zed", "bass" }));
    EXPECT_EQ(s.lanes[1].kind, "GroupTrack");
    // A group is a lane too, but holds no clips of its own: the clip of "Bass" inside it counts
    // for "Bass" alone, and the group's last end stays unset.
    EXPECT_EQ(s.lanes[1].clipCount, 0);
    EXPECT_FALSE(s.lanes[1].lastEnd.has_value());
    EXPECT_EQ(s.lanes[4].clipCount, 2);
    EXPECT_EQ(s.lanes[4].lastEnd, 16.0);
    EXPECT_EQ(s.locatorTimes, (std::vector<double> { 0, 16, 64 }));
    EXPECT_EQ(s.tempoTimes, (std::vector<double> { 16, 32 }));
    EXPECT_EQ(s.meterTimes, (std::vector<double> { 8 }));
    EXPECT_EQ(s.sceneCount, 3);
    // Return tracks count as tracks but are no lanes.
    EXPECT_EQ(s.trackCount, 6);
    // Two clips in "bass", one in "Bass" and one in "?" make 4.
    EXPECT_EQ(s.totalClips(), 4);
    EXPECT_TRUE(s.problemLanes().empty());

    // A document without a LiveSet element gives a default Snapshot instead of an error.
    const Snapshot empty = snapshot(LiveSetBuilder().withoutLiveSet().document()->root());
    EXPECT_EQ(empty, Snapshot());
}

// Reading from disk must give the same snapshot as the document in memory. A missing file, bytes
// that are not gzip and gzipped XML with unclosed elements all come back as an empty optional.
TEST(ALSStructureDiff, ReadSnapshotOfAFile)
{
    QTemporaryDir dir;
    LiveSetBuilder b;
    b.audio("Keys").withClip(span(0, 4));
    const QString path = b.write(QDir(dir.path()).filePath("Set.als"));
    const std::optional<Snapshot> read = readSnapshot(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, snapshot(b.document()->root()));
    EXPECT_TRUE(compare(*read, *read).empty());

    EXPECT_FALSE(readSnapshot(QDir(dir.path()).filePath("Missing.als")).has_value());
    EXPECT_FALSE(readSnapshot(writeBytes(QDir(dir.path()).filePath("Junk.als"), "not gzip")).has_value());
    EXPECT_FALSE(readSnapshot(writeGzip(QDir(dir.path()).filePath("Broken.als"), "<Ableton><LiveSet>")).has_value());
}

TEST(ALSStructureDiff, ReportLinesInOrder)
{
    Snapshot before;
    before.trackCount = 4;
    before.sceneCount = 2;
    before.locatorTimes = { 0, 16 };
    before.tempoTimes = { 8 };
    before.lanes = {
        { "Bass", "AudioTrack", 3, 0.0, 32.0, false, false },
        { "Gone", "MidiTrack", 1, 0.0, 4.0, false, false },
        { "Keys", "AudioTrack", 2, 0.0, 12.75, false, false },
        { "Pad", "AudioTrack", 2, 0.0, 8.0, true, true },
    };
    Snapshot after = before;
    after.trackCount = 5;
    after.meterTimes = { 4, 8 };
    after.lanes = {
        { "Bass", "AudioTrack", 0, std::nullopt, std::nullopt, false, false },
        { "Keys", "MidiTrack", 2, 4.0, 12.75, true, true },
        { "New", "AudioTrack", 1, 0.0, 4.0, false, false },
        { "Pad", "AudioTrack", 2, 0.0, 8.0, true, true },
    };
    // Totals are 3 + 1 + 2 + 2 = 8 before and 0 + 2 + 1 + 2 = 5 after. Equal scene, locator and
    // tempo counts make no line, nor do the changed kind and first start of "Keys". A last end
    // that is not set is written as -1.0. "Pad" has both flags before and after, so it is not
    // reported: only a newly set flag is.
    const std::vector<Difference> expected {
        { "track count", "4", "5" },
        { "total clips", "8", "5" },
        { "meter point count", "0", "2" },
        { "lane \"Bass\" clips", "3", "0" },
        { "lane \"Bass\" last end", "32.0", "-1.0" },
        { "lane \"Gone\"", "present", "REMOVED" },
        { "lane \"Keys\" ORDER", "ascending", "OUT OF ORDER — Live will silently drop clips" },
        { "lane \"Keys\" OVERLAP", "clean", "clips overlap — Live rejects or truncates" },
        { "lane \"New\"", "absent", "added" },
    };
    EXPECT_EQ(compare(before, after), expected);
    EXPECT_TRUE(compare(after, after).empty());
}

TEST(ALSStructureDiff, LaneIndexTakesTheFirstLaneOfAName)
{
    // Two unnamed tracks: the second counts only in the total.
    Snapshot before = withLane("?", 1, 4.0);
    before.lanes.push_back({ "?", "AudioTrack", 5, 0.0, 40.0, false, false });
    Snapshot after = withLane("?", 1, 4.0);
    after.lanes.push_back({ "?", "AudioTrack", 2, 0.0, 40.0, true, true });
    // The totals are 1 + 5 = 6 and 1 + 2 = 3. The flags newly set on the second "?" lane make no
    // line, since only the first is compared.
    EXPECT_EQ(compare(before, after), (std::vector<Difference> { { "total clips", "6", "3" } }));
    EXPECT_EQ(lanesByName(before).size(), 1u);
    EXPECT_EQ(lanesByName(before).at("?")->clipCount, 1);

    // A NaN last end differs from everything, itself included; a lane that stops being out of
    // order makes no line.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(compare(withLane("A", 1, nan), withLane("A", 1, nan)).size(), 1u);
    EXPECT_TRUE(compare(withLane("A", 1, 4.0, true, true), withLane("A", 1, 4.0)).empty());
    EXPECT_EQ(compare(withLane("A", 1, 4.0), withLane("A", 1, 12.0)),
              (std::vector<Difference> { { "lane \"A\" last end", "4.0", "12.0" } }));
}

TEST(ALSStructureDiff, SetsSavedByLiveHoldNoProblemLanes)
{
    if (realSetsFolder().isEmpty())
        GTEST_SKIP() << "no real sets here";
    QDirIterator it(realSetsFolder(), { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        const std::optional<Snapshot> s = readSnapshot(path);
        // A failed read must end the test here, because the lines below dereference the optional.
        ASSERT_TRUE(s.has_value()) << path.toStdString();
        EXPECT_TRUE(s->problemLanes().empty()) << path.toStdString();
        // Tracks may outnumber lanes because return tracks are counted but get no lane.
        EXPECT_GE(s->trackCount, int64_t(s->lanes.size())) << path.toStdString();
        EXPECT_TRUE(compare(*s, *s).empty());
        ++seen;
    }
    // Without this, a folder holding no .als files would pass with nothing checked.
    EXPECT_GT(seen, 0);
}
