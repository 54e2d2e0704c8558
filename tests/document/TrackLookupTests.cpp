// Track lookup by name prefix, file references, the tempo-sample relink and number texts.
#include "document/TrackLookup.h"

#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

// Keeps the order of the given tracks, so the comparisons below also check that matches come in
// document order.
std::vector<QString> namesOf(const std::vector<XMLElement>& tracks)
{
    std::vector<QString> names;
    for (const XMLElement& t : tracks)
        names.push_back(trackName(t));
    return names;
}

// The audio track has an EffectiveName without a Value, and the return track spells its last
// letter as one precomposed character.
const char* kTracks = R"(<Ableton><LiveSet><Tracks>
    <MidiTrack><Name><EffectiveName Value="Sections +CC" /></Name></MidiTrack>
    <MidiTrack><Name><EffectiveName Value="SECTIONS +CC 2" /></Name></MidiTrack>
    <AudioTrack><Name><EffectiveName /></Name></AudioTrack>
    <GroupTrack><Name><EffectiveName Value="SECTIONS +CC" /></Name></GroupTrack>
    <ReturnTrack><Name><EffectiveName Value="Caf&#xe9;" /></Name></ReturnTrack>
    </Tracks></LiveSet></Ableton>)";

TEST(TrackLookupTest, NamePrefixes)
{
    auto doc = readerfixtures::parse(kTracks);
    const XMLElement root = doc->root();
    // Matching is case sensitive, so "Sections +CC" is left out; group tracks count like the
    // others.
    EXPECT_EQ(namesOf(tracksWithNamePrefix("SECTIONS +CC", root)), (std::vector<QString> { "SECTIONS +CC 2", "SECTIONS +CC" }));
    // Document order decides, not the closest match: "SECTIONS +CC 2" stands before the exact
    // "SECTIONS +CC".
    EXPECT_EQ(trackName(firstTrackWithNamePrefix(root, "SECTIONS +CC")), "SECTIONS +CC 2");
    EXPECT_EQ(tracksWithNamePrefix("", root).size(), 5u); // only the empty prefix finds the nameless track
    // The prefix is e plus a combining accent, the file has the single character. They match as
    // equivalent text, and the name comes back as the file spells it.
    EXPECT_EQ(namesOf(tracksWithNamePrefix(QStringLiteral("Cafe\u0301"), root)), (std::vector<QString> { QStringLiteral("Caf\u00e9") }));
    EXPECT_TRUE(tracksWithNamePrefix("sections", root).empty());
}

// The two lookups differ in reach: the first-track lookup needs Tracks under LiveSet, while the
// list lookup also finds a Tracks element elsewhere in the tree.
TEST(TrackLookupTest, FirstTrackGoesStrictlyThroughLiveSet)
{
    auto deep = readerfixtures::parse(R"(<Ableton><Other><Tracks><MidiTrack><Name><EffectiveName Value="CLICK" /></Name></MidiTrack></Tracks></Other></Ableton>)");
    EXPECT_FALSE(firstTrackWithNamePrefix(deep->root(), "CLICK"));
    EXPECT_EQ(tracksWithNamePrefix("CLICK", deep->root()).size(), 1u);
}

TEST(TrackLookupTest, SetFileRefWritesOnlyExistingChildren)
{
    auto doc = readerfixtures::parse(R"(<FileRef><RelativePathType Value="3" /><Path Value="old" /><OriginalFileSize Value="5" /><Type Value="1" /></FileRef>)");
    XMLElement ref = doc->root();
    // Without a size the old OriginalFileSize of 5 stays. RelativePathType is reset to 0, and the
    // absent RelativePath is not created.
    setFileRef(ref, "/new/file.aif", std::nullopt);
    EXPECT_EQ(ref.value("Path"), "/new/file.aif");
    EXPECT_EQ(ref.value("RelativePathType"), "0");
    EXPECT_FALSE(ref.firstChild("RelativePath"));
    EXPECT_EQ(ref.value("OriginalFileSize"), "5");
    EXPECT_EQ(ref.value("Type"), "1");
    setFileRef(ref, "/new/file.aif", 176444);
    EXPECT_EQ(ref.value("OriginalFileSize"), "176444");
}

TEST(TrackLookupTest, XmlNumber)
{
    // Numbers take the shortest text that reads back as the same double, so 0.1 stays short while
    // 0.1 + 0.2 needs 17 digits. Negative zero loses its sign, and exponents start below 0.0001
    // with at least two digits.
    const std::vector<std::pair<double, const char*>> cases {
        { 4, "4" }, { 0, "0" }, { -0.0, "0" }, { -2, "-2" }, { 4.5, "4.5" }, { 0.0001, "0.0001" }, { 1e-05, "1e-05" },
        { 2.5e-07, "2.5e-07" }, { -3.25, "-3.25" }, { 0.1, "0.1" }, { 0.1 + 0.2, "0.30000000000000004" }, { -63072000, "-63072000" },
    };
    for (auto [value, text] : cases)
        EXPECT_EQ(xmlNumber(value), text) << text;
    EXPECT_EQ(bpmLabel(120.0), "120 BPM");
    EXPECT_EQ(bpmLabel(92.5), "92.5 BPM");
}

TEST(TrackLookupTest, ArrangementClips)
{
    // Audio tracks keep their arrangement events under Sample, MIDI tracks under ClipTimeable. The
    // second track has the full path but no clip in Events, so an Events element with other
    // content is not enough.
    auto doc = readerfixtures::parse(R"(<Tracks>
        <AudioTrack><DeviceChain><MainSequencer><Sample><ArrangerAutomation><Events><AudioClip /></Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>
        <MidiTrack><DeviceChain><MainSequencer><ClipTimeable><ArrangerAutomation><Events><Other /></Events></ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>
        <MidiTrack />
        </Tracks>)");
    const auto tracks = doc->root().childElements();
    EXPECT_TRUE(trackHasArrangementClips(tracks[0]));
    EXPECT_FALSE(trackHasArrangementClips(tracks[1]));
    EXPECT_FALSE(trackHasArrangementClips(tracks[2]));
}

TEST(TrackLookupTest, FileSize)
{
    QTemporaryDir dir;
    const QString file = testsupport::writeBytes(dir.filePath("seven.bin"), "1234567");
    EXPECT_EQ(fileSize(file), 7);
    // A missing file gives no value rather than 0, which keeps it distinct from an empty file.
    EXPECT_FALSE(fileSize(dir.filePath("missing")).has_value());
}

// Points the library at a folder inside a temporary directory, so the blank file is never written
// to the user's own library. The folder is not created here, which leaves that to the code under
// test. The override outlives a test, so TearDown has to clear it.
class RelinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        library = dir.filePath(QStringLiteral("User Library"));
        GuidePack::setUserLibraryOverride(library);
    }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }
    QTemporaryDir dir;
    QString library;
};

TEST_F(RelinkTest, MissingTempoSamplesPointAtTheBlankFile)
{
    auto doc = readerfixtures::load("song-set");
    const XMLElement root = doc->root();
    // The result counts the references changed; the Keys sample is missing too but does not count.
    EXPECT_EQ(relinkTempoBlankAudio(root), 1);

    const QString blank = QDir(library).filePath(QStringLiteral("ZelkCore/Tools/Blank Audio File (Tempo).aif"));
    QFile file(blank);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("FORM"));
    EXPECT_EQ(bytes.mid(8, 4), "AIFF");
    // COMM: 2 channels, 44100 frames, 16 bits; SSND holds 44100 * 4 bytes of zeros.
    const qsizetype comm = bytes.indexOf("COMM");
    ASSERT_GE(comm, 0);
    // Bytes go through uint8_t because char may be signed, and a byte such as 0xAC would otherwise
    // spread its sign into the higher bits.
    auto be16 = [&](qsizetype at) { return (uint8_t(bytes[at]) << 8) | uint8_t(bytes[at + 1]); };
    auto be32 = [&](qsizetype at) { return (uint32_t(be16(at)) << 16) | uint32_t(be16(at + 2)); };
    // Offsets count from the chunk's id: 4 bytes of id and 4 of size put the channels at 8, then
    // the frames at 10 and the bits at 14.
    EXPECT_EQ(be16(comm + 8), 2);
    EXPECT_EQ(be32(comm + 10), 44100u);
    EXPECT_EQ(be16(comm + 14), 16);
    const qsizetype ssnd = bytes.indexOf("SSND");
    ASSERT_GE(ssnd, 0);
    EXPECT_EQ(be32(ssnd + 4), 8u + 44100u * 4u);
    // Samples start 16 bytes into SSND, after its id, size, offset and block size.
    EXPECT_EQ(bytes.mid(ssnd + 16).count('\0'), 44100 * 4);

    XMLElement tempo = firstTrackWithNamePrefix(root, "TEMPO");
    XMLElement ref = tempo.firstDescendant("FileRef");
    EXPECT_EQ(tressom::qs(ref.value("Path").value_or("")), blank);
    EXPECT_EQ(ref.value("RelativePath"), "");
    EXPECT_EQ(ref.value("RelativePathType"), "0");
    // The recorded size is that of the new file, written as plain decimal text.
    EXPECT_EQ(ref.value("OriginalFileSize"), std::to_string(QFileInfo(blank).size()));

    // Now the sample exists: nothing more to relink. Other tracks' samples are never touched.
    EXPECT_EQ(relinkTempoBlankAudio(root), 0);
    EXPECT_EQ(firstTrackWithNamePrefix(root, "Keys").firstDescendant("FileRef").value("Path"), "/nowhere/at/all/Keys.wav");
}

TEST_F(RelinkTest, OnlyTracksNamedTempoInCapitals)
{
    auto doc = readerfixtures::parse(R"(<Ableton><LiveSet><Tracks><AudioTrack><Name><EffectiveName Value="Tempo" /></Name>
        <SampleRef><FileRef><Path Value="/missing.aif" /></FileRef></SampleRef></AudioTrack></Tracks></LiveSet></Ableton>)");
    // The sample is missing, so only the spelling "Tempo" keeps this track from being relinked.
    EXPECT_EQ(relinkTempoBlankAudio(doc->root()), 0);
}

TEST_F(RelinkTest, NoBlankFileNoChange)
{
    // The data folder cannot be made: a file stands where the library's folder would go.
    testsupport::writeBytes(library, "not a folder");
    auto doc = readerfixtures::load("song-set");
    // When the blank file cannot be written, the reference keeps its old path instead of pointing
    // at a file that does not exist.
    EXPECT_EQ(relinkTempoBlankAudio(doc->root()), 0);
    EXPECT_EQ(firstTrackWithNamePrefix(doc->root(), "TEMPO").firstDescendant("FileRef").value("Path"),
        "/nowhere/at/all/Blank Audio File (Tempo).aif");
}

} // namespace
