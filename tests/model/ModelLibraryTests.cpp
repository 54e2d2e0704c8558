/*
 * Drives a ZelkModel as its window would and checks the song library: choosing and scanning a
 * songs folder, filtering and sorting songs, and the rows shown for them. The scan tests queue
 * answers in the fake panels, let the model scan real folders under a temporary path, and run the
 * event loop until the status or song list shows the result. The other tests hand songs to
 * setSongs and read the answers back at once. Models made within one test share the same stored
 * defaults, so a folder remembered by one is seen by the next.
 */
#include "ModelTestSupport.h"

#include "foundation/Files.h"
#include "model/TagFilterMenu.h"

#include <QSignalSpy>

using namespace modeltest;

namespace {

const QString noProjects = QStringLiteral(
    "⚠️ No Ableton projects (.als) found there. Each song needs an Ableton Live set. Direct it at the folder that holds your song folders.");

} // namespace

// The choice is remembered at once, while the songs arrive later through the event loop. That is
// why the folder is checked right after the call and the songs only after a wait.
TEST_F(ModelTest, ChoosingTheSongsFolderScansItOffTheModelThread)
{
    const QString folder = songsFolder("Songs", { "Alpha", "Bravo", "Charlie" });
    auto model = makeModel();

    // A nullopt answer is a panel closed without a choice. It must leave no folder, no stored
    // value and no running scan.
    panels->folders = { std::nullopt };
    model->chooseSongsFolder();
    EXPECT_EQ(panels->messages, QStringList({ "Choose your songs folder" }));
    EXPECT_FALSE(model->songsFolder());
    EXPECT_FALSE(defaults->contains("songsFolder"));
    EXPECT_FALSE(model->scanning());

    panels->folders = { folder };
    // The spy has to exist before the folder is chosen, or the first progress signals could be
    // missed.
    QSignalSpy progress(model.get(), &ZelkModel::scanProgress);
    model->chooseSongsFolder();
    EXPECT_EQ(model->songsFolder(), folder);
    EXPECT_EQ(defaults->stringValue("songsFolder"), folder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == "Scanned 3 songs"; }, 20000)) << model->status().toStdString();
    EXPECT_EQ(titles(model->songs()), QStringList({ "Alpha", "Bravo", "Charlie" }));
    // Asserted rather than expected, because the loop below indexes the recorded signals and would
    // read past the end if fewer had come.
    ASSERT_EQ(progress.count(), 3);
    const QStringList names { "Alpha", "Bravo", "Charlie" };
    // Each signal carries the count so far, the total and the song's name, counting from one: 1 of
    // 3 for Alpha up to 3 of 3 for Charlie.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(progress.at(i).at(0).toInt(), i + 1);
        EXPECT_EQ(progress.at(i).at(1).toInt(), 3);
        EXPECT_EQ(progress.at(i).at(2).toString(), names[i]);
    }
}

TEST_F(ModelTest, ScanSummariesOfOneSongAnEmptyFolderAndAFile)
{
    struct Row {
        const char* name;
        QString folder;
        // The exact line expected, including the singular "song" for a count of one.
        QString status;
        // The folder remembered afterwards.
        QString kept;
    };
    const QString file = tmp.path() + "/file.txt";
    writeFile(file, "x");
    const QString empty = songsFolder("Empty", {});
    // The order of the rows matters. The last one expects the empty folder to remain stored, which
    // holds because the row before it chose that folder.
    const std::vector<Row> rows {
        { "one song", songsFolder("One", { "Solo" }), "Scanned 1 song", {} },
        { "empty folder", empty, noProjects, {} },
        // No folder to scan: it is named with the reason, and the folder chosen before stays.
        { "a file", file, QStringLiteral("⚠️ The songs folder “") + file + QStringLiteral("” isn't a folder: choose it again."), empty },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A new model per row starts with an empty status, so the first text to appear belongs to
        // this row's choice. The scan of the folder stored by the row before adds none, as a
        // start-up scan is silent.
        auto model = makeModel();
        panels->folders = { row.folder };
        model->chooseSongsFolder();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !model->status().isEmpty(); }, 20000));
        EXPECT_EQ(model->status(), row.status);
        // An empty kept value means that the chosen folder itself is remembered.
        EXPECT_EQ(defaults->stringValue("songsFolder"), row.kept.isEmpty() ? row.folder : row.kept);
    }
}

// Results are applied only for the latest scan that was not cancelled. songsChanged is counted
// because an outdated result that was quickly overwritten would not show in the final list.
TEST_F(ModelTest, ACancelledScanAndAnOlderScanChangeNothing)
{
    const QString three = songsFolder("Three", { "Alpha", "Bravo", "Charlie" });
    const QString one = songsFolder("One", { "Solo" });
    auto model = makeModel();

    // Without a folder there is nothing to scan again.
    model->rescanSongsFolder();
    EXPECT_FALSE(model->scanning());

    panels->folders = { three };
    QSignalSpy songsSpy(model.get(), &ZelkModel::songsChanged);
    model->chooseSongsFolder();
    // Cancelled before the event loop runs again, so no result can have been delivered yet. Once
    // the work has ended there must be neither a change signal nor a status.
    model->cancelSongsScan();
    ASSERT_TRUE(waitForWork(*model));
    EXPECT_EQ(songsSpy.count(), 0);
    EXPECT_TRUE(model->status().isEmpty());

    // One answer for each of the two calls below. The second scan starts while the first is under
    // way and replaces it, so a single change arrives, with Solo and not the three songs.
    panels->folders = { three, one };
    model->chooseSongsFolder();
    model->chooseSongsFolder();
    ASSERT_TRUE(waitForWork(*model));
    EXPECT_EQ(songsSpy.count(), 1);
    EXPECT_EQ(titles(model->songs()), QStringList({ "Solo" }));
    EXPECT_EQ(model->status(), "Scanned 1 song");
}

// The stored folder has to be in the defaults before the model is made, since the scan starts from
// the constructor without any call from here.
TEST_F(ModelTest, StartUpScansAStoredFolderWithoutAStatusLine)
{
    const QString folder = songsFolder("Songs", { "Alpha", "Bravo" });
    defaults->setString("songsFolder", folder);
    auto model = makeModel();
    // The constructor returns before the scan has delivered, so the list is still empty here and
    // fills while the event loop runs.
    EXPECT_TRUE(model->songs().empty());
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->songs().size() == 2; }, 20000));
    EXPECT_TRUE(model->status().isEmpty());
}

TEST_F(ModelTest, AModelDestroyedDuringAScanReceivesNothing)
{
    // Three hundred songs keep the scan busy long enough for the model to be destroyed in the
    // middle of it. Numbers are padded to three digits, so 7 becomes "Song 007".
    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append(QStringLiteral("Song %1").arg(i, 3, 10, QLatin1Char('0')));
    const QString folder = songsFolder("Many", many);
    auto model = makeModel();
    panels->folders = { folder };
    model->chooseSongsFolder();
    EXPECT_TRUE(model->scanning());
    model.reset();
    // Delivers whatever the scan had queued. A result still aimed at the destroyed model would be
    // run here, so getting past these two calls is the check.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
}

// Each row sets the search, the tags and the tempo switch anew, so nothing carries over from the
// row before. The results keep the order in which the songs were given.
TEST_F(ModelTest, FiltersOverHandMadeSongs)
{
    auto model = makeModel();
    model->setSongs({
        song("/s/rr.als", "Rock_Roll", std::nullopt, 120),
        song("/s/live.als", "Sunday", std::nullopt, 116, { "liveset" }),
        song("/s/c.als", "In C", MusicalKey(0, MusicalKey::Mode::major), 124),
        song("/s/art.als", "Other", MusicalKey(2, MusicalKey::Mode::minor), 124.5, {}, QString("Cmajor")),
        song("/s/none.als", "No Tempo", std::nullopt, std::nullopt, { "Rock", "Acoustic" }),
        song("/s/both.als", "Both Tags", std::nullopt, 100, { "rock", "ACOUSTIC", "x" }),
    });
    struct Row {
        const char* name;
        QString search;
        QSet<QString> tags;
        bool bpmOn;
        QStringList expected;
    };
    // The tempo range includes its ends: with 120 and a tolerance of 4, songs at 116 and 124 pass
    // while 124.5 and 100 do not, nor does a song without a tempo. "cmaj" finds In C by its key
    // and Other, which is in D minor, by its artist. With two tags chosen a song must have both.
    const std::vector<Row> rows {
        { "slash for underscore", "rock/roll", {}, false, { "Rock_Roll" } },
        { "tag with a hash", "#live", {}, false, { "Sunday" } },
        { "key text and artist", "cmaj", {}, false, { "In C", "Other" } },
        { "tempo 120 within 4", "", {}, true, { "Rock_Roll", "Sunday", "In C" } },
        { "two tags in any case", "", { "ROCK", "acoustic" }, false, { "No Tempo", "Both Tags" } },
        { "no filter", "", {}, false, { "Rock_Roll", "Sunday", "In C", "Other", "No Tempo", "Both Tags" } },
    };
    // Set once for all rows. They take effect only in the row that switches the tempo filter on.
    model->setTargetBPM(120);
    model->setBpmTol(4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        model->setSearch(row.search);
        model->setTagFilter(row.tags);
        model->setBpmFilterOn(row.bpmOn);
        EXPECT_EQ(titles(model->filteredSongs()), row.expected);
    }
    model->setSearch("");
    model->setTagFilter({});
    model->setBpmFilterOn(false);
    EXPECT_FALSE(model->filtersActive());
    // A single space already counts as an active filter; the text is not trimmed for this
    // question.
    model->setSearch(" ");
    EXPECT_TRUE(model->filtersActive());
}

// Offsets are semitones from the target to the song, taken the shorter way round the octave. From
// C, B is 11 up or 1 down and so counts as -1.
TEST_F(ModelTest, KeyMatchesCountTheShorterWayRound)
{
    auto model = makeModel();
    auto keyed = [](const QString& title, int pc) { return song("/s/" + title + ".als", title, MusicalKey(pc, MusicalKey::Mode::major)); };
    model->setSongs({ keyed("FSharp", 6), keyed("B", 11), keyed("C", 0), keyed("D", 2), song("/s/n.als", "Keyless") });
    struct Row {
        int target;
        int tolerance;
        QStringList exact;
        QStringList lower;
        QStringList higher;
    };
    auto describe = [](const std::vector<ZelkModel::OffsetSong>& list) {
        QStringList out;
        for (const auto& s : list)
            out.append(s.song.title + QString::number(s.offset));
        return out;
    };
    // At six semitones both ways are equally long and the plain difference decides: FSharp from C
    // is 6 - 0 = 6, while C from FSharp is 0 - 6 = -6. Both lists run from the nearest song
    // outwards. A target of -12 is brought into the octave and behaves as 0.
    const std::vector<Row> rows {
        { 0, 6, { "C" }, { "B-1" }, { "D2", "FSharp6" } },
        { 6, 6, { "FSharp" }, { "D-4", "C-6" }, { "B5" } },
        { 0, 2, { "C" }, { "B-1" }, { "D2" } },
        { -12, 2, { "C" }, { "B-1" }, { "D2" } },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.target);
        model->setTargetPC(row.target);
        model->setKeyTol(row.tolerance);
        const ZelkModel::KeyMatches matches = model->keyMatches();
        EXPECT_EQ(titles(matches.exact), row.exact);
        EXPECT_EQ(describe(matches.lower), row.lower);
        EXPECT_EQ(describe(matches.higher), row.higher);
    }
    // A tolerance of 6 reaches all twelve keys, so the one song that drops out when the filter
    // goes on is the one without a key.
    model->setTargetPC(0);
    model->setKeyTol(6);
    EXPECT_EQ(model->visibleSongCount(), 5);
    model->setKeyFilterOn(true);
    EXPECT_EQ(model->visibleSongCount(), 4);
}

TEST_F(ModelTest, AllTagsAreDistinctAndSortedByTheCollator)
{
    auto model = makeModel();
    model->setSongs({ song("/s/a.als", "A", std::nullopt, std::nullopt, { "Rock", "live" }),
        song("/s/b.als", "B", std::nullopt, std::nullopt, { "rock", "Acoustic" }) });
    // "Rock" and "rock" are one tag, shown in the spelling met first. "live" sorts between the
    // other two, where a comparison by character code would put it last.
    EXPECT_EQ(model->allTags(), QStringList({ "Acoustic", "live", "Rock" }));
    // An empty second set asks for nothing and matches; an empty first set fails as soon as
    // something is asked for.
    EXPECT_TRUE(TagFilterMenu::matches({ "x" }, {}));
    EXPECT_FALSE(TagFilterMenu::matches({}, { "x" }));
}

TEST_F(ModelTest, VersionTagsAndTooNewSongs)
{
    auto model = makeModel();
    const Song s = song("/s/a.als", "A");
    struct Row {
        QString tag;
        bool multiTracks;
        std::optional<ZelkModel::VersionTag> expected;
    };
    const ZelkModel::Rgb orange { 1.0, 0.58, 0.0 };
    // The multitrack mark wins over a version. Otherwise the tag is compared as written: "12.0"
    // and " 12" get no mark although they could be read as a number.
    const std::vector<Row> rows {
        { "12", true, ZelkModel::VersionTag { "MT", { 1, 1, 1 } } },
        { "", true, ZelkModel::VersionTag { "MT", { 1, 1, 1 } } },
        { "12", false, ZelkModel::VersionTag { "12", { 0.96, 0.78, 0.29 } } },
        { "11", false, ZelkModel::VersionTag { "11", { 0.36, 0.66, 0.92 } } },
        { "10", false, ZelkModel::VersionTag { "10", { 0.69, 0.32, 0.87 } } },
        { "9", false, ZelkModel::VersionTag { "9", orange } },
        { "8", false, ZelkModel::VersionTag { "8", orange } },
        { "12.0", false, std::nullopt },
        { " 12", false, std::nullopt },
        { "", false, std::nullopt },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.tag.toStdString() + (row.multiTracks ? " MT" : ""));
        model->setVersionTags({ { s.id, row.tag } });
        model->setMtFlags({ { s.id, row.multiTracks } });
        EXPECT_EQ(model->versionTagColor(s), row.expected);
    }

    struct TooNew {
        QString tag;
        bool multiTracks;
        bool live11;
        bool live12;
    };
    // Here the tag is read as a whole number and compared with the chosen Live: "+12" counts as 12
    // and is too new for Live 11, "12a" is no number, and -13 is below 11. The multitrack mark
    // alone never makes a song too new.
    const std::vector<TooNew> tooNew {
        { "12", false, true, false },
        { "+12", false, true, false },
        { "11", false, false, false },
        { "", false, false, false },
        { "12a", false, false, false },
        { "", true, false, false },
        { "-13", false, false, false },
    };
    for (const TooNew& row : tooNew) {
        SCOPED_TRACE(row.tag.toStdString());
        model->setVersionTags({ { s.id, row.tag } });
        model->setMtFlags({ { s.id, row.multiTracks } });
        model->setLiveVersion(LiveVersion::live11);
        EXPECT_EQ(model->isTooNew(s), row.live11);
        EXPECT_EQ(model->libraryRow(s).tooNew, row.live11);
        model->setLiveVersion(LiveVersion::live12);
        EXPECT_EQ(model->isTooNew(s), row.live12);
    }
}

TEST_F(ModelTest, ALibraryRowAddsThroughTheModelWhileItLives)
{
    auto model = makeModel();
    const Song s = song("/s/a.als", "A");
    model->setGuideKinds({ { s.id, ZelkModel::GuideLaneKind::drumRack } });
    const ZelkModel::LibraryRow row = model->libraryRow(s);
    EXPECT_EQ(row.guideKind, ZelkModel::GuideLaneKind::drumRack);
    row.onAdd();
    EXPECT_EQ(model->items().size(), 1u);
    // The row is a copy that outlives its model, and its onAdd is called once more afterwards.
    // That call must notice that the model is gone and do nothing.
    model.reset();
    row.onAdd();
}

// Two songs with one title name their folders; a title of its own is shown as before.
TEST_F(ModelTest, RowsOfTheSameTitleNameTheirFolders)
{
    const QString root = tmp.path() + QStringLiteral("/Songs");
    // "Imported" is a song folder of its own set; the Opener inside it is a second song there.
    for (const QString& set : { QStringLiteral("Opener/Opener.als"), QStringLiteral("Imported/Imported.als"),
             QStringLiteral("Imported/Opener/Opener.als"), QStringLiteral("Closer/Closer.als"), QStringLiteral("Live/opener.als") })
        writeFile(root + QLatin1Char('/') + set);
    auto model = makeModel();
    panels->folders = { root };
    model->chooseSongsFolder();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() == "Scanned 5 songs"; }, 20000)) << model->status().toStdString();

    QMap<QString, std::optional<QString>> folders;
    // Keys are paths relative to the root; the extra 1 drops the slash after it.
    for (const Song& s : model->songs())
        folders.insert(tressom::localPath(s.id).mid(root.size() + 1), model->libraryRow(s).folder);
    EXPECT_EQ(folders.value("Opener/Opener.als"), std::optional<QString>("Opener"));
    EXPECT_EQ(folders.value("Imported/Opener/Opener.als"), std::optional<QString>("Imported/Opener"));
    EXPECT_EQ(folders.value("Live/opener.als"), std::optional<QString>("Live")) << "titles compare without case";
    EXPECT_EQ(folders.value("Closer/Closer.als"), std::nullopt);
    EXPECT_EQ(folders.value("Imported/Imported.als"), std::nullopt);
    // value() gives nullopt for a path that is absent too, so the count is checked as well to show
    // that all five songs were looked at.
    ASSERT_EQ(folders.size(), 5);

    // Once the title is unique again its row is as before.
    std::vector<Song> unique;
    bool openerKept = false;
    // Keeps the first of the three songs titled Opener, whatever its case, and every other song.
    // Five songs become three: one Opener, Imported and Closer.
    for (const Song& s : model->songs()) {
        const bool opener = s.title.compare(QStringLiteral("Opener"), Qt::CaseInsensitive) == 0;
        if (opener && openerKept)
            continue;
        openerKept = openerKept || opener;
        unique.push_back(s);
    }
    model->setSongs(unique);
    ASSERT_EQ(unique.size(), 3u);
    for (const Song& s : model->songs())
        EXPECT_EQ(model->libraryRow(s).folder, std::nullopt) << s.title.toStdString();
}
