/*
 * Checks how a converted song is renamed on disk and inside its session when its title or artist
 * changes. SongRenamer::plan works out the moves and finds collisions and overlong names without
 * touching anything; apply then carries out the moves and rewrites the session at its new place.
 * Refusals come before the first move, but a failure after that is not undone, and the rename has
 * to be run again to finish. The AlignTest cases cover alignStemNames, which gives stems the
 * song's current short name and relinks them.
 */
#include "library/SongRenamer.h"

#include "FolderOpsFixtures.h"
#include "foundation/Text.h"
#include "library/SongFolderLayout.h"
#include "support/TreeFingerprint.h"

#include <QTemporaryDir>
#include <cerrno>
#include <functional>
#include <gtest/gtest.h>

using namespace folderops;
using SongRenamer::Move;
using SongRenamer::RenameError;
using testsupport::fingerprint;
namespace FileMoves = tressom::FileMoves;

namespace SongRenamer {
// GoogleTest finds this through the namespace of Move, so it has to stand in SongRenamer and not
// in the unnamed namespace below. Without it a failed comparison would not show the moves as
// readable text.
void PrintTo(const Move& m, std::ostream* os)
{
    *os << "(" << m.from.toStdString() << " -> " << m.to.toStdString() << ", " << m.kind.toStdString() << ")";
}
} // namespace SongRenamer

namespace {

// The clip name goes into the XML as it stands, so callers must pass text without quotes,
// ampersands or angle brackets.
std::string stemClip(const std::string& clip, const std::string& relative, const std::string& path)
{
    return "<AudioClip Id=\"0\" Time=\"0\"><Name Value=\"" + clip + "\" /><SampleRef>" + refXml({ "1", relative, path })
        + "</SampleRef></AudioClip>";
}

// Takes the clips as ready-made XML, so several stemClip results can be joined to put more than
// one clip on a track.
std::string audioTrack(const std::string& name, const std::string& clips)
{
    return "<AudioTrack Id=\"2\"><Name><EffectiveName Value=\"" + name + "\" /><UserName Value=\"\" /></Name><DeviceChain><MainSequencer>"
           "<Sample><ArrangerAutomation><Events>" + clips + "</Events></ArrangerAutomation></Sample></MainSequencer></DeviceChain></AudioTrack>\n";
}

// A converted song's session: stems, a group named after the song, a title lane and locators.
std::string convertedSession(const std::string& shortName, const std::string& multiTracks, const std::string& titleLocator)
{
    std::string tracks = "<Tracks>\n<GroupTrack Id=\"1\"><Name><EffectiveName Value=\"" + shortName + "\" /><UserName Value=\"" + shortName + "\" /></Name></GroupTrack>\n";
    // Only Drums and Piano get a clip. The fixture's Click.wav lies in the stems folder without a
    // reference, which is why the plan counts 2 sample references.
    for (const char* stem : { "Drums", "Piano" }) {
        const std::string file = std::string(stem) + " | " + shortName;
        tracks += audioTrack(stem, stemClip(file, "_MultiTracks/" + file + ".wav", multiTracks + "/" + file + ".wav"));
    }
    // The title clip is in capitals, so a test can tell that the rename wrote the new title into
    // it and did not just leave the text alone.
    tracks += "<MidiTrack Id=\"4\"><Name><EffectiveName Value=\"SONG TITLE\" /><UserName Value=\"\" /></Name><DeviceChain><MainSequencer>"
              "<ClipTimeable><ArrangerAutomation><Events><MidiClip Id=\"0\" Time=\"0\"><Name Value=\"AMAZING GRACE\" /></MidiClip></Events>"
              "</ArrangerAutomation></ClipTimeable></MainSequencer></DeviceChain></MidiTrack>\n</Tracks>\n";
    // Only the first locator holds the title and artist. The section and end locators are there to
    // show that a rename leaves them alone; "&gt;" reads back as ">".
    const std::string locators = "<Locators><Locators>"
        "<Locator Id=\"0\"><Time Value=\"0\" /><Name Value=\"" + titleLocator + "\" /></Locator>"
        "<Locator Id=\"1\"><Time Value=\"16\" /><Name Value=\"&gt; Verse\" /></Locator>"
        "<Locator Id=\"2\"><Time Value=\"64\" /><Name Value=\"SONG END\" /></Locator>"
        "</Locators></Locators>\n";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton MajorVersion=\"5\" Creator=\"Ableton Live 12.0\">\n<LiveSet>\n"
        + tracks + locators + "</LiveSet>\n</Ableton>\n";
}

// With a child path it reads that child's value, and without one the element's own Value
// attribute. A missing value becomes empty text, so each element keeps its position in the result.
// The session is loaded from disk, so this sees what was really saved.
std::vector<std::string> valuesOf(const QString& session, const char* element, const char* child = nullptr)
{
    std::vector<std::string> out;
    ALSDocument doc(session);
    doc.root().forEachDescendant(element, [&](const XMLElement& e) {
        out.push_back(child ? e.value(child).value_or("") : e.attributeValue("Value").value_or(""));
    });
    return out;
}

// Same title, key, tempo and metre as the fixture's song but another artist, so the short name
// goes from "Amazing Grace - JN" to "Amazing Grace - HL".
LibraryConverter::Meta harborLane()
{
    return { "Amazing Grace", "Harbor Lane", "Gmaj", 72, "3:4" };
}

class RenamerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each path is built from the one before, so the order of these assignments matters.
        songs = tmp.path() + "/Songs";
        song = songs + "/Amazing Grace - Joel Nash | Gmaj | 72 BPM | 3:4";
        project = song + "/Amazing Grace - JN Project";
        multiTracks = project + "/_MultiTracks";
        session = project + "/Amazing Grace - JN #live.als";
        writeFile(project + "/Ableton Project Info/Project8_1.cfg");
        testsupport::writeGzip(session, convertedSession("Amazing Grace - JN", s(multiTracks), "Amazing Grace {Joel Nash / Key: G}"));
        // Not a copy of the session, so a test can tell this older backup from one made during the
        // rename.
        writeFile(session + ".bak", "backup");
        writeFile(project + "/Amazing Grace - JN #live.zelkcore.json", "{}");
        writeFile(project + "/Amazing Grace - JN Notes.txt", "notes");
        // Each file holds its own original name, so after a rename its bytes still tell which file
        // it was.
        for (const char* stem : { "Click.wav", "Drums | Amazing Grace - JN.wav", "Drums | Amazing Grace - JN.wav.asd", "Piano | Amazing Grace - JN.wav" })
            writeFile(multiTracks + "/" + stem, stem);
    }
    QTemporaryDir tmp;
    QString songs, song, project, multiTracks, session;
    FaultReset reset;
};

TEST_F(RenamerTest, PlanNamesEveryStepInOrder)
{
    const auto before = fingerprint(tmp.path());
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, harborLane());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->oldShort, "Amazing Grace - JN");
    EXPECT_EQ(plan->newShort, "Amazing Grace - HL");
    EXPECT_EQ(plan->newFolderName, "Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4");
    const QString newSong = songs + "/Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4";
    // Files come first, then the project folder, and the song folder last. Renaming a folder
    // changes the path of everything below it, so this order keeps each source path valid until
    // its turn. Click.wav is missing because its name does not contain the old short name.
    EXPECT_EQ(plan->moves, (std::vector<Move> {
        { multiTracks + "/Drums | Amazing Grace - JN.wav", multiTracks + "/Drums | Amazing Grace - HL.wav", "stem" },
        { multiTracks + "/Drums | Amazing Grace - JN.wav.asd", multiTracks + "/Drums | Amazing Grace - HL.wav.asd", "stem analysis" },
        { multiTracks + "/Piano | Amazing Grace - JN.wav", multiTracks + "/Piano | Amazing Grace - HL.wav", "stem" },
        { session, project + "/Amazing Grace - HL #live.als", "session" },
        { session + ".bak", project + "/Amazing Grace - HL #live.als.bak", "session backup" },
        { project + "/Amazing Grace - JN #live.zelkcore.json", project + "/Amazing Grace - HL #live.zelkcore.json", "song card" },
        { project + "/Amazing Grace - JN Notes.txt", project + "/Amazing Grace - HL Notes.txt", "file" },
        { project, song + "/Amazing Grace - HL Project", "project folder" },
        { song, newSong, "song folder" },
    }));
    EXPECT_EQ(plan->sampleRefs, 2);
    EXPECT_TRUE(plan->collisions.isEmpty());
    // The final path has all three renames in it, of song folder, project folder and session,
    // while the session's own move above still names the old folders.
    EXPECT_EQ(plan->finalALS, newSong + "/Amazing Grace - HL Project/Amazing Grace - HL #live.als");
    EXPECT_FALSE(plan->isNoOp());
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(RenamerTest, ApplyRenamesAndRewritesTheSession)
{
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, harborLane());
    ASSERT_TRUE(plan);
    const QString finalALS = SongRenamer::apply(*plan, harborLane());
    EXPECT_EQ(finalALS, plan->finalALS);
    const QString newMultiTracks = songs + "/Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4/Amazing Grace - HL Project/_MultiTracks";
    EXPECT_EQ(testsupport::fileBytes(newMultiTracks + "/Click.wav"), "Click.wav");
    // The bytes are the old file name written by the fixture, which shows that the analysis file
    // was moved and not made anew.
    EXPECT_EQ(testsupport::fileBytes(newMultiTracks + "/Drums | Amazing Grace - HL.wav.asd"), "Drums | Amazing Grace - JN.wav.asd");
    // The absolute paths already name the new song and project folders, so the rewrite has to use
    // the final place of the stems and not the one they had when planned.
    EXPECT_EQ(refsOf(finalALS), (std::vector<Ref> {
        { "1", "_MultiTracks/Drums | Amazing Grace - HL.wav", s(newMultiTracks) + "/Drums | Amazing Grace - HL.wav" },
        { "1", "_MultiTracks/Piano | Amazing Grace - HL.wav", s(newMultiTracks) + "/Piano | Amazing Grace - HL.wav" },
    }));
    EXPECT_EQ(valuesOf(finalALS, "AudioClip", "Name"), (std::vector<std::string> { "Drums | Amazing Grace - HL", "Piano | Amazing Grace - HL" }));
    EXPECT_EQ(valuesOf(finalALS, "GroupTrack", "Name/EffectiveName"), std::vector<std::string> { "Amazing Grace - HL" });
    EXPECT_EQ(valuesOf(finalALS, "MidiClip", "Name"), std::vector<std::string> { "Amazing Grace" });
    // Title, artist and key in the first locator are all replaced, so "Key: G" also becomes "Key:
    // Gmaj".
    EXPECT_EQ(valuesOf(finalALS, "Locator", "Name"),
        (std::vector<std::string> { "Amazing Grace {Harbor Lane / Key: Gmaj}", "> Verse", "SONG END" }));
    // No backup of its own: the existing one only got its new name.
    EXPECT_EQ(testsupport::fileBytes(finalALS + ".bak"), "backup");
}

TEST_F(RenamerTest, StemsInASubfolderKeepTheirNameAndTheirSubfolder)
{
    // Both file names end in the old short name. The first lies below _MultiTracks, so its stale
    // absolute path is rebuilt from the session's folder and "sub"; the second lies elsewhere, so
    // neither of its paths may change.
    writeSession(session, {
        { "1", "_MultiTracks/sub/Drums | Amazing Grace - JN.wav", "/Old Machine/Drums | Amazing Grace - JN.wav" },
        { "1", "../Elsewhere/Drums | Amazing Grace - JN.wav", "/Old Machine/Drums | Amazing Grace - JN.wav" },
    });
    // Called without any file moves, so the result depends on the references alone and not on
    // which stems exist.
    SongRenamer::rewriteSession(session, "Amazing Grace - JN", "Amazing Grace - HL", harborLane());
    EXPECT_EQ(refsOf(session), (std::vector<Ref> {
        { "1", "_MultiTracks/sub/Drums | Amazing Grace - JN.wav", s(multiTracks) + "/sub/Drums | Amazing Grace - JN.wav" },
        { "1", "../Elsewhere/Drums | Amazing Grace - JN.wav", "/Old Machine/Drums | Amazing Grace - JN.wav" },
    }));
}

// A sample of the song's own that is no stem follows the renamed folders by its absolute path and
// keeps its relative one; a sample outside the song keeps both.
TEST_F(RenamerTest, OtherSamplesOfTheSongFollowTheFolder)
{
    writeFile(project + "/Samples/Processed/x.wav", "x");
    std::string xml = convertedSession("Amazing Grace - JN", s(multiTracks), "Amazing Grace {Joel Nash / Key: G}");
    const std::string others = audioTrack("Other",
        stemClip("x", "Samples/Processed/x.wav", s(project) + "/Samples/Processed/x.wav") + stemClip("y", "../../Elsewhere/y.wav", "/Elsewhere/y.wav"));
    // The inner search finds the Drums track, and starting one character later finds Piano. The
    // new track goes between them, so the references come out as Drums, x, y, Piano, and the
    // checks below use positions 1 and 2.
    const size_t secondTrack = xml.find("<AudioTrack", xml.find("<AudioTrack") + 1);
    xml.insert(secondTrack, others);
    testsupport::writeGzip(session, xml);
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, harborLane());
    ASSERT_TRUE(plan);
    const QString finalALS = SongRenamer::apply(*plan, harborLane());
    const QString newProject = songs + "/Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4/Amazing Grace - HL Project";
    const std::vector<Ref> refs = refsOf(finalALS);
    // Has to stop the test when the count is wrong, because the next lines index into the vector.
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_EQ(refs[1], (Ref { "1", "Samples/Processed/x.wav", s(newProject) + "/Samples/Processed/x.wav" }));
    EXPECT_EQ(refs[2], (Ref { "1", "../../Elsewhere/y.wav", "/Elsewhere/y.wav" }));
    EXPECT_EQ(testsupport::fileBytes(newProject + "/Samples/Processed/x.wav"), "x");
}

TEST_F(RenamerTest, ErrorTextsAreExact)
{
    // The collision text gives file names without their folders, and a failed move names only its
    // source, so "Other.wav" does not appear.
    const struct {
        RenameError error;
        QString text;
    } cases[] = {
        { RenameError::collision({ "/a/One", "/b/Two" }), "Already exists: One, Two" },
        { RenameError::moveFailed("/a/Drums.wav", "/a/Other.wav", "File exists"), "Couldn't rename \u201CDrums.wav\u201D: File exists" },
        { RenameError::sessionRewriteFailed("no root element"),
            "Files were renamed, but the session's sample links couldn't be rewritten: no root element. Re-run the rename to finish." },
        { RenameError::declined("why not"), "why not" },
        { RenameError::notALibrarySong(), "This doesn't look like a converted song folder (expected \u201C<Title> - <Artist> | \u2026/<Short>.als\u201D)." },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.description(), c.text);
        // The same text has to come through the standard exception interface, for callers that
        // catch it only as std::exception.
        EXPECT_EQ(QString::fromStdString(c.error.what()), c.text);
    }
}

TEST_F(RenamerTest, ACollisionTouchesNothing)
{
    // An empty folder is enough to block the rename, since a move never merges into or replaces
    // what is there.
    QDir().mkpath(songs + "/Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4");
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, harborLane());
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->collisions, QStringList { songs + "/Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4" });
    // The plan is still complete, with seven files and two folders; the collision is recorded
    // beside the moves and only apply turns it into an error.
    EXPECT_EQ(plan->moves.size(), 9u);
    const auto before = fingerprint(tmp.path());
    try {
        SongRenamer::apply(*plan, harborLane());
        // FAIL records the failure and returns from the test rather than throwing, so the handler
        // below cannot hide a missing error.
        FAIL() << "no collision raised";
    } catch (const RenameError& e) {
        EXPECT_EQ(e.kind(), RenameError::Kind::collision);
        EXPECT_EQ(e.description(), "Already exists: Amazing Grace - Harbor Lane | Gmaj | 72 BPM | 3:4");
    }
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(RenamerTest, AGarbageSessionLeavesFilesMovedAndARerunFinishes)
{
    // Kept so that the session can be mended later with references that still name the old stems
    // and folders.
    const QByteArray good = testsupport::fileBytes(session);
    writeFile(session, "garbage, not a set");
    // Planning still succeeds with a session that cannot be read; the error comes only when apply
    // gets to the rewrite.
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, harborLane());
    ASSERT_TRUE(plan);
    try {
        SongRenamer::apply(*plan, harborLane());
        FAIL() << "no error raised";
    } catch (const RenameError& e) {
        EXPECT_EQ(e.kind(), RenameError::Kind::sessionRewriteFailed);
        EXPECT_TRUE(e.description().startsWith("Files were renamed, but the session's sample links couldn't be rewritten: "));
        EXPECT_TRUE(e.description().endsWith(". Re-run the rename to finish."));
    }
    // Apply moves the files first and rewrites the session after that, so by the time the rewrite
    // fails the garbage already lies under its new name and the old song folder is gone.
    EXPECT_EQ(testsupport::fileBytes(plan->finalALS), "garbage, not a set");
    EXPECT_FALSE(FileMoves::exists(song));

    // The session is mended by hand; a second run from its new place relinks it.
    testsupport::writeBytes(plan->finalALS, good);
    const std::optional<SongRenamer::Plan> again = SongRenamer::plan(plan->finalALS, harborLane());
    ASSERT_TRUE(again);
    // Everything already has its new name, so no moves are left, yet apply must still rewrite the
    // session and not return early.
    EXPECT_TRUE(again->moves.empty());
    SongRenamer::apply(*again, harborLane());
    const QString newMultiTracks = SongLayout::parentFolder(plan->finalALS) + "/_MultiTracks";
    // The mended session still named the "JN" stems, so this match proves that the second run did
    // the relinking.
    EXPECT_EQ(refsOf(plan->finalALS)[0], (Ref { "1", "_MultiTracks/Drums | Amazing Grace - HL.wav", s(newMultiTracks) + "/Drums | Amazing Grace - HL.wav" }));
}

TEST_F(RenamerTest, PerformMovesSkipsVanishedSourcesAndNeverReplaces)
{
    const QString drums = multiTracks + "/Drums | Amazing Grace - JN.wav";
    const QString taken = multiTracks + "/Drums | Amazing Grace - HL.wav";
    // One move for each outcome, in order: the source is gone and is skipped, the second succeeds,
    // the third meets a taken name and throws, and the fourth is never reached.
    const std::vector<Move> moves {
        { multiTracks + "/Gone.wav", multiTracks + "/Still gone.wav", "stem" },
        { multiTracks + "/Click.wav", multiTracks + "/Click | Amazing Grace - JN.wav", "stem" },
        { drums, taken, "stem" },
        { multiTracks + "/Piano | Amazing Grace - JN.wav", multiTracks + "/Piano | Amazing Grace - HL.wav", "stem" },
    };
    // Made after planning.
    writeFile(taken, "someone else's");
    try {
        SongRenamer::performMoves(moves);
        FAIL() << "no error raised";
    } catch (const RenameError& e) {
        EXPECT_EQ(e.kind(), RenameError::Kind::moveFailed);
        EXPECT_EQ(e.description(), "Couldn't rename \u201CDrums | Amazing Grace - JN.wav\u201D: File exists");
    }
    // Neither side of the refused move may change: the file already there keeps its content and
    // the stem keeps its old name.
    EXPECT_EQ(testsupport::fileBytes(taken), "someone else's");
    EXPECT_EQ(testsupport::fileBytes(drums), "Drums | Amazing Grace - JN.wav");
    EXPECT_TRUE(FileMoves::exists(multiTracks + "/Click | Amazing Grace - JN.wav"));
    // Moves are not undone; the rest waits for a re-run.
    EXPECT_TRUE(FileMoves::exists(multiTracks + "/Piano | Amazing Grace - JN.wav"));
}

TEST_F(RenamerTest, ACaseOnlyRenameGoesThroughATemporaryName)
{
    const QString from = tmp.path() + "/X | Y/song - ab.als";
    const QString to = tmp.path() + "/X | Y/Song - AB.als";
    writeFile(from, "session");
    // On a disk that ignores case, the new spelling looks as if it were already taken, and a move
    // that never replaces anything would refuse it. Going through a temporary name avoids that.
    SongRenamer::performMoves({ { from, to, "session" } });
    EXPECT_EQ(testsupport::fileBytes(to), "session");
    EXPECT_FALSE(FileMoves::exists(from));

    // A failure on the second step leaves the item whole under its temporary name.
    FileMoves::setFaults({ { FileMoves::Operation::move, 2, EIO } });
    // Here the names are swapped to go back. The first step, to the temporary name, works, and the
    // second fails with the injected error.
    EXPECT_THROW(SongRenamer::performMoves({ { to, from, "session" } }), RenameError);
    // The temporary name starts with a dot, so without Hidden the list would be empty.
    const QStringList left = QDir(tmp.path() + "/X | Y").entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1);
    EXPECT_TRUE(left[0].startsWith(".rename-"));
    // ".rename-" is 8 characters long, so mid(8) leaves the part that has to parse as a UUID.
    EXPECT_TRUE(tressom::parseUuidText(left[0].mid(8)).has_value());
}

TEST_F(RenamerTest, BothSpellingsAsTwoFilesAreACollision)
{
    const QString folder = tmp.path() + "/old - ab | Gmaj | 72 BPM | 4_4";
    writeSession(folder + "/old - ab.als", {});
    writeFile(folder + "/Old - AB.als", "another session");
    // Gives the short name "Old - AB", which differs from the present "old - ab" only in case.
    const LibraryConverter::Meta meta { "Old", "A B", "Gmaj", 72, "4_4" };
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(folder + "/old - ab.als", meta);
    ASSERT_TRUE(plan);
    // A target that differs only in case is normally the item itself under its old spelling. Here
    // it is a second file, so it has to be reported, or the rename would run into another session.
    EXPECT_TRUE(plan->collisions.contains(folder + "/Old - AB.als"));
    const auto before = fingerprint(tmp.path());
    EXPECT_THROW(SongRenamer::apply(*plan, meta), RenameError);
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(RenamerTest, DecomposedNamesArePlannedAndWrittenComposed)
{
    // The bytes cc 81 are a combining accent after a plain "e". The new title below spells the
    // same letter as the single character c3 a9, so equal-looking names differ in their bytes.
    const QString cafe = QString::fromUtf8("Cafe\xcc\x81"); // "Café" decomposed
    const QString nfdSong = tmp.path() + "/Cafes/" + cafe + " - Joel Nash | Gmaj | 72 BPM | 4_4";
    const QString nfdProject = nfdSong + "/" + cafe + " - JN Project";
    const QString stems = nfdProject + "/_MultiTracks";
    const QString nfdSession = nfdProject + "/" + cafe + " - JN.als";
    const std::string shortName = s(cafe + " - JN");
    testsupport::writeGzip(nfdSession, convertedSession(shortName, s(stems), s(cafe) + " {Joel Nash / Key: G}"));
    writeFile(stems + "/Drums | " + cafe + " - JN.wav", "drums");
    writeFile(stems + "/Piano | " + cafe + " - JN.wav", "piano");
    const LibraryConverter::Meta meta { QString::fromUtf8("Caf\xc3\xa9"), "Harbor Lane", "Gmaj", 72, "4_4" };

    // A composed file of the same text beside the decomposed one is another item.
    const QString composedTarget = stems + "/" + tressom::nfc("Piano | " + cafe + " - HL.wav");
    writeFile(composedTarget, "someone else's");
    std::optional<SongRenamer::Plan> plan = SongRenamer::plan(nfdSession, meta);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->collisions, QStringList { composedTarget });
    QFile::remove(composedTarget);

    // The earlier plan still holds the collision, so a new one is needed after the blocking file
    // is gone.
    plan = SongRenamer::plan(nfdSession, meta);
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->collisions.isEmpty());
    // Two stems, the session, the project folder and the song folder; this song has no backup,
    // song card or notes.
    ASSERT_EQ(plan->moves.size(), 5u);
    for (const Move& m : plan->moves) {
        // The source must be spelled as it is on disk, because a composed spelling might not find
        // the file, while the target is always composed.
        EXPECT_TRUE(FileMoves::exists(m.from)); // sources as stored
        EXPECT_EQ(SongLayout::fileName(m.to), tressom::nfc(SongLayout::fileName(m.to))); // targets composed
    }
    const QString finalALS = SongRenamer::apply(*plan, meta);
    EXPECT_EQ(finalALS, tressom::nfc(tmp.path() + "/Cafes/" + cafe + " - Harbor Lane | Gmaj | 72 BPM | 4_4/" + cafe + " - HL Project/" + cafe + " - HL.als"));
    EXPECT_TRUE(FileMoves::exists(finalALS));
    const QString finalStems = SongLayout::parentFolder(finalALS) + "/_MultiTracks";
    EXPECT_EQ(testsupport::fileBytes(tressom::nfc(finalStems + "/Drums | " + cafe + " - HL.wav")), "drums");
    EXPECT_EQ(refsOf(finalALS)[0].relative, s(tressom::nfc("_MultiTracks/Drums | " + cafe + " - HL.wav")));
}

TEST_F(RenamerTest, ANameTooLongIsFoundByThePlanAndRefusedBeforeAnyMove)
{
    LibraryConverter::Meta meta = harborLane();
    // The song folder's name starts with title, separator and artist, 200 + 3 + 60 = 263
    // characters before key and tempo are added, which is over the 255 that file systems commonly
    // allow for one name.
    meta.title = QString(200, QLatin1Char('A'));
    meta.artist = QString(60, QLatin1Char('b'));
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, meta);
    ASSERT_TRUE(plan);
    // The plan only records the overlong names; it is apply that refuses them, before its first
    // move.
    ASSERT_FALSE(plan->tooLong.isEmpty());
    const auto before = fingerprint(tmp.path());
    try {
        SongRenamer::apply(*plan, meta);
        FAIL() << "no error raised";
    } catch (const RenameError& e) {
        EXPECT_EQ(e.kind(), RenameError::Kind::declined);
        EXPECT_TRUE(e.description().startsWith("File name too long: ")) << s(e.description());
    }
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(RenamerTest, PlainNamesAreFineAndSessionsOutsideConvertedFoldersGetNoPlan)
{
    writeSession(tmp.path() + "/Song/Song.als", {});
    // This folder has neither the name of a converted song nor a project folder, so there is no
    // plan. The same session name inside a " Project" folder is enough to get one.
    EXPECT_FALSE(SongRenamer::plan(tmp.path() + "/Song/Song.als", harborLane()));
    writeSession(tmp.path() + "/Song/Song Project/Song.als", {});
    EXPECT_TRUE(SongRenamer::plan(tmp.path() + "/Song/Song Project/Song.als", harborLane()));

    LibraryConverter::Meta meta = harborLane();
    // A slash cannot be part of a file name, so it becomes an underscore, while the colon and the
    // number sign stay.
    meta.title = "Up/Down: #1";
    const std::optional<SongRenamer::Plan> plan = SongRenamer::plan(session, meta);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->newShort, "Up_Down: #1 - HL");
    EXPECT_TRUE(plan->tooLong.isEmpty());
    SongRenamer::apply(*plan, meta);
    EXPECT_TRUE(FileMoves::exists(plan->finalALS));
}

// Song name "Amazing Grace - JN"; stems named for another song name.
class AlignTest : public RenamerTest {
protected:
    void SetUp() override
    {
        RenamerTest::SetUp();
        // The base fixture's stems already carry the song's short name, so they are cleared away
        // and replaced with ones that mostly do not.
        QDir(multiTracks).removeRecursively();
        const std::string m = s(multiTracks);
        // The clips' order fixes the positions used below: 0 and 1 share one Piano file, 2 is
        // Click, 3 has nothing before its bar, 4 is already named correctly and 5 lies in a
        // subfolder.
        std::string clips = stemClip("Piano | Amazing Grace", "_MultiTracks/Piano | Amazing Grace.wav", m + "/Piano | Amazing Grace.wav")
            + stemClip("Piano | Amazing Grace", "_MultiTracks/Piano | Amazing Grace.wav", m + "/Piano | Amazing Grace.wav")
            + stemClip("Click", "_MultiTracks/Click.wav", m + "/Click.wav")
            + stemClip("| Amazing Grace", "_MultiTracks/| Amazing Grace.wav", m + "/| Amazing Grace.wav")
            + stemClip("Drums | Amazing Grace - JN", "_MultiTracks/Drums | Amazing Grace - JN.wav", m + "/Drums | Amazing Grace - JN.wav")
            + stemClip("Piano | Amazing Grace", "_MultiTracks/sub/Piano | Amazing Grace.wav", "/Old Machine/Piano | Amazing Grace.wav");
        testsupport::writeGzip(session, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton><LiveSet><Tracks>" + audioTrack("Stems", clips)
            + "</Tracks></LiveSet></Ableton>\n");
        for (const char* stem : { "Piano | Amazing Grace.wav", "Piano | Amazing Grace.wav.asd", "Click.wav", "| Amazing Grace.wav",
                 "Drums | Amazing Grace - JN.wav", "sub/Piano | Amazing Grace.wav" })
            writeFile(multiTracks + "/" + stem, stem);
    }
};

TEST_F(AlignTest, PlansMovesAndWritesNothingWithApplyOff)
{
    const auto before = fingerprint(tmp.path());
    const std::vector<Move> moves = SongRenamer::alignStemNames(session, false);
    // Piano is moved once although two clips use it, and its analysis file follows. "| Amazing
    // Grace.wav" has no stem name to keep, Drums is already right, and the stem in "sub" is not
    // renamed.
    EXPECT_EQ(moves, (std::vector<Move> {
        { multiTracks + "/Piano | Amazing Grace.wav", multiTracks + "/Piano | Amazing Grace - JN.wav", "stem" },
        { multiTracks + "/Piano | Amazing Grace.wav.asd", multiTracks + "/Piano | Amazing Grace - JN.wav.asd", "stem analysis" },
        { multiTracks + "/Click.wav", multiTracks + "/Click | Amazing Grace - JN.wav", "stem" },
    }));
    EXPECT_EQ(fingerprint(tmp.path()), before);
}

TEST_F(AlignTest, ApplyRenamesStemsAndRelinksTheSession)
{
    SongRenamer::alignStemNames(session, true);
    // The content is the name before the rename, so the analysis file came along with its stem.
    EXPECT_EQ(testsupport::fileBytes(multiTracks + "/Piano | Amazing Grace - JN.wav.asd"), "Piano | Amazing Grace.wav.asd");
    EXPECT_EQ(testsupport::fileBytes(multiTracks + "/| Amazing Grace.wav"), "| Amazing Grace.wav");
    const std::vector<Ref> refs = refsOf(session);
    ASSERT_EQ(refs.size(), 6u);
    // A stem in a subfolder keeps its name, and its absolute path gets the subfolder back.
    EXPECT_EQ(refs[5], (Ref { "1", "_MultiTracks/sub/Piano | Amazing Grace.wav", s(multiTracks) + "/sub/Piano | Amazing Grace.wav" }));
    EXPECT_EQ(testsupport::fileBytes(multiTracks + "/sub/Piano | Amazing Grace.wav"), "sub/Piano | Amazing Grace.wav");
    EXPECT_EQ(refs[0], (Ref { "1", "_MultiTracks/Piano | Amazing Grace - JN.wav", s(multiTracks) + "/Piano | Amazing Grace - JN.wav" }));
    // Both clips that share the Piano file have to be relinked, although the file itself moved
    // only once.
    EXPECT_EQ(refs[1], refs[0]);
    EXPECT_EQ(refs[2].relative, "_MultiTracks/Click | Amazing Grace - JN.wav");
    EXPECT_EQ(refs[3].relative, "_MultiTracks/| Amazing Grace.wav");
    // Click had no song name at all, so the short name is added after a bar, in the clip's name as
    // well as in the file's.
    EXPECT_EQ(valuesOf(session, "AudioClip", "Name")[2], "Click | Amazing Grace - JN");
}

TEST_F(AlignTest, AStemWithoutExtensionGetsNoTrailingDot)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/Song/Song - AB Project";
    // A song of its own, separate from the fixture's. The name has no dot, so "Click" has to
    // become "Click | Song - AB" with nothing after it.
    writeFile(folder + "/_MultiTracks/Click", "click");
    const QString path = writeSession(folder + "/Song - AB.als", { { "1", "_MultiTracks/Click", "" } });
    const std::vector<Move> moves = SongRenamer::alignStemNames(path, true);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(SongLayout::fileName(moves[0].to), "Click | Song - AB");
    EXPECT_EQ(testsupport::fileBytes(folder + "/_MultiTracks/Click | Song - AB"), "click");
    EXPECT_EQ(refsOf(path)[0].relative, "_MultiTracks/Click | Song - AB");
}

TEST_F(AlignTest, RefusalsTouchNothing)
{
    struct Case {
        const char* name;
        QString folder;
        QString session;
        QStringList stems;
        RenameError::Kind kind;
        QString text;
    };
    // In the first case, aligning would take the artist's initials off the stems, so it is
    // declined. In the second, two stems would both become "Piano | Song C.wav", and in the third
    // that name already belongs to another stem.
    const Case cases[] = {
        { "a song name without initials", "Amazing Grace Project", "Amazing Grace.als", { "Piano | Amazing Grace - JN.wav" }, RenameError::Kind::declined,
            "the session has no artist initial but its stems do; rename the song with an artist first, then run this again" },
        { "two stems for one name", "Song C Project", "Song C.als", { "Piano | Song A.wav", "Piano | Song B.wav" }, RenameError::Kind::collision,
            "Already exists: Piano | Song C.wav" },
        { "a target that is another file", "Song C Project", "Song C.als", { "Piano | Song A.wav", "Piano | Song C.wav" }, RenameError::Kind::collision,
            "Already exists: Piano | Song C.wav" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QString folder = dir.path() + "/Song/" + c.folder;
        std::vector<Ref> refs;
        for (const QString& stem : c.stems) {
            writeFile(folder + "/_MultiTracks/" + stem, "stem");
            // Each stem is also referenced by the session, so the refusal cannot come from a stem
            // that nothing uses.
            refs.push_back({ "1", s("_MultiTracks/" + stem), s(folder + "/_MultiTracks/" + stem) });
        }
        const QString path = writeSession(folder + "/" + c.session, refs);
        const auto before = fingerprint(dir.path());
        try {
            // Called with apply on, so the unchanged fingerprint below shows that the refusal
            // comes before the first move.
            SongRenamer::alignStemNames(path, true);
            FAIL() << "nothing raised";
        } catch (const RenameError& e) {
            EXPECT_EQ(e.kind(), c.kind);
            EXPECT_EQ(e.description(), c.text);
        }
        EXPECT_EQ(fingerprint(dir.path()), before);
    }
}

} // namespace
