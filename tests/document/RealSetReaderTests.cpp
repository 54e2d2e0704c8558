// The readers on sets saved by Live itself (skipped when the shared real sets are absent).
#include "document/BarMap.h"
#include "document/ElementIds.h"
#include "document/GuideLaneKind.h"
#include "document/MasterTrackReaders.h"
#include "document/SectionClips.h"
#include "document/SetlistRegions.h"
#include "document/TemplateResources.h"
#include "document/TempoMap.h"
#include "document/TrackLookup.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

namespace {

using namespace TemplateSongBuilder;

// Joins a path below the shared folder without checking that the file exists.
QString realSet(const char* relative)
{
    return QDir(testsupport::realSetsFolder()).filePath(QString::fromLatin1(relative));
}

// A skip in SetUp keeps the test body from running, so the tests below can open sets by name
// without asking for the folder themselves. It tests only that a folder is set, not that a given
// file is in it.
class RealSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (testsupport::realSetsFolder().isEmpty())
            GTEST_SKIP() << "no real sets here";
    }
};

TEST_F(RealSetTest, EverySetHasTempoAndMeterFromBeatZero)
{
    // Walks all subfolders, so a set added anywhere below the shared folder must meet these
    // expectations too.
    QDirIterator it(testsupport::realSetsFolder(), { "*.als" }, QDir::Files, QDirIterator::Subdirectories);
    int seen = 0;
    while (it.hasNext()) {
        const QString path = it.next();
        ALSDocument doc(path);
        const auto tempo = readTempoEvents(doc.root());
        const auto meter = readMeterEvents(doc.root());
        // Fatal checks, because front() on an empty list is undefined.
        ASSERT_FALSE(tempo.empty()) << path.toStdString();
        ASSERT_FALSE(meter.empty()) << path.toStdString();
        EXPECT_EQ(tempo.front().time, 0) << path.toStdString();
        EXPECT_EQ(meter.front().time, 0) << path.toStdString();
        const auto locators = readLocators(doc.root());
        // The comparison is strictly less, so locators sharing a beat are allowed: 0, 16, 16
        // passes and 16, 0 does not.
        EXPECT_TRUE(std::is_sorted(locators.begin(), locators.end(), [](auto& a, auto& b) { return a.beat < b.beat; }));
        EXPECT_EQ(detectGuideLaneKind(doc.root()), GuideLaneKind::none) << path.toStdString();
        EXPECT_EQ(BarMap::read(path).segments.front().startBeat, 0);
        ++seen;
    }
    // A folder that is there but holds no sets fails, rather than passing with nothing checked.
    EXPECT_GT(seen, 0);
}

TEST_F(RealSetTest, TempoAutomationAndLocatorOrder)
{
    ALSDocument tempoSet(realSet("live12/tempo_automation.als"));
    const auto tempo = readTempoEvents(tempoSet.root());
    ASSERT_GE(tempo.size(), 4u);
    EXPECT_EQ(tempo[0], (TempoEvent { 0, 101.138092 }));
    EXPECT_EQ(tempo[1], (TempoEvent { 24, 81.2461166 })); // the repeat at 1.53 collapses
    // Two events share beat 24, which makes a jump from 81.2461166 to 152. Their order matters:
    // the later one applies after the jump, as the lookup at beat 25 shows.
    EXPECT_EQ(tempo[2], (TempoEvent { 24, 152 }));
    EXPECT_EQ(TempoMap::read(realSet("live12/tempo_automation.als")).bpmAt(25), 152);

    ALSDocument located(realSet("live12/L12-automation.als"));
    std::string order;
    // Joining the names lets one comparison check the whole order. D comes before C in the
    // expected text, so sorting by name would fail.
    for (const auto& l : readLocators(located.root()))
        order += l.name.toStdString();
    EXPECT_EQ(order, "ABDCZE");

    // Named without braces and without a song end: no song regions.
    ALSDocument example(realSet("live10/example-120.als"));
    // The locators are read, so the empty region list below comes from the rules for regions and
    // not from a failed read.
    EXPECT_EQ(readLocators(example.root()).size(), 13u);
    EXPECT_TRUE(SetlistRegions::read(example.root()).empty());
}

// Adds one song from beat 0 to 64 with a section at 16, which should give a count-in over 0-16 and
// a verse over 16-64. The locators are copied in because their nodes belong to the snippet's own
// document. A failed assertion here leaves only this helper, and the calling test goes on.
void addSongLocators(ALSDocument& doc)
{
    XMLElement locators = doc.root().element("LiveSet/Locators/Locators");
    ASSERT_TRUE(locators);
    auto snippet = readerfixtures::parse(R"(<L><Locator Id="0"><LomId Value="0" /><Time Value="0" /><Name Value="Song {x}" /></Locator>
        <Locator Id="1"><LomId Value="0" /><Time Value="16" /><Name Value="Verse" /></Locator>
        <Locator Id="2"><LomId Value="0" /><Time Value="64" /><Name Value="SONG END" /></Locator></L>)");
    for (const XMLElement& l : snippet->root().childElements())
        locators.append(doc.copyIn(l));
}

TEST_F(RealSetTest, NoSectionTrackWhenEveryMidiTrackIsGrouped)
{
    readerfixtures::StandInBundle bundle;
    ALSDocument doc(realSet("live11/Fascination.als"));
    addSongLocators(doc);
    // A missing section track is made from a top-level MIDI track. With none to copy, nothing may
    // be written and the track count must stay as it was.
    const size_t tracks = doc.root().element("LiveSet/Tracks").childElements().size();
    EXPECT_EQ(writeSectionClips(doc.root()), 0);
    EXPECT_EQ(doc.root().element("LiveSet/Tracks").childElements().size(), tracks);
}

TEST_F(RealSetTest, SectionClipsOnALiveSet)
{
    // Coloured by the shipped tracks template's section palette.
    ALSDocument doc(realSet("live12/group.als"));
    const XMLElement root = doc.root();
    addSongLocators(doc);

    std::map<std::string, int> idsBefore;
    // Collected before anything is written, so that Ids given out later can be told from those the
    // set already had.
    root.forEachElement([&](const XMLElement& e) {
        if (auto id = e.attributeValue("Id"))
            ++idsBefore[*id];
    });
    // The count-in at 0 and the verse at 16.
    EXPECT_EQ(writeSectionClips(root), 2);
    XMLElement track = firstTrackWithNamePrefix(root, "SECTIONS +CC");
    ASSERT_TRUE(track);
    // Pointee Ids of the new track are new to the set; NextPointeeId lies past all of them.
    XMLElement target = track.firstDescendant("AutomationTarget");
    ASSERT_TRUE(target);
    EXPECT_EQ(idsBefore.count(target.attributeValue("Id").value()), 0u);
    const int64_t next = std::stoll(root.element("LiveSet/NextPointeeId").attributeValue("Value").value());
    int64_t highestPointee = 0;
    // The highest value is taken over all targets of the new track, since NextPointeeId must
    // exceed each of them and not just the first.
    track.forEachDescendant("AutomationTarget", [&](const XMLElement& e) { highestPointee = std::max<int64_t>(highestPointee, std::stoll(e.attributeValue("Id").value())); });
    EXPECT_GT(next, highestPointee);
    // Only the verse locator takes a clip name; the title and the song end keep theirs.
    EXPECT_EQ(nameLocatorsFromSections(root), 1);

    QTemporaryDir dir;
    const QString out = dir.filePath("Out.als");
    doc.save(out);
    // Reading the saved file again makes the checks below cover what was written, not just the
    // tree in memory.
    ALSDocument again(out);
    EXPECT_EQ(clipStartsAndNames(again.root(), "SECTIONS +CC"), (std::vector<std::pair<double, QString>> { { 0, "COUNT-IN" }, { 16, "VERSE" } }));
    const std::map<QString, int64_t> palette = sectionColorsOfTemplate(MultiTracksImporter::tracksTemplateURL());
    std::vector<int64_t> colors;
    // A clip without a colour counts as -1 and shows up as a mismatch instead of throwing. On the
    // palette side, at() throws if a kind is missing, so a missing entry can't pass as colour 0.
    firstTrackWithNamePrefix(again.root(), "SECTIONS +CC").element("DeviceChain/MainSequencer/ClipTimeable/ArrangerAutomation/Events")
        .forEachDescendant("MidiClip", [&](const XMLElement& clip) { colors.push_back(std::stoll(clip.value("Color").value_or("-1"))); });
    EXPECT_EQ(colors, (std::vector<int64_t> { palette.at("COUNT-IN"), palette.at("VERSE") }));
}

} // namespace
