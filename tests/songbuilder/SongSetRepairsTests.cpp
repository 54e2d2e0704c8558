// Repairs of saved song sets: what each writes, when it leaves the file as it was, the readers
// and the click of a stretch of a song.
#include "songbuilder/SongSetRepairs.h"

#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/MasterTrackReaders.h"
#include "document/TrackLookup.h"
#include "document/MidiClipTemplate.h"
#include "document/UserLibrary.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "support/LiveInvariants.h"
#include "support/LiveSetBuilder.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "library/SongBackup.h"
#include <cerrno>
#include "document/LiveVersionRules.h"
#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace TemplateSongBuilder;
using testsupport::ClipSpec;
using testsupport::LiveSetBuilder;

using testsupport::FileStamp;
using testsupport::fileStamp;

// Gives each test its own temporary folder and points the user library and the cards folder into
// it, so the repairs do not touch the real ones.
class SongSetRepairsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // An ASSERT ends SetUp here if there is no temporary folder; otherwise the overrides would
        // be built from an unusable path.
        ASSERT_TRUE(dir.isValid());
        GuidePack::setUserLibraryOverride(dir.filePath("User Library"));
        setCardsFolderOverride(dir.filePath("Cards"));
    }
    void TearDown() override
    {
        // The overrides outlive the fixture object, so they are cleared here, or later tests would
        // look into a folder that has been deleted.
        GuidePack::setUserLibraryOverride(QString());
        setCardsFolderOverride(std::nullopt);
    }
    // A grouped bass to beat 132 and the locators given.
    QString songSet(const std::vector<std::pair<double, std::string>>& locators, const std::string& file = "Song.als")
    {
        // The clip ends at 132, the beat where the tests put STOP or SONG END, so the locator and
        // the end of the audio agree.
        LiveSetBuilder set;
        set.nextPointeeId(100000);
        auto& group = set.group("Song");
        set.audio("Bass", group.id).withColor(65).withClip(ClipSpec::at(0, 132));
        for (const auto& [beat, name] : locators)
            set.locator(beat, name);
        const QString path = set.write(dir.filePath(QString::fromStdString(file)));
        // Old enough that a rewrite shows in the modification time.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return path;
    }
    // Removed with its contents when the fixture is destroyed, after TearDown has dropped the
    // overrides that point into it.
    QTemporaryDir dir;
};

// Reads the file from disk again, so a test sees what was saved and not a document still in
// memory.
std::vector<std::string> locatorNames(const QString& path)
{
    std::vector<std::string> names;
    for (const LocatorEntry& l : readLocators(ALSDocument(path).root()))
        names.push_back(l.name.toStdString());
    return names;
}

TEST_F(SongSetRepairsTest, SongEndOnlyWhenAskedAndNeeded)
{
    const QString stop = songSet({ { 0, "Song" }, { 132, "STOP" } });
    const FileStamp before = fileStamp(stop);
    // With false the call reports what it would do, in the same words as the real repair, and
    // leaves the bytes and the modification time alone.
    EXPECT_EQ(ensureSongEndInFile(stop, false), QString("STOP at 132 renamed SONG END"));
    EXPECT_EQ(fileStamp(stop), before);
    EXPECT_FALSE(QFileInfo::exists(stop + ".bak")); // a dry run keeps no copy
    EXPECT_EQ(ensureSongEndInFile(stop, true), QString("STOP at 132 renamed SONG END"));
    EXPECT_NE(fileStamp(stop).bytes, before.bytes);
    // The user's set as it was stays beside it.
    EXPECT_EQ(fileStamp(stop + ".bak").bytes, before.bytes);
    EXPECT_EQ(locatorNames(stop).back(), "SONG END");
    EXPECT_EQ(testsupport::liveInvariantFindings(ALSDocument(stop)), "");

    const QString done = songSet({ { 0, "Song" }, { 132, "SONG END" } }, "Done.als");
    const FileStamp kept = fileStamp(done);
    // A set that already ends in SONG END gives nullopt even when writing is asked for, and the
    // file is not saved again.
    EXPECT_EQ(ensureSongEndInFile(done, true), std::nullopt);
    EXPECT_EQ(fileStamp(done), kept);
    EXPECT_EQ(songEndStatusOfFile(done), SongEndStatus::ok(132));
    // A missing file is an error for both the reader and the repair. It must not look like a set
    // that needs no change.
    EXPECT_ANY_THROW(songEndStatusOfFile(dir.filePath("missing.als")));
    EXPECT_ANY_THROW(ensureSongEndInFile(dir.filePath("missing.als"), true));
}

// A repair whose backup cannot be made leaves the set as it was and says which set it was.
TEST_F(SongSetRepairsTest, ABackupThatFailsStopsTheRepair)
{
    const QString stop = songSet({ { 0, "Song" }, { 132, "STOP" } }, "Stop Here.als");
    const FileStamp before = fileStamp(stop);
    // Makes the backup copy fail with "no space left on device". The repair has to make its copy
    // before it writes the set, otherwise the original could be lost with nothing to go back to.
    SongBackup::setCopyFault(SongBackup::CopyFault { 10, ENOSPC });
    try {
        ensureSongEndInFile(stop, true);
        ADD_FAILURE() << "the repair went on without its backup";
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("Stop Here.als"), std::string::npos) << error.what();
    }
    // The fault is static state of SongBackup and would also break the backups of later tests if
    // it stayed set.
    SongBackup::setCopyFault(std::nullopt);
    // Neither the set nor a partial .bak shows a trace of the attempt.
    EXPECT_EQ(fileStamp(stop), before);
    EXPECT_FALSE(QFileInfo::exists(stop + ".bak"));
}

TEST_F(SongSetRepairsTest, NothingToDoWritesNothing)
{
    const QString set = songSet({ { 0, "Song" }, { 132, "SONG END" } });
    const FileStamp before = fileStamp(set);
    // Equal old and new names give 0 even for a path that does not exist, so this call does not
    // depend on the file being there.
    EXPECT_EQ(renameSectionInSet(dir.filePath("missing.als"), "Verse", "Verse", std::nullopt), 0);
    // The set has no section called Verse, so the count is 0 and no save follows.
    EXPECT_EQ(renameSectionInSet(set, "Verse", "Bridge", std::nullopt), 0);
    EXPECT_EQ(nameSongLocators(set), 0);
    EXPECT_EQ(rewriteSectionClips(set), 0);
    // No guide or click lane to refresh and no family: nothing to write.
    EXPECT_EQ(refreshGuideAndClickRacks(set, QString(), {}, {}, {}, {}), 0);
    EXPECT_EQ(fileStamp(set), before);
    EXPECT_FALSE(QFileInfo::exists(set + ".bak"));

    QFile broken(dir.filePath("broken.als"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    // The first two bytes are the gzip signature, but what follows is no valid stream, so the file
    // exists and can be opened but fails when it is unpacked.
    broken.write("\x1f\x8b not really");
    broken.close();
    // Each repair must throw on this file. A returned 0 would tell the caller that the set was
    // read and needed nothing.
    for (const auto& repair : std::vector<std::function<void()>> {
             [&] { rewriteSectionClips(broken.fileName()); }, [&] { nameSongLocators(broken.fileName()); },
             [&] { renameSectionInSet(broken.fileName(), "A", "B", std::nullopt); },
             [&] { conformSongSet(broken.fileName(), {}); } })
        EXPECT_ANY_THROW(repair());
    // The readers answer with nothing instead.
    EXPECT_TRUE(customLanesOfFile(broken.fileName()).empty());
    EXPECT_TRUE(guidePadNotesOfFile(broken.fileName()).empty());
    EXPECT_TRUE(sectionPaletteColors(broken.fileName()).empty());
    // Colours are still given out when the file cannot be read, with one entry per distinct name:
    // the two Bass stems share one, which makes 2 entries for 3 names.
    EXPECT_EQ(stemColors({ "Bass", "Bass", "Keys" }, broken.fileName()).size(), 2u);
}

TEST_F(SongSetRepairsTest, RenameSectionEverywhere)
{
    LiveSetBuilder set;
    // The clips cover the forms a section name takes: in capitals with a suffix in braces, as a
    // plain guide name, and as the start of a longer word, "Versed", which must not match.
    set.midi("SECTIONS +CC").withClip(ClipSpec::spanning(0, 8, "VERSE {x2}")).withClip(ClipSpec::spanning(8, 16, "CHORUS"));
    set.midi("+GUIDE").withClip(ClipSpec::spanning(0, 1, "Verse")).withClip(ClipSpec::spanning(4, 5, "Versed"));
    set.locator(0, "> VERSE").locator(8, "> CHORUS");
    const QString path = set.write(dir.filePath("Rename.als"));
    // The name is matched without regard to case. The count of 3 is one section clip, one guide
    // clip and one locator.
    EXPECT_EQ(renameSectionInSet(path, "verse", "Bridge", std::nullopt), 3);
    const ALSDocument doc(path);
    QStringList names;
    for (const XMLElement& clip : doc.root().descendants("MidiClip"))
        names << tressom::qs(clip.firstChild("Name").attributeOrNull("Value"));
    // The suffix {x2} survives the rename, and the clips take "Bridge" as it was typed, while the
    // locator gets it in capitals after its "> ".
    EXPECT_EQ(names, QStringList({ "Bridge {x2}", "CHORUS", "Bridge", "Versed" }));
    EXPECT_EQ(locatorNames(path), (std::vector<std::string> { "> BRIDGE", "> CHORUS" }));
}

TEST_F(SongSetRepairsTest, ConformSkipsCustomLanesWithoutAnOscTrackAndStillWrites)
{
    const QString set = songSet({ { 0, "Song" }, { 132, "SONG END" } });
    const FileStamp before = fileStamp(set);
    ConformInput in;
    in.songEnd = 132;
    // One lane has a cue and the other has none. Both are reported as skipped, because the set has
    // no track to put them on.
    in.customLanes = { { "Lights", { { 0, "A", { 60 }, std::nullopt } } }, { "Video", {} } };
    const ApplyResult result = conformSongSet(set, in);
    EXPECT_TRUE(result.customLanesSkipped);
    EXPECT_EQ(result.skippedLaneNames, (std::vector<QString> { "Lights", "Video" }));
    // The modification time shows that the set was still saved: skipped lanes do not stop the rest
    // of the repair. The pause in songSet makes the two times differ.
    EXPECT_NE(fileStamp(set).modified, before.modified);
    EXPECT_EQ(testsupport::liveInvariantFindings(ALSDocument(set)), "");
    // Overlapping clips and automation that runs back in time are among the fatal findings.
    for (const LiveVersionRules::Violation& v : LiveVersionRules::check(set, LiveVersion::live12))
        EXPECT_FALSE(v.fatal) << v.rule.toStdString() << ": " << v.detail.toStdString();
    // An input that asks for nothing gives the default result, with no lanes skipped.
    EXPECT_EQ(conformSongSet(set, {}), ApplyResult {});
    // The first copy is the one kept: a second repair does not replace it with a repaired set.
    EXPECT_EQ(fileStamp(set + ".bak").bytes, before.bytes);
}

TEST(SongSetRepairsPureTest, MeterWindowsPadNamesAndColours)
{
    struct Case {
        std::vector<MeterPoint> points;
        double start;
        double length;
        std::vector<MeterPoint> window;
    };
    // The points returned count from the start of the window: the change at 8 in a window from 4
    // lands at 4. The meter in force at the start is put at 0, and a change exactly there replaces
    // the earlier one. A point at the window's end is left out, and the input may be unsorted.
    // Where nothing precedes the start, the first point also fills from 0, and an empty list gives
    // 201.
    const std::vector<Case> cases {
        { { { 0, 201 }, { 8, 200 } }, 4, 8, { { 0, 201 }, { 4, 200 } } },
        { { { 0, 201 }, { 8, 200 } }, 8, 8, { { 0, 200 } } },
        { { { 8, 200 }, { 0, 201 } }, 0, 8, { { 0, 201 } } },
        { { { 4, 302 } }, 0, 8, { { 0, 302 }, { 4, 302 } } },
        { {}, 4, 8, { { 0, 201 } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(meterPointsInWindow(c.points, c.start, c.length), c.window) << c.start;

    // Only 36, 37 and 38 have names of their own. Pitches on either side of them, such as 35 and
    // 40, fall back to SIXTEENTH just as 39 does.
    const std::vector<std::pair<int64_t, const char*>> pads { { 36, "ACCENT" }, { 37, "QUARTER" }, { 38, "EIGHTH" },
        { 39, "SIXTEENTH" }, { 35, "SIXTEENTH" }, { 40, "SIXTEENTH" } };
    for (const auto& [pitch, name] : pads)
        EXPECT_EQ(clickPadName(pitch), name) << pitch;
}

TEST_F(SongSetRepairsTest, ClickOfAStretch)
{
    const QString path = songSet({ { 0, "Song" }, { 132, "SONG END" } });
    ALSDocument doc(path);
    const std::string xmlBefore = doc.xmlText();
    // The stretch from 16 to 16 is empty, so the call returns false. The text comparison after it
    // makes sure that no half-built track stays in the document.
    EXPECT_FALSE(insertClickTrack(doc, { { 0, 201 } }, "Classic", {}, 16, 16));
    EXPECT_EQ(doc.xmlText(), xmlBefore);
    EXPECT_EQ(buildClickTrack(doc, {}, "Classic", {}, {}, 0), std::nullopt);

    // The meter changes at beat 20, inside the stretch from 16 to 32, so one clip cannot cover it:
    // the click is split into 16 to 20 and 20 to 32.
    ASSERT_TRUE(insertClickTrack(doc, { { 0, 201 }, { 20, 200 } }, "Classic", { { "ACCENT", 2 } }, 16, 32));
    XMLElement click;
    for (const XMLElement& track : doc.liveSet().firstChild("Tracks").childElements())
        if (trackName(track) == "CLICK")
            click = track;
    // Stops the test when no CLICK track was inserted, because the lines below read the track's
    // clips.
    ASSERT_TRUE(click);
    std::vector<std::pair<double, double>> spans;
    // An unreadable position becomes -1, which matches no expected beat, so the comparison fails
    // instead of passing over the clip.
    for (const XMLElement& clip : arrangementClipContainer(click).childElements())
        spans.push_back({ tressom::parseFiniteDouble(clip.element("CurrentStart").attributeOrNull("Value")).value_or(-1),
            tressom::parseFiniteDouble(clip.element("CurrentEnd").attributeOrNull("Value")).value_or(-1) });
    EXPECT_EQ(spans, (std::vector<std::pair<double, double>> { { 16, 20 }, { 20, 32 } }));
    EXPECT_EQ(testsupport::liveInvariantFindings(doc), "");
}

} // namespace
