// The realistic song and template sets under tests/fixtures/merger, read the way the merge and
// the application read them.
#include "document/ALSDocument.h"
#include "document/ElementIds.h"
#include "merger/PlacementKeys.h"
#include "merger/SampleRefs.h"
#include "merger/SongReaders.h"
#include "merger/TrackSets.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace ALSMerger;
using namespace testsupport;

namespace {

using Names = std::vector<std::string>;

// Takes a file name below the merger fixture folder and hands back a freshly parsed document. A
// test can therefore change its copy without another test seeing the change.
std::unique_ptr<ALSDocument> fixture(const char* name)
{
    return ALSDocument::fromXMLText(readFixture(QStringLiteral("merger/") + name));
}

} // namespace

// The parameter is the fixture's file name. Both song files must meet the same expected values, so
// a difference between the two Live versions that leaks through the readers fails here.
class SongFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(SongFixture, SplitsAndReadsLikeTheApplication)
{
    auto doc = fixture(GetParam());
    SongTrackSets sets = splitSongTracks(doc->root());
    // The split goes by place in the track list, not by kind. Click and Guide stand outside the
    // group block, while groupBlock holds the Band group itself and what lies under it, nested
    // tracks included, in list order.
    EXPECT_EQ(effectiveNames(sets.loose), (Names { "Click", "Guide" }));
    EXPECT_EQ(effectiveNames(sets.groupBlock), (Names { "Band", "Keys", "Bass", "Vox", "Lead Vox [noshift]" }));
    std::vector<SongTrack> rows = readSongTracks(doc->root());
    // Of the seven names split above, three come back as rows: Click, Guide, Band and Vox are left
    // out. The size is asserted because the lines below index into the vector.
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (SongTrack { "Keys", 0, 5, "AudioTrack" }));
    EXPECT_EQ(rows[1], (SongTrack { "Bass", 1, 65, "MidiTrack" }));
    EXPECT_EQ(rows[2], (SongTrack { "Lead Vox [noshift]", 0, 3, "AudioTrack" }));
    std::vector<ReturnInfo> returns = returnInfos(doc->root());
    ASSERT_EQ(returns.size(), 2u);
    EXPECT_EQ(returns[0], (ReturnInfo { "Reverb", "AudioOut/External/S0", "Ext. Out 1/2", true }));
    EXPECT_EQ(returns[1], (ReturnInfo { "Delay", "AudioOut/Main", "Main", true }));
    // One flag per return, in the order returnInfos lists them.
    EXPECT_EQ(returnsInUse(doc->root()), (std::vector<bool> { true, true }));
}

TEST_P(SongFixture, RenumberingKeepsEveryReference)
{
    auto doc = fixture(GetParam());
    XMLElement root = doc->root();
    // Shift the tracks and linked groups as a song's copies are, then renumber: the envelope
    // still drives the Bass volume and the tracks still name their groups.
    const int64_t offset = roundedSongOffset(highestId(root));
    // A track's LinkedTrackGroupId points into the second list, so both lists move by the same
    // offset. Moving one alone would part the pair that is compared at the end.
    offsetIds(doc->liveSet().firstChild("Tracks"), offset);
    offsetIds(doc->liveSet().firstChild("LinkedTrackGroups"), offset);
    int64_t counter = idCounterStart;
    // Missing Ids are filled in before the renumbering, so the Ids given here pass through it as
    // well.
    fillMissingIds(root, counter);
    renumberIds(root);
    XMLElement tracks = doc->liveSet().firstChild("Tracks");
    XMLElement bass;
    // The handle stays empty when no MIDI track is named Bass, which the assertion below catches
    // before the handle is used.
    for (const XMLElement& t : tracks.children("MidiTrack"))
        if (t.element("Name/EffectiveName").attributeValue("Value") == "Bass")
            bass = t;
    ASSERT_TRUE(bass);
    // The two ends of the reference are compared with each other, not with a fixed number, because
    // renumbering may give the target a new Id as long as the envelope follows it.
    EXPECT_EQ(bass.element("AutomationEnvelopes/Envelopes/AutomationEnvelope/EnvelopeTarget/PointeeId").attributeValue("Value"),
              bass.element("DeviceChain/Mixer/Volume/AutomationTarget").attributeValue("Id"));
    GroupIndex groups = groupsById(tracks);
    EXPECT_EQ(groupPath(trackGroupId(bass), groups), (QStringList { "Band" }));
    EXPECT_EQ(doc->liveSet().element("LinkedTrackGroups/LinkedTrackGroup").attributeValue("Id"),
              bass.firstChild("LinkedTrackGroupId").attributeValue("Value"));
    // The groove pool keeps the number the clips use.
    EXPECT_EQ(doc->liveSet().element("GroovePool/Grooves/Groove").attributeValue("Id"), "1");
    EXPECT_LE(highestId(root), highestIdOrReference(root));
}

INSTANTIATE_TEST_SUITE_P(Versions, SongFixture, ::testing::Values("live12-song.xml", "live11-song.xml"));

TEST(FixtureSets, Templates)
{
    // isGroupedTemplate and songHasGroups take a path, so the fixtures are first written to disk
    // as gzipped sets. The folder and its files go when tmp leaves scope.
    QTemporaryDir tmp;
    QString grouped = writeGzip(tmp.filePath("grouped.als"), readFixture("merger/grouped-template.xml"));
    QString plain = writeGzip(tmp.filePath("plain.als"), readFixture("merger/plain-template.xml"));
    QString loop = writeGzip(tmp.filePath("loop.als"), readFixture("merger/clickloop-song.xml"));
    EXPECT_TRUE(isGroupedTemplate(grouped));
    EXPECT_FALSE(isGroupedTemplate(plain));
    EXPECT_FALSE(songHasGroups(loop));

    auto doc = fixture("plain-template.xml");
    SongTrackSets sets = splitSongTracks(doc->root());
    // In this ungrouped template the five named tracks land in groupBlock and loose stays empty,
    // the reverse of what one might expect from the names.
    EXPECT_TRUE(sets.loose.empty());
    EXPECT_EQ(effectiveNames(sets.groupBlock), (Names { "CLICK", "GUIDE", "SONG TITLE", "SECTIONS +CC", "TEMPO" }));

    auto groupedDoc = fixture("grouped-template.xml");
    XMLElement tracks = groupedDoc->liveSet().firstChild("Tracks");
    GroupIndex groups = groupsById(tracks);
    QStringList keys;
    // The separator inside a key is swapped for a bar so that the expected keys can be read.
    // Return tracks are left out of the comparison.
    for (const XMLElement& t : tracks.childElements())
        if (!t.is("ReturnTrack"))
            keys << trackPathKey(t, groups).replace(keySeparator, QLatin1Char('|'));
    // A key is the group path, the track's name and its kind. A top-level track has an empty path,
    // hence the leading bar. A group's own key carries the path above it, not its own name twice:
    // Band is "|Band|GroupTrack", its member "Band|Keys|AudioTrack".
    EXPECT_EQ(keys, (QStringList { "|CLICK|MidiTrack", "|Band|GroupTrack", "Band|Keys|AudioTrack", "Band|Bass|AudioTrack",
                                   "|Vox|GroupTrack", "Vox|Lead Vox|AudioTrack" }));
    std::vector<ReturnInfo> returns = returnInfos(groupedDoc->root());
    EXPECT_EQ(returns[1].name, "B: Delay");
}

TEST(FixtureSets, SongReferencesResolveInsideItsProject)
{
    QTemporaryDir tmp;
    QString project = tmp.filePath("Song Project");
    // The "Ableton Project Info" folder marks the project's root. The set lies one level further
    // down, in Sets, so a path relative to the project and one relative to the set lead to
    // different folders.
    QDir().mkpath(project + "/Ableton Project Info");
    QString set = writeGzip(project + "/Sets/Song.als", readFixture("merger/live12-song.xml"));
    QString guide = writeSilentWav(project + "/Samples/Guide.wav", 6);
    QString keys = writeSilentWav(project + "/Sets/Samples/Keys.wav", 30);
    // A header of 44 bytes, then 30 seconds at 44100 frames of 2 bytes: 2,646,044 bytes in all.
    EXPECT_EQ(QFileInfo(keys).size(), 44 + 30 * 44100 * 2);
    auto doc = ALSDocument::load(set);
    rewriteFileRefs(doc->root(), set);
    std::vector<std::string> paths, types;
    // Both vectors are filled in the same pass, so an entry in types belongs to the path at the
    // same index.
    for (const XMLElement& ref : doc->root().descendants("FileRef")) {
        paths.push_back(ref.value("Path").value());
        types.push_back(ref.value("RelativePathType").value());
    }
    // Guide (project-relative) and Keys (set-relative) resolve; Lead's file is missing and stays.
    EXPECT_EQ(paths, (Names { guide.toStdString(), keys.toStdString(), "/Users/someone/Music/Audio/Lead.wav" }));
    EXPECT_EQ(types, (Names { "0", "1", "1" }));
}
