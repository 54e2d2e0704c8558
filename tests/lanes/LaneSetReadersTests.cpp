// What the readers of a song's card give on the lane set, the stems of a song set and of a
// MultiTracks download, and set files the readers cannot read.
#include "lanes/ClickPads.h"
#include "lanes/LyricClips.h"
#include "lanes/SampleReferences.h"
#include "lanes/TempoLanes.h"

#include "document/ClickLanes.h"
#include "foundation/UserDefaults.h"
#include "library/StemLocator.h"
#include "support/LaneSetFixture.h"
#include "support/ReaderFixtures.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using namespace TemplateSongBuilder;

// Writes the lane set to a temporary folder and checks what each reader makes of it, then how
// stems are picked and what happens with files that cannot be read. Some readers take the root of
// a loaded document, others a path they open themselves; the second kind must give an empty result
// when opening fails. Stem results depend on which files exist on disk and on the skip words held
// in the shared user defaults, so the test that changes those words removes them again.
TEST(LaneSetReaders, WhatTheSongCardReads)
{
    QTemporaryDir dir;
    const QString set = lanefixture::write(dir.path());
    const std::unique_ptr<ALSDocument> doc = ALSDocument::load(set);
    const XMLElement root = doc->root();

    EXPECT_EQ(readTimeSigAutomation(root), (TimeSigAutomation { "3:4", 120.0, 1 }));
    EXPECT_EQ(clickLaneKind(root), ClickLaneKind::drumRack);
    // CLICK only; the later "accent" pad replaces ACCENT's sample.
    EXPECT_EQ(clickRackSamples(root),
        (std::map<QString, QString> { { "ACCENT", "Accent" }, { "QUARTER", "Click Hi" }, { "EIGHTH", "Click-Hi" }, { "SIXTEENTH", "Click Lo" } }));
    // Bass is found through its relative path; Drums.flac is named once; a preset is no media.
    EXPECT_EQ(missingSampleNames(root, QFileInfo(set).path()),
        (QStringList { "Blank Audio File (Tempo).aif", "Accent Old.wav", "Click Hi-02.wav", "Click-Hi.wav", "Click Lo.wav", "Accent-3.wav",
            "Rim.wav", "Click Track.wav", "Guide.wav", "Drums.flac" }));
    // Click and Guide 1 hold a skip word, the last track has no name, TEMPO's sample is missing.
    EXPECT_EQ(stemsFromSet(set), (QStringList { QDir(dir.path()).filePath("Audio/Bass.wav") }));
    EXPECT_EQ(lyricLaneGaps(root), (std::vector<LyricLaneGaps> { { "Vox +LYRICS", { 8, 16 } } }));
}

TEST(LaneSetReaders, StemsAndTheSkipWords)
{
    QTemporaryDir dir;
    const QString set = lanefixture::write(dir.path());
    // Both files must exist, or the stems would be left out as missing whatever the skip words
    // say.
    testsupport::writeBytes(dir.filePath("Audio/Guide.wav"), "RIFF");
    testsupport::writeBytes(dir.filePath("Audio/Click Track.wav"), "RIFF");
    tressom::UserDefaults& defaults = tressom::UserDefaults::standard();
    // Words are trimmed, put in lower case, stripped of blanks and listed once, so three entries
    // become one. A custom list replaces the default words, which is why Click Track and Guide now
    // count as stems.
    ASSERT_TRUE(defaults.setStringList(StemLocator::skipWordsKey, { QStringLiteral("  BASS "), QString(), QStringLiteral("bass") }));
    EXPECT_EQ(StemLocator::skipWords(), QStringList { "bass" });
    EXPECT_EQ(stemsFromSet(set), (QStringList { dir.filePath("Audio/Click Track.wav"), dir.filePath("Audio/Guide.wav") }));
    // A list with nothing but blanks counts as not set and brings back the default words.
    ASSERT_TRUE(defaults.setStringList(StemLocator::skipWordsKey, { QStringLiteral(" ") }));
    EXPECT_EQ(StemLocator::skipWords(), (QStringList { "click", "guide" }));
    // The defaults are shared by the whole process, so a key left behind would change later stem
    // results.
    ASSERT_TRUE(defaults.remove(StemLocator::skipWordsKey));
    EXPECT_EQ(stemsFromSet(set), QStringList { dir.filePath("Audio/Bass.wav") });
}

TEST(LaneSetReaders, MultiTracksStemNames)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("Song");
    // Guide and Click are skip words, the name starting with a dot is passed over, Notes.txt is
    // not audio and Pad.wav lies in a subfolder that is not searched. That leaves three stems.
    for (const char* file : { "Guide.m4a", "Drums.m4a", "Click.m4a", "Bass.m4a", "._Bass.m4a", "Notes.txt", "Keys.wav", "Sub/Pad.wav" })
        testsupport::writeBytes(QDir(folder).filePath(QStringLiteral("MultiTracks/") + QString::fromUtf8(file)), "x");
    const QString setPath = QDir(folder).filePath("Song.als");
    EXPECT_EQ(multiTracksStemNames(setPath), (QStringList { "Bass", "Drums", "Keys" })); // no set: the folder alone

    auto track = [](const char* sample) {
        return readerfixtures::named("AudioTrack", sample,
            std::string("<DeviceChain><SampleRef><FileRef><Name Value=\"") + sample + "\" /></FileRef></SampleRef></DeviceChain>");
    };
    testsupport::writeGzip(setPath, "<Ableton><LiveSet><Tracks>" + track("Drums.m4a") + track("Gone.m4a") + track("Click.m4a") + track("Drums.m4a")
            + "</Tracks></LiveSet></Ableton>");
    // The set's track order comes first, then the folder's remaining files by name. Drums is used
    // by two tracks but listed once, Gone.m4a has no file in the folder, and Click is still
    // skipped.
    EXPECT_EQ(multiTracksStemNames(setPath), (QStringList { "Drums", "Bass", "Keys" }));
    EXPECT_TRUE(multiTracksStemNames(dir.filePath("Elsewhere/Song.als")).empty());
}

TEST(LaneSetReaders, UnreadableSetsGiveNothing)
{
    QTemporaryDir dir;
    const QString set = lanefixture::write(dir.path());
    const QByteArray bytes = testsupport::fileBytes(set);
    // Four ways to fail: no file, a compressed set cut in half, XML that was never compressed and
    // is cut off as well, and an empty file. None may throw out of a reader.
    const QString unreadable[] {
        dir.filePath("missing.als"),
        testsupport::writeBytes(dir.filePath("truncated.als"), bytes.left(bytes.size() / 2)),
        testsupport::writeBytes(dir.filePath("plain.als"), QByteArray::fromStdString(testsupport::readFixture("lanes/lane-set.xml")).left(5000)),
        testsupport::writeBytes(dir.filePath("empty.als"), QByteArray()),
    };
    for (const QString& path : unreadable) {
        EXPECT_TRUE(stemsFromSet(path).empty()) << path.toStdString();
        EXPECT_TRUE(readLyricClips(path).empty()) << path.toStdString();
        EXPECT_TRUE(readLyricLaneGaps(path).empty()) << path.toStdString();
        EXPECT_TRUE(readClickRackPads(path).empty()) << path.toStdString();
        EXPECT_TRUE(clickNoteKeysOfFile(path).empty()) << path.toStdString();
    }
}

} // namespace
