// The build task and its end: backups, finishing, notes, failures, cancelling, and what the
// completion shows or opens.
#include "model/ModelBuildTestSupport.h"

#include "card/SongCard.h"
#include "document/ALSDocument.h"
#include "document/MergeTypes.h"
#include "document/SetRouting.h"
#include "support/TestAudio.h"
#include "support/TestSupport.h"

#include <QDirIterator>

using namespace modeltest;

namespace {

// Opens the file from disk and compares the effective name of each track, case included. A track
// without that value is an empty optional and matches no name.
bool hasTrack(const QString& set, const char* name)
{
    const ALSDocument document(set);
    for (const XMLElement& track : SetRouting::trackElements(document.root()))
        if (track.value("Name/EffectiveName") == std::optional<std::string>(name))
            return true;
    return false;
}

// A replaced set is copied beside itself, named after the minute; later builds in that minute
// keep the minute's first copy.
TEST_F(BuildTest, BackupOfTheReplacedSet)
{
    // The fixture's clock stands still, so all three builds fall into the same minute and the
    // expected backup name can be written out: 21:07 becomes "2107". The time zone is the
    // system's, as the name shows local time.
    now = QDateTime(QDate(2024, 3, 5), QTime(21, 7), QTimeZone::systemTimeZone());
    auto model = buildModel();
    model->setSetName(QStringLiteral("Gig"));
    model->setAsProject(false);
    const QString set = output + QStringLiteral("/Gig.als");
    const QString backup = output + QStringLiteral("/Gig (backup 2024-03-05 2107).als");
    ASSERT_TRUE(buildAndWait(*model));
    // The first build found nothing to replace, so there is nothing to back up.
    EXPECT_FALSE(QFileInfo::exists(backup));
    const QByteArray first = testsupport::fileBytes(set);
    ASSERT_TRUE(buildAndWait(*model));
    // The second build copied the set of the first one aside before replacing it.
    EXPECT_EQ(testsupport::fileBytes(backup), first);
    ASSERT_TRUE(buildAndWait(*model));
    // The third build finds a backup of this minute and leaves it alone. Had it copied again, the
    // set from before the first replacement would be lost.
    EXPECT_EQ(testsupport::fileBytes(backup), first);
    // The set and one backup: the third build did not write a second copy under another name
    // either.
    EXPECT_EQ(QDir(output).entryList({ QStringLiteral("*.als") }, QDir::Files).size(), 2);
}

// The MIDI click can be chosen without the built set having one. Then the build goes on with the
// audio click and says so. The finishing step also decides whether the CLICK track stays in the
// set.
TEST_F(BuildTest, MidiClickNote)
{
    struct Case {
        ZelkModel::Source click;
        bool midiClickInSet;
        QString note;
        bool clickKept;
    };
    const QString none = QStringLiteral(" · ⚠️ no MIDI click found, using audio");
    // The note appears in the first row alone, where MIDI was chosen and is absent. The third row
    // has a MIDI click in the set but audio chosen: the track is taken out without a note, because
    // the user got what was asked for.
    const Case cases[] = {
        { ZelkModel::Source::midi, false, none, false },
        { ZelkModel::Source::midi, true, QString(), true },
        { ZelkModel::Source::audio, true, QString(), false },
        { ZelkModel::Source::audio, false, QString(), false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.note.toStdString() + (c.midiClickInSet ? " with MIDI click" : ""));
        // Tells the builder double whether the set it writes contains a MIDI click track.
        capture->midiClick = c.midiClickInSet;
        auto model = buildModel();
        model->setAsProject(false);
        model->setClickDefault(c.click);
        ASSERT_TRUE(buildAndWait(*model));
        EXPECT_EQ(model->status(), QStringLiteral("✅ Created 2-song set → Setlist.als") + c.note);
        // Reads the finished file at the path given to the set build, so it sees the set after the
        // finishing step and not as the double wrote it.
        EXPECT_EQ(hasTrack(capture->output, "CLICK"), c.clickKept);
    }
}

// Each note begins with its own separator, " · ", so the notes can be appended to the status one
// after another, and a stage with nothing to say adds an empty text.
TEST(BuildNotes, TheirTexts)
{
    EXPECT_EQ(ZelkModel::ableSetNote(true, false), QStringLiteral(" · AbleSet carried over"));
    EXPECT_EQ(ZelkModel::ableSetNote(false, true), QStringLiteral(" · no AbleSet found in template"));
    EXPECT_EQ(ZelkModel::ableSetNote(false, false), QString());
    // The note for cues that were found shows the last part of the voice's name, "English". The
    // one for no recordings gives the whole "Stock/English", and without a voice there is no note.
    EXPECT_EQ(ZelkModel::cueNote(QStringLiteral("Stock/English"), 3), QStringLiteral(" · 3 English cues in AbleSet/Cues/Custom"));
    EXPECT_EQ(ZelkModel::cueNote(QStringLiteral("Stock/English"), 0), QStringLiteral(" · no recordings found for Stock/English"));
    EXPECT_EQ(ZelkModel::cueNote(QString(), 0), QString());
    // Sizes are counted in thousands: 1234567 bytes are 1.2 MB, and 999 is still given in bytes.
    // One missing stem is written in the singular, more in the plural.
    EXPECT_EQ(ZelkModel::transferNote(1234567, { "Song C Project/Kick.wav" }),
        QStringLiteral(" · transfer zip 1.2 MB · 1 stem not found, so not in it: Song C Project/Kick.wav"));
    EXPECT_EQ(ZelkModel::transferNote(1234567, { "A/Bass.wav", "B/Bass.wav" }),
        QStringLiteral(" · transfer zip 1.2 MB · 2 stems not found, so not in it: A/Bass.wav, B/Bass.wav"));
    // At most five missing stems are named. Of the seven here the last two are only counted, as
    // "and 2 more", while the number in front still gives all seven.
    EXPECT_EQ(ZelkModel::transferNote(999, { "1.wav", "2.wav", "3.wav", "4.wav", "5.wav", "6.wav", "7.wav" }),
        QStringLiteral(" · transfer zip 999 bytes · 7 stems not found, so not in it: 1.wav, 2.wav, 3.wav, 4.wav, 5.wav and 2 more"));
    EXPECT_EQ(ZelkModel::transferNote(999, {}), QStringLiteral(" · transfer zip 999 bytes"));
    EXPECT_EQ(ZelkModel::finishingNote(QStringLiteral("disk full")), QStringLiteral(" · ⚠️ couldn't finish the set (disk full)"));
    EXPECT_EQ(ZelkModel::finishingNote(std::nullopt), QString());
}

// Each warning record is one note naming its song or loop: trouble begins "⚠️ ", a plan note on an
// arrangement that was applied never says "not applied", a merge note stands as the merge said it.
// A song left out changes the show: its note comes first.
TEST(BuildNotes, OneNotePerRecord)
{
    using Kind = SetlistBuilder::Report::Warning::Kind;
    // One record of each kind tested here, with the left out song in fourth place so that its move
    // to the front can be seen. The merge note carries no name because its text already says which
    // song it is about.
    const std::vector<SetlistBuilder::Report::Warning> records {
        { Kind::planNote, QStringLiteral("Song A"), QStringLiteral("\"Bridge\" is trimmed away to nothing and was skipped") },
        { Kind::notApplied, QStringLiteral("Song B"), QStringLiteral("the song has no default map (card older than v12?)") },
        { Kind::loopLeftOut, QStringLiteral("Vamp"), QStringLiteral("cannot read Song C.als") },
        { Kind::songLeftOut, QStringLiteral("Song D"), QStringLiteral("cannot read Song D.als") },
        { Kind::mergeNote, QString(), QStringLiteral("Guitar in Song E: +50 semitones is beyond Live's range; set to +48") },
        { Kind::conversionNote, QStringLiteral("Song F"), QStringLiteral("the stem “Pad�.wav” does not play") },
        { Kind::silentClickLoop, QStringLiteral("Song G"), QStringLiteral("the click loop \"Six\" has no click on the audio track \"Click\"") },
    };
    // Apart from the left out song, the notes keep the order of their records. Kinds that mean
    // trouble get the warning sign in front, while plan notes and merge notes go without it.
    const QStringList notes = ZelkModel::buildNotes(records);
    EXPECT_EQ(notes,
        (QStringList { QStringLiteral("⚠️ Song D left out: cannot read Song D.als"),
            QStringLiteral("Song A: \"Bridge\" is trimmed away to nothing and was skipped"),
            QStringLiteral("⚠️ Song B: arrangement not applied (the song has no default map (card older than v12?))"),
            QStringLiteral("⚠️ Vamp: click loop left out (cannot read Song C.als)"),
            QStringLiteral("Guitar in Song E: +50 semitones is beyond Live's range; set to +48"),
            QStringLiteral("⚠️ Song F: the stem “Pad�.wav” does not play"),
            QStringLiteral("⚠️ Song G: click loop without a click (the click loop \"Six\" has no click on the audio track \"Click\")") }));
    // Counts left out songs alone. The click loop that was left out is a different kind and must
    // not lower the number of songs.
    EXPECT_EQ(ZelkModel::leftOutCount(records), 1);
    EXPECT_TRUE(ZelkModel::buildNotes({}).isEmpty());

    // Up to three notes are written out in full and the rest are counted. Four notes give three
    // and "and 1 more", six give three and "and 3 more", and no notes give no text at all, not
    // even a separator.
    const struct {
        qsizetype count;
        QString fragment;
    } fragments[] = {
        { 0, QString() },
        { 1, QStringLiteral(" · ") + notes[0] },
        { 3, QStringLiteral(" · ") + notes.mid(0, 3).join(QStringLiteral(" · ")) },
        { 4, QStringLiteral(" · ") + notes.mid(0, 3).join(QStringLiteral(" · ")) + QStringLiteral(" · and 1 more") },
        { 5, QStringLiteral(" · ") + notes.mid(0, 3).join(QStringLiteral(" · ")) + QStringLiteral(" · and 2 more") },
        { 6, QStringLiteral(" · ") + notes.mid(0, 3).join(QStringLiteral(" · ")) + QStringLiteral(" · and 3 more") },
    };
    for (const auto& f : fragments)
        EXPECT_EQ(ZelkModel::buildNotesFragment(notes.mid(0, f.count)), f.fragment) << f.count;
}

// The status line shows the first three notes and how many more; the model keeps all of them
// for the tooltip until the status line changes. A build without warnings has no notes.
TEST_F(BuildTest, BuildNotesInTheStatusLine)
{
    using Kind = SetlistBuilder::Report::Warning::Kind;
    // The builder double returns these as the warnings of its report, so the whole way from the
    // report to the status line is tested.
    capture->warnings = {
        { Kind::planNote, QStringLiteral("Song A"), QStringLiteral("\"Bridge\" is trimmed away to nothing and was skipped") },
        { Kind::notApplied, QStringLiteral("Song B"), QStringLiteral("the song has no default map") },
        { Kind::loopLeftOut, QStringLiteral("Vamp"), QStringLiteral("cannot read Song B [Live].als") },
        { Kind::planNote, QStringLiteral("Song C"), QStringLiteral("\"Outro\" is trimmed by its whole length") },
        { Kind::mergeNote, QString(), QStringLiteral("Bass in Song C: +50 semitones is beyond Live's range; set to +48") },
    };
    auto model = buildModel();
    model->setAsProject(false);
    // With the audio click chosen there can be no note about a missing MIDI click, and the status
    // holds nothing but the warnings under test.
    model->setClickDefault(ZelkModel::Source::audio);
    ASSERT_TRUE(buildAndWait(*model));
    const QStringList notes = ZelkModel::buildNotes(capture->warnings);
    // Five warnings: the first three are written out and the other two become "and 2 more".
    EXPECT_EQ(model->status(),
        QStringLiteral("✅ Created 2-song set → Setlist.als · Song A: \"Bridge\" is trimmed away to nothing and was skipped · ⚠️ Song "
                       "B: arrangement not applied (the song has no default map) · ⚠️ Vamp: click loop left out (cannot read "
                       "Song B [Live].als) · and 2 more"));
    EXPECT_EQ(model->statusNotes(), notes);
    // Any new status drops the notes. Otherwise the tooltip would go on explaining a build that
    // the line no longer talks about.
    model->setStatus(QStringLiteral("Scanned 3 songs"));
    EXPECT_TRUE(model->statusNotes().isEmpty());

    // The same model builds again without warnings, so notes left over from the first build would
    // show up here.
    capture->warnings.clear();
    ASSERT_TRUE(buildAndWait(*model));
    EXPECT_EQ(model->status(), QStringLiteral("✅ Created 2-song set → Setlist.als"));
    EXPECT_TRUE(model->statusNotes().isEmpty());
}

// Songs left out lead the status line, every one of them in running order, ahead of the other
// notes (which still show three at most); the count is of the songs the set holds.
TEST_F(BuildTest, SongsLeftOutLeadTheStatusLine)
{
    using Kind = SetlistBuilder::Report::Warning::Kind;
    // The left out songs stand second and fourth among the records, with other warnings around
    // them, so coming first in the status has to be the work of the ordering.
    capture->warnings = {
        { Kind::planNote, QStringLiteral("A"), QStringLiteral("\"Bridge\" is trimmed away to nothing and was skipped") },
        { Kind::songLeftOut, QStringLiteral("Cut"), QStringLiteral("the file is cut short") },
        { Kind::notApplied, QStringLiteral("B"), QStringLiteral("the song has no default map") },
        { Kind::songLeftOut, QStringLiteral("Empty"), QStringLiteral("the file is empty") },
        { Kind::planNote, QStringLiteral("B"), QStringLiteral("\"Outro\" is trimmed by its whole length") },
        { Kind::mergeNote, QString(), QStringLiteral("Bass in B: +50 semitones is beyond Live's range; set to +48") },
    };
    auto model = buildModel({ QStringLiteral("A"), QStringLiteral("Cut"), QStringLiteral("B"), QStringLiteral("Empty") });
    model->setAsProject(false);
    model->setClickDefault(ZelkModel::Source::audio);
    ASSERT_TRUE(buildAndWait(*model));
    // Four songs less two left out make a 2-song set. Both left out songs are named outside the
    // limit of three, then come three of the other four notes, and the last one is counted as "and
    // 1 more".
    EXPECT_EQ(model->status(),
        QStringLiteral("✅ Created 2-song set → Setlist.als · ⚠️ Cut left out: the file is cut short · ⚠️ Empty left out: the file "
                       "is empty · A: \"Bridge\" is trimmed away to nothing and was skipped · ⚠️ B: arrangement not applied (the "
                       "song has no default map) · B: \"Outro\" is trimmed by its whole length · and 1 more"));
    // The model keeps all six, two left out songs and four other notes, including the one the
    // status line only counts.
    EXPECT_EQ(model->statusNotes().size(), 6);
}

// A build that fails before it replaced the set takes back the dated backup it made; a backup
// made earlier in that minute stays, and so does the backup of a set the build did replace.
TEST_F(BuildTest, AFailedBuildLeavesNoNewBackup)
{
    // With the clock standing still all builds in this test share one backup name, so a backup
    // made by one build can meet the next.
    now = QDateTime(QDate(2024, 3, 5), QTime(21, 7), QTimeZone::systemTimeZone());
    auto model = buildModel();
    model->setSetName(QStringLiteral("Gig"));
    model->setAsProject(false);
    const QString set = output + QStringLiteral("/Gig.als");
    const QString backup = output + QStringLiteral("/Gig (backup 2024-03-05 2107).als");
    // Lists the sets in the folder by name, so a backup that should not be there shows up whatever
    // it is called.
    const auto setFiles = [&] { return QDir(output).entryList({ QStringLiteral("*.als") }, QDir::Files, QDir::Name); };
    ASSERT_TRUE(buildAndWait(*model));
    const QByteArray first = testsupport::fileBytes(set);

    // Refused before anything was written: the set stands as it was, with no new backup beside it.
    capture->fail = [] { throw SetlistBuilder::BuildError::noReadableSong({ QStringLiteral("A") }, { QStringLiteral("the file is empty") }); };
    // The wait returns true when the build has ended, also when it ended in a failure; the status
    // tells the two apart.
    ASSERT_TRUE(buildAndWait(*model));
    EXPECT_EQ(model->status(), QStringLiteral("⚠️ No song can be read: A (the file is empty)."));
    // This build did find a set to replace, and a backup had been due. It must be gone again,
    // because the set it copied still stands in its place.
    EXPECT_EQ(setFiles(), QStringList { QStringLiteral("Gig.als") });
    EXPECT_EQ(testsupport::fileBytes(set), first);

    // The minute's backup made by a build that went through stays through a failed one.
    capture->fail = {};
    // This build goes through, so the backup now holds the first set and the output the second.
    ASSERT_TRUE(buildAndWait(*model));
    const QByteArray second = testsupport::fileBytes(set);
    EXPECT_EQ(testsupport::fileBytes(backup), first);
    capture->fail = [] { throw ALSMerger::MergeError::empty(); };
    ASSERT_TRUE(buildAndWait(*model));
    // The failed build found this backup already there and did not make it, so it must not take it
    // away. The set itself is still the one of the second build.
    EXPECT_EQ(testsupport::fileBytes(backup), first);
    EXPECT_EQ(testsupport::fileBytes(set), second);

    // A build that failed after it replaced the set keeps the backup of the set it replaced.
    QFile::remove(backup);
    // The double writes over the set before it throws, which stands for a build that fails after
    // the replacement. The old backup was removed first, so any backup found afterwards was made
    // by this build.
    capture->fail = [&] {
        testsupport::writeBytes(set, "replaced");
        throw ALSMerger::MergeError::empty();
    };
    ASSERT_TRUE(buildAndWait(*model));
    // From this point the backup is the only copy of the second set, and removing it as after the
    // earlier failure would lose that set.
    EXPECT_EQ(testsupport::fileBytes(backup), second);
    EXPECT_EQ(testsupport::fileBytes(set), QByteArray("replaced"));
}

// The notes of a project build come in one order: AbleSet, cues, MIDI click, arrangement.
TEST_F(BuildTest, ProjectNotesInOrder)
{
    SoundLibrary sound;
    // The voice is named, but no recordings for it are put into the user library, which brings up
    // the note about missing recordings.
    sound.guideVoice = QStringLiteral("Stock/English");
    ASSERT_TRUE(sound.save(userLibrary));
    capture->warnings = { { SetlistBuilder::Report::Warning::Kind::notApplied, QStringLiteral("Song A"),
        QStringLiteral("the song has no default map") } };
    auto model = buildModel();
    model->setSetName(QStringLiteral("Gig"));
    // An empty template folder: it is set, so AbleSet is looked for, and it has none, so the
    // status says so.
    const QString templateFolder = tmp.path() + QStringLiteral("/Template Project");
    QDir().mkpath(templateFolder);
    model->setTemplateFolder(templateFolder);
    ASSERT_TRUE(buildAndWait(*model));
    // Four notes stand in full, although the limit is three. The limit covers the warnings of the
    // set build, and here that is one note; the notes of the other stages are not counted against
    // it.
    EXPECT_EQ(model->status(),
        QStringLiteral("✅ Created “Gig Project” · no AbleSet found in template · no recordings found for Stock/English · ⚠️ no MIDI "
                       "click found, using audio · ⚠️ Song A: arrangement not applied (the song has no default map)"));
    EXPECT_TRUE(QFileInfo(output + QStringLiteral("/Gig Project/Ableton Project Info")).isDir());
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/Gig Project/ZelkCore/Set Card.json")));
}

// The AbleSet source of the sound library wins over the template folder; the not-found note
// depends on the template folder alone.
TEST_F(BuildTest, AbleSetMaterial)
{
    // One file below AbleSet is enough to tell a folder with material from the empty one next to
    // it, and the same file is looked for in the built project.
    const QString withAbleSet = tmp.path() + QStringLiteral("/With");
    testsupport::writeBytes(withAbleSet + QStringLiteral("/AbleSet/Canvases/Main.json"), "{}");
    const QString without = tmp.path() + QStringLiteral("/Without");
    QDir().mkpath(without);
    struct Case {
        std::optional<QString> source;
        std::optional<QString> templateFolder;
        QString note;
    };
    // In the fifth row the source has no AbleSet and the template folder does, yet nothing is
    // carried over: the template is no fallback once a source is set. The last row finds nothing
    // either but stays silent, because no template folder is set that the note could speak of.
    const Case cases[] = {
        { std::nullopt, std::nullopt, QString() },
        { std::nullopt, without, QStringLiteral(" · no AbleSet found in template") },
        { std::nullopt, withAbleSet, QStringLiteral(" · AbleSet carried over") },
        { withAbleSet, without, QStringLiteral(" · AbleSet carried over") },
        { without, withAbleSet, QStringLiteral(" · no AbleSet found in template") },
        { without, std::nullopt, QString() },
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(index++);
        SoundLibrary sound;
        sound.ableSet.source = c.source;
        ASSERT_TRUE(sound.save(userLibrary));
        // Keeps the note about a missing MIDI click out of the status, which is compared as a
        // whole below.
        capture->midiClick = true;
        auto model = buildModel();
        model->setTemplateFolder(c.templateFolder);
        ASSERT_TRUE(buildAndWait(*model));
        EXPECT_EQ(model->status(), QStringLiteral("✅ Created “Setlist Project”") + c.note);
        // Ties the note to the disk: the file is in the project exactly when the status says
        // AbleSet was carried over.
        EXPECT_EQ(QFileInfo::exists(output + QStringLiteral("/Setlist Project/AbleSet/Canvases/Main.json")),
            c.note == QStringLiteral(" · AbleSet carried over"));
        // Every case builds into the same folder. AbleSet files left there by one case would make
        // the next one look as if it had carried them over.
        QDir(output + QStringLiteral("/Setlist Project")).removeRecursively();
    }
}

// The user's own recordings of the guide voice go into the project's custom cues.
TEST_F(BuildTest, CueRecordings)
{
    // The recordings go where the guide pack expects the main files of this voice, so the test
    // does not write down the folder layout itself.
    const QString main = GuidePack::familyMainURL(userLibrary, QStringLiteral("Stock/English"));
    for (const char* cue : { "INTRO", "VERSE", "CHORUS" })
        testsupport::writeTone(QDir(main).filePath(QString::fromUtf8(cue) + QStringLiteral(".wav")), 0.05, 8000);
    SoundLibrary sound;
    sound.guideVoice = QStringLiteral("Stock/English");
    ASSERT_TRUE(sound.save(userLibrary));
    capture->midiClick = true;
    auto model = buildModel();
    ASSERT_TRUE(buildAndWait(*model));
    EXPECT_EQ(model->status(), QStringLiteral("✅ Created “Setlist Project” · 3 English cues in AbleSet/Cues/Custom"));
    // The number in the status and the files in the project have to agree; both are three, one for
    // each recording written above.
    EXPECT_EQ(QDir(output + QStringLiteral("/Setlist Project/AbleSet/Cues/Custom")).entryList(QDir::Files).size(), 3);
}

// Every way a build stops: the status, what is remembered or shown, what stays on disk.
TEST_F(BuildTest, Failures)
{
    // The expected status is a function, called after the build, because part of its text is put
    // together from paths and system messages. The last function checks what is left on disk and
    // clears it away for the next case.
    struct Case {
        const char* name;
        std::function<void(ZelkModel&)> setUp;
        std::function<QString()> status;
        std::function<void()> afterwards;
    };
    const QString set = output + QStringLiteral("/Gig Project/Gig.als");
    const Case cases[] = {
        { "the set build throws",
            [&](ZelkModel&) { capture->fail = [] { throw ALSMerger::MergeError::empty(); }; },
            [] { return QStringLiteral("⚠️ No songs to merge."); },
            [&] {
                // A set build that throws leaves its work folder behind, unlike a cancelled one.
                // The test removes it by hand, as the check at the end expects no work folders
                // from any case.
                EXPECT_TRUE(QFileInfo::exists(capture->workFolder));
                QDir(capture->workFolder).removeRecursively();
                QDir(output).removeRecursively();
                QDir().mkpath(output);
            } },
        { "a file where the project goes",
            [&](ZelkModel&) { testsupport::writeBytes(output + QStringLiteral("/Gig Project"), "file"); },
            [&] {
                // The reason is the system's own text for the error, which differs between
                // platforms, so it is fetched from the same error code instead of being written
                // out.
                return QStringLiteral("⚠️ Couldn't create the folder “") + output + QStringLiteral("/Gig Project”: ")
                    + QString::fromStdString(std::make_error_code(std::errc::not_a_directory).message()) + QLatin1Char('.');
            },
            [&] {
                // The build stops before the set build is called, and the file that is in the way
                // keeps its contents.
                EXPECT_EQ(capture->calls, 0);
                EXPECT_EQ(testsupport::fileBytes(output + QStringLiteral("/Gig Project")), QByteArray("file"));
                QFile::remove(output + QStringLiteral("/Gig Project"));
            } },
        { "a name too long",
            [&](ZelkModel& m) {
                m.setAsProject(false);
                // Three hundred characters and ".als" make 304, more than the 255 that common file
                // systems allow for one name. The project option is off, so it is the set file and
                // not a folder that fails.
                m.setSetName(QString(300, QLatin1Char('x')));
            },
            [&] {
                return QStringLiteral("⚠️ Couldn't write “") + output + QLatin1Char('/') + QString(300, QLatin1Char('x'))
                    + QStringLiteral(".als”: ") + QString::fromStdString(std::make_error_code(std::errc::filename_too_long).message())
                    + QLatin1Char('.');
            },
            [&] {
                EXPECT_EQ(capture->calls, 0);
                EXPECT_TRUE(QDir(output).isEmpty());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new double for each case, so that neither the throwing hook nor the call count of one
        // case reaches the next.
        capture = std::make_shared<CapturingBuilder>();
        auto model = buildModel();
        model->setSetName(QStringLiteral("Gig"));
        c.setUp(*model);
        ASSERT_TRUE(buildAndWait(*model));
        EXPECT_EQ(model->status().toStdString(), c.status().toStdString());
        EXPECT_FALSE(model->merging());
        EXPECT_FALSE(model->cancellable());
        // A failed build leaves no trace in the user's history: no recent draft, no record of a
        // created set, and nothing shown in the file manager.
        EXPECT_TRUE(model->recents().empty());
        EXPECT_FALSE(model->hasCreatedSet());
        EXPECT_TRUE(workspace->revealed.isEmpty());
        c.afterwards();
    }
    EXPECT_TRUE(workFolders().isEmpty());
}

// A packing build whose packing fails leaves the finished project without a zip.
TEST_F(BuildTest, PackingFails)
{
    capture->midiClick = true;
    auto model = buildModel();
    // The zip's folder does not exist, so the zip can't be written, while the project itself goes
    // to the ordinary output folder.
    const QString zip = tmp.path() + QStringLiteral("/No Folder/Gig.zip");
    ASSERT_TRUE(buildAndWait(*model, std::nullopt, zip));
    EXPECT_TRUE(model->status().startsWith(QStringLiteral("⚠️ "))) << model->status().toStdString();
    // The warning sign is two UTF-16 units and the space a third, so a size above 3 means that
    // some reason follows. The wording is left open.
    EXPECT_GT(model->status().size(), 3);
    // The set card is in the project, so packing comes after the extras and its failure does not
    // undo them.
    EXPECT_TRUE(QFileInfo::exists(output + QStringLiteral("/Setlist Project/ZelkCore/Set Card.json")));
    EXPECT_FALSE(QFileInfo::exists(zip));
    // For the recent drafts and for showing the result, a build that could not be packed counts as
    // failed, even though its project is complete.
    EXPECT_TRUE(model->recents().empty());
    EXPECT_TRUE(workspace->revealed.isEmpty());
}

// A build can be cancelled until its merge starts; then it runs to its end.
TEST_F(BuildTest, Cancelling)
{
    {
        capture->hold = true;
        auto model = buildModel();
        model->setAsProject(false);
        // An older set lies where this build would write, to show that a cancelled build leaves it
        // alone.
        testsupport::writeBytes(output + QStringLiteral("/Setlist.als"), "old set");
        model->build();
        EXPECT_TRUE(model->cancellable());
        ASSERT_TRUE(testsupport::waitUntil([&] { return capture->holding.load(); }, 20000));
        // The double is still inside the set build here. Asking to cancel ends the offer to cancel
        // at once, but the build only stops after the release below.
        model->cancelWork();
        EXPECT_FALSE(model->cancellable());
        capture->release = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 20000));
        EXPECT_EQ(model->status(), QStringLiteral("⚠️ Build cancelled."));
        EXPECT_EQ(testsupport::fileBytes(output + QStringLiteral("/Setlist.als")), QByteArray("old set"));
        // Cancelling clears the work folder away, whereas the failing set build in the test above
        // keeps it.
        EXPECT_FALSE(QFileInfo::exists(capture->workFolder));
        EXPECT_TRUE(model->recents().empty());
    }
    {
        capture = std::make_shared<CapturingBuilder>();
        auto model = buildModel();
        // Starts as true, so the check below also fails if the report it waits for never comes.
        bool cancellableAtMerge = true;
        QObject::connect(model.get(), &ZelkModel::workProgress, [&](qint64 done, qint64, const QString&) {
            // The model has two songs, so a count of 2 means that both are done and the merge is
            // next. From there the build can't be cancelled, and the request made here must have
            // no effect on its end.
            if (done == 2) {
                cancellableAtMerge = model->cancellable();
                model->cancelWork();
            }
        });
        ASSERT_TRUE(buildAndWait(*model));
        EXPECT_FALSE(cancellableAtMerge);
        EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅ Created"))) << model->status().toStdString();
    }
}

// An unreadable built set counts as having no MIDI click, is left as it is, and the status says
// the set could not be finished while the build stays a success.
TEST_F(BuildTest, UnfinishedSetIsNamed)
{
    // The double writes these bytes in place of a set, so both the search for a MIDI click and the
    // finishing step meet a file they can't read.
    capture->garbage = QByteArray("not a set");
    auto model = buildModel();
    model->setAsProject(false);
    ASSERT_TRUE(buildAndWait(*model));
    const QString status = model->status();
    // The MIDI click is the untouched choice, so both notes appear, the click first. The reason in
    // the brackets depends on the reader and is left open; just the closing bracket is checked.
    EXPECT_TRUE(status.startsWith(QStringLiteral("✅ Created 2-song set → Setlist.als · ⚠️ no MIDI click found, using audio · ⚠️ "
                                                 "couldn't finish the set (")))
        << status.toStdString();
    EXPECT_TRUE(status.endsWith(QLatin1Char(')')));
    EXPECT_EQ(testsupport::fileBytes(output + QStringLiteral("/Setlist.als")), QByteArray("not a set"));
}

// A model released during a build: the task stops at its next hop without touching it.
TEST_F(BuildTest, ModelReleasedDuringABuild)
{
    capture->hold = true;
    auto model = buildModel();
    model->build();
    ASSERT_TRUE(testsupport::waitUntil([&] { return capture->holding.load(); }, 20000));
    // The model goes while the set build is held on, so the task still has its later steps ahead
    // when it is released and must do them without a model.
    model.reset();
    capture->release = true;
    // The count of running tasks can be asked without a model, which is the one way left to see
    // that the task has ended.
    EXPECT_TRUE(testsupport::waitUntil([] { return ZelkModel::buildTasksRunning() == 0; }, 20000));
    EXPECT_TRUE(workspace->revealed.isEmpty());
}

// A build without a project: what the model and the file manager show afterwards, what is stored,
// and how click loops are counted.
TEST_F(BuildTest, SingleSetCompletion)
{
    capture->midiClick = true;
    auto model = buildModel({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    std::vector<SetItem> items = model->items();
    // One loop goes between the songs and one to the end, which makes five entries: A, Vamp, B, C,
    // Pad.
    items.insert(items.begin() + 1, SetItem::makeClickLoop(loopSection(QStringLiteral("Vamp")), QUuid::createUuid()));
    items.push_back(SetItem::makeClickLoop(loopSection(QStringLiteral("Pad")), QUuid::createUuid()));
    model->setItems(items);
    model->setSetName(QStringLiteral("Encore"));
    model->setAsProject(false);
    // The model comes with a set card opened from another set. The build must let go of its path,
    // or the new set would go on pointing to the old one.
    model->setSetCardPath(QStringLiteral("/somewhere/Old.als"));
    model->setSetCard(SetCard::Resolved { SetCard::init(QStringLiteral("Old"), {}), QStringLiteral("/somewhere"), {}, {}, {} });
    ASSERT_TRUE(buildAndWait(*model));
    EXPECT_TRUE(model->setCard().has_value());
    // Click loops count in the status: three songs and two loops are a 5-song set. The recent
    // draft below keeps the same five entries.
    EXPECT_EQ(model->status(), QStringLiteral("✅ Created 5-song set → Encore.als"));
    EXPECT_EQ(workspace->revealed, QStringList { output + QStringLiteral("/Encore.als") });
    EXPECT_TRUE(live->calls.isEmpty());
    EXPECT_TRUE(model->setCardPath().isEmpty());
    EXPECT_TRUE(model->hasCreatedSet());
    // The flag is stored as well as held in the model, so it is still there for a model made later
    // from the same defaults.
    EXPECT_EQ(defaults->boolValue(QStringLiteral("hasCreatedSet")), std::optional<bool>(true));
    ASSERT_EQ(model->recents().size(), 1u);
    EXPECT_EQ(model->recents()[0].entries.size(), 5u);
}

// In Live mode the built set opens in Live: baselines from the songs' cards, the save prompt
// answered, and the open set read again later, also after Live mode was left.
TEST_F(BuildTest, LiveModeCompletion)
{
    capture->midiClick = true;
    auto model = buildModel({ QStringLiteral("Carded"), QStringLiteral("Bare") });
    // The song's id is a file URL, so its local path gives the folder the card has to lie in.
    const QString cardedSet = model->items()[0].song.id.toLocalFile();
    testsupport::writeBytes(cardedSet, "set");
    TemplateSongBuilder::SongCard card;
    card.version = 12;
    // Four sections of 16 beats each: 0 to 16, 16 to 32, 32 to 48 and 48 to 64. Their number is
    // what the expected baseline is made from.
    for (int i = 0; i < 4; ++i) {
        TemplateSongBuilder::MapSection section;
        section.name = QStringLiteral("S%1").arg(i);
        section.beat = 16 * i;
        section.endBeat = 16 * (i + 1);
        card.songMap.push_back(section);
    }
    // The card lies beside the set and is named after the song. The second song gets none, so that
    // both ways can be compared.
    testsupport::writeBytes(QFileInfo(cardedSet).absolutePath() + QStringLiteral("/Carded.zelkcore.json"), card.encoded().value_or(QByteArray()));
    std::vector<SetItem> items = model->items();
    items.push_back(SetItem::makeClickLoop(loopSection(), QUuid::createUuid()));
    model->setItems(items);
    const std::vector<PhysicalSection> old { PhysicalSection {} };
    // The song without a card and the loop start with old baselines, the carded song with none, so
    // each of the three entries shows a different outcome after the build.
    model->setLiveBaselines({ { items[1].id, old }, { items[2].id, old } });
    model->setLiveRebuildItems({ items[0].id });
    model->setLiveMode(true);
    live->isConnected = true;
    model->setSetName(QStringLiteral("Gig"));

    ASSERT_TRUE(buildAndWait(*model));
    const QString set = projectSet(QStringLiteral("Gig"));
    EXPECT_TRUE(model->liveRebuildItems().isEmpty());
    // The baseline of the carded song is the plain layout of its four sections. The song without a
    // card loses its old baseline, as there is no card to make a new one from, and the loop keeps
    // the one it had.
    EXPECT_EQ(model->liveBaselines().value(items[0].id), AbleSetArrangement::physicalLayout({}, false, true, 4));
    EXPECT_EQ(model->liveBaselines().value(items[0].id).size(), 4u);
    EXPECT_FALSE(model->liveBaselines().contains(items[1].id));
    EXPECT_EQ(model->liveBaselines().value(items[2].id), old);
    // Opening gets the set and the Live version, and the save prompt is answered after it. The
    // later reading of the set is not in the list yet, since the build does not wait for it.
    EXPECT_EQ(live->calls, (QStringList { QStringLiteral("open ") + set + QStringLiteral(" 12"), QStringLiteral("answer ") + set }));
    EXPECT_TRUE(workspace->revealed.isEmpty());
    // Live mode ends before the delayed reading is due. The third call has to come all the same.
    model->setLiveMode(false);
    EXPECT_TRUE(testsupport::waitUntil([&] { return live->calls.size() == 3; }, 5000));
    EXPECT_EQ(live->calls.value(2), QStringLiteral("readScene"));
}

// Outside Live mode a project build shows its folder; Live is not started.
TEST_F(BuildTest, ProjectCompletionRevealsTheFolder)
{
    capture->midiClick = true;
    auto model = buildModel();
    model->setSetName(QStringLiteral("Encore / Late"));
    ASSERT_TRUE(buildAndWait(*model));
    // The finished status uses the file-safe name, "Encore _ Late", while the progress text during
    // the build shows the name as typed. A project build shows its folder; a single set shows the
    // file.
    EXPECT_EQ(model->status(), QStringLiteral("✅ Created “Encore _ Late Project”"));
    EXPECT_EQ(workspace->revealed, QStringList { output + QStringLiteral("/Encore _ Late Project") });
    EXPECT_TRUE(live->calls.isEmpty());
}

// The progress counts every song, then the merge, finishing and extras; its total never changes
// and the last report reaches it.
TEST_F(BuildTest, ProgressRisesToItsTotal)
{
    capture->midiClick = true;
    auto model = buildModel({ QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C") });
    std::vector<std::tuple<qint64, qint64, QString>> reports;
    QObject::connect(model.get(), &ZelkModel::workProgress,
        [&](qint64 done, qint64 total, const QString& message) { reports.emplace_back(done, total, message); });
    ASSERT_TRUE(buildAndWait(*model));
    ASSERT_FALSE(reports.empty());
    qint64 last = 0;
    for (const auto& [done, total, message] : reports) {
        // Three songs, the merge, finishing and extras make 6. A new message may come with the
        // same count, so each count is only required not to fall.
        EXPECT_EQ(total, 6);
        EXPECT_GE(done, last) << message.toStdString();
        last = done;
    }
    EXPECT_EQ(std::get<0>(reports.back()), 6);
    // The song reports carry the title, and the second report is the one for the first song.
    EXPECT_EQ(std::get<2>(reports[1]), QStringLiteral("A"));
}

} // namespace
