// Opening built sets and importing transfer zips into the model, on sets built and packed by the
// transfer layer's own fixture; reloading the open set's card; the held card's songs by name.
#include "ModelTestSupport.h"

#include "TransferFixture.h"
#include "document/UserLibrary.h"
#include "foundation/Files.h"
#include "support/TestSupport.h"
#include "support/ZipForge.h"
#include "support/ZipReadBack.h"

#include <QDeadlineTimer>
#include <QSignalSpy>

using namespace modeltest;

namespace {

// Stands in for the desktop: reveal() keeps the paths in call order and open() drops its argument.
// Tests compare the whole list, so a second reveal or one after a failed import would show up.
class RecordingWorkspace final : public ZelkModelEnvironment::Workspace {
public:
    QStringList revealed;
    void reveal(const QString& path) override { revealed.append(path); }
    void open(const QString&) override { }
};

// Two computers share one test. Computer A, the transfer fixture, builds and packs the set;
// computer B is this test's own temporary folder, settings and User Library, where the model runs.
// The fields at the end steer the hooks that environment() gives the model.
class OpenSetsTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        a = std::make_unique<transfertest::ComputerA>();
        // Computer A's constructor points the User Library at its own; the model keeps the test's.
        GuidePack::setUserLibraryOverride(userLibrary());
    }
    void TearDown() override
    {
        // The reverse of SetUp: Computer A goes while the base fixture it was created on top of
        // still stands.
        a.reset();
        ModelTest::TearDown();
    }

    // Wraps the real card loader and unpacker with switches. The hooks read the switches when they
    // are called, not when the model is made, so a test can change them between two commands on
    // one model. They capture the fixture itself, so no model may outlive it.
    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env = ModelTest::environment();
        env.workspace = workspace;
        env.core.loadSetCard = [this](const QString& project) -> std::optional<SetCard::Resolved> {
            ++cardLoads;
            // An empty result is how the loader tells the model that a card can't be read; the
            // files on disk stay as they are.
            if (cardUnreadable)
                return std::nullopt;
            return SetCard::load(project);
        };
        env.core.unpackTransfer = [this](const QString& zip, const QString& songs, const QString& destination,
                                      const QMap<QString, QString>& map, const SetTransfer::ImportOptions& options) {
            // Recorded ahead of the failure switch, so a refused unpack leaves an entry too. The
            // keys are lower-case song titles, such as "song a" for the folder "Song A".
            libraryMaps.append(map.keys());
            if (unpackFailure)
                throw *unpackFailure;
            // The options arrive const, so the hook changes a copy. Its capacity query gives no
            // number, which keeps the free space of the machine running the test out of the
            // result.
            SetTransfer::ImportOptions withRoom = options;
            withRoom.capacity = [](const QString&) { return std::optional<int64_t>(); };
            if (holdUntilStopped) {
                // The first report waits until the model has asked the import to stop.
                withRoom.progress = [options](int64_t done, int64_t total, const QString& entry) {
                    // The model's own callback has to run before the wait, because its report is
                    // what makes the test ask for the stop. Waiting first would only run into the
                    // two-second cap, which is there so that a lost stop request fails the test
                    // and doesn't hang it.
                    options.progress(done, total, entry);
                    QDeadlineTimer cap(2000);
                    while (!options.shouldStop() && !cap.hasExpired())
                        QThread::msleep(1);
                };
            }
            return SetTransfer::unpack(zip, songs, destination, map, withRoom);
        };
        return env;
    }
    // Hands over this class's environment(), which is what puts the hooks above into effect.
    // Models made in one test share its settings and panels.
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    // Computer A builds "Gig" from its four items.
    void buildGig() { SetCard::write(a->builtSet(), a->project(), a->items(), "Gig", {}); }

    // Computer A packs the built set; then only the zip is left of it.
    QString packGig()
    {
        // The set is built first so that its card is in the project when that folder is packed.
        buildGig();
        const QString zip = a->path("Gig.zip");
        SetTransfer::pack(a->project(), a->items(), zip, a->userLibrary());
        GuidePack::setUserLibraryOverride(userLibrary());
        // With A's folders gone, an import can find songs only in the zip or in B's own folder.
        // The zip lies beside these folders, not in one of them, so it survives.
        for (const char* gone : { "Songs", "Out", "Elsewhere", "Search", "Library" })
            EXPECT_TRUE(QDir(a->path(gone)).removeRecursively());
        return zip;
    }

    // Computer B's songs folder, holding its own "Song A".
    QString songsOfB()
    {
        // The set file is called Mine.als, unlike the one A has for the same song, so a path tells
        // which copy an order uses. It is gzipped because a Live set is gzipped XML.
        const QString songs = tmp.path() + "/B/Songs";
        testsupport::writeGzip(songs + "/Song A/Mine.als", transfertest::setXml({}));
        return songs;
    }

    // Runs the event loop until the status has the given start, or gives up after two seconds. A
    // status left from an earlier command would match at once, so the command must have replaced
    // it before this is called; openSet() and importTransfer() both set a progress line before
    // they return.
    bool statusStarts(ZelkModel& model, const QString& start)
    {
        return QTest::qWaitFor([&] { return model.status().startsWith(start); }, 2000);
    }

    std::unique_ptr<transfertest::ComputerA> a;
    std::shared_ptr<RecordingWorkspace> workspace = std::make_shared<RecordingWorkspace>();
    std::atomic<int> cardLoads { 0 };
    bool cardUnreadable = false;
    // Atomic because the unpack hook reads it while the test goes on with its own work.
    std::atomic<bool> holdUntilStopped { false };
    // While this holds a failure, the unpack hook throws a copy of it and never reaches the real
    // unpacker; reset() lets imports through again.
    std::optional<SetTransfer::Failure> unpackFailure;
    // One entry for each call of the unpack hook, so the length of the list also tells how often
    // an unpack was started.
    QList<QStringList> libraryMaps;
};

const QString noCard = QStringLiteral(
    "⚠️ That set has no set card. Sets get one when they're built, so rebuild it once on the computer that made it.");

} // namespace

TEST_F(OpenSetsTest, TheSetOrItsFolderOpensTheSameOrder)
{
    buildGig();
    // Each round gets a fresh model, so the second can't pass on the order the first one opened.
    for (const QString& chosen : { a->builtSet(), a->project() }) {
        SCOPED_TRACE(chosen.toStdString());
        auto model = makeModel();
        panels->files = { chosen };
        model->openSet();
        EXPECT_EQ(model->status(), "Opening the set…");
        ASSERT_TRUE(statusStarts(*model, "📂"));
        EXPECT_EQ(model->status(), "📂 Opened “Gig” (4 songs)");
        EXPECT_EQ(titles(model->items()), QStringList({ "Song A", "loop", "Song B", "Song A" }));
        EXPECT_TRUE(model->setCard());
        // Opening fills the card but leaves this path empty; the path is set separately, as the
        // reload test below does.
        EXPECT_TRUE(model->setCardPath().isEmpty());
        // The output folder, in memory only, is the project's folder.
        EXPECT_EQ(model->outputFolder(), a->path("Out"));
        // Were the folder stored here, the second round would start with an output folder already
        // chosen and prove nothing about deriving it.
        EXPECT_FALSE(defaults->contains("outputFolder"));
        // The opened songs are probed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->guideProfiles().size() == 3; }, 2000));
        EXPECT_EQ(model->midiAvail().size(), 3);
    }

    // An output folder that exists is kept.
    auto model = makeModel();
    const QString mine = tmp.path() + "/Mine";
    // The folder has to be on disk, since only an existing one takes precedence over the project's
    // folder.
    QDir().mkpath(mine);
    model->setOutputFolder(mine);
    panels->files = { a->builtSet() };
    model->openSet();
    ASSERT_TRUE(statusStarts(*model, "📂"));
    EXPECT_EQ(model->outputFolder(), mine);
}

TEST_F(OpenSetsTest, StatusLinesOfOpenedSets)
{
    buildGig();
    const QString single = a->path("Out/Single Project");
    QDir().mkpath(single + "/Ableton Project Info");
    testsupport::writeGzip(single + "/Single.als", transfertest::setXml({}));
    // The set name is left empty, which the status line shows as “Untitled”.
    SetCard::write(single + "/Single.als", single, { transfertest::songItem(a->songB(), "Other", "Song B") }, "", {});
    const QString bare = a->path("Out/Bare Project");
    QDir().mkpath(bare);
    const QString broken = a->path("Out/Broken Project");
    // A card file that is present but isn't valid JSON. It must give its own message, apart from
    // the one for a folder that has no card at all.
    writeFile(SetCard::cardFileURL(broken), "{ nope");

    struct Row {
        const char* name;
        QString chosen;
        QString status;
    };
    // Nothing.als is never created: a chosen file is judged by the card of its folder, so it ends
    // in the same line as the folder itself.
    const std::vector<Row> rows {
        { "no name, one item", single + "/Single.als", "📂 Opened “Untitled” (1 songs)" },
        { "no card", bare, noCard },
        { "a file of a folder without card", bare + "/Nothing.als", noCard },
        { "card that does not decode", broken, "⚠️ That set's card couldn't be read." },
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto model = makeModel();
        panels->files = { row.chosen };
        model->openSet();
        // The rows end in different symbols, so the wait is for the progress line to go away and
        // for background work to finish, not for a given start.
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->status() != "Opening the set…" && waitForWork(*model); }, 2000));
        EXPECT_EQ(model->status(), row.status);
    }

    // A song found nowhere: the order holds the others and the line says so.
    ASSERT_TRUE(QFile::remove(a->songB()));
    QDir(a->project() + "/ZelkCore/Songs/B Folder").removeRecursively();
    auto model = makeModel();
    panels->files = { a->project() };
    model->openSet();
    ASSERT_TRUE(statusStarts(*model, "📂"));
    EXPECT_EQ(model->status(), "📂 Opened “Gig” (3 songs) · 1 song not found");
}

TEST_F(OpenSetsTest, AnImportAddsTheSongsAndOpensTheSet)
{
    const QString zip = packGig();
    const QString songs = songsOfB();
    // Both folders are set before the model is made, so it scans B's songs as it starts and the
    // import has no folder to ask for.
    defaults->setString("songsFolder", songs);
    defaults->setString("outputFolder", tmp.path() + "/B/Out");
    QDir().mkpath(tmp.path() + "/B/Out");
    auto model = makeModel();
    ASSERT_TRUE(waitForWork(*model));
    ASSERT_EQ(model->songs().size(), 1u);

    // Attached before the import starts, so that no early report is missed.
    QSignalSpy progress(model.get(), &ZelkModel::workProgress);
    panels->files = { zip };
    model->importTransfer();
    // An import raises the same busy flag as a build, and does so before importTransfer() returns.
    EXPECT_TRUE(model->merging());
    EXPECT_EQ(model->status(), "Importing Gig…");
    ASSERT_TRUE(statusStarts(*model, "📂"));
    EXPECT_FALSE(model->merging());
    EXPECT_FALSE(model->cancellable());
    // The built set was carded against this test's User Library, so the chorus and hits of A's own
    // stayed home; the skipped Song A has no Bass.wav here.
    EXPECT_EQ(model->status(),
        "📂 Opened “Gig” (4 songs) · 1 song added, 1 already in your library, 3 stems not found: CHORUS.wav, Hit.wav, Song A/Bass.wav")
        << model->status().toStdString();
    // A single inner list means a single unpack, and its one key is the only song B had before.
    EXPECT_EQ(libraryMaps, QList<QStringList>({ { "song a" } }));
    // The rescanned library holds the song that came in, and the order found it there.
    EXPECT_EQ(model->songs().size(), 2u);
    // The order uses B's own file for Song A; the copy from A neither replaces it nor lands beside
    // it.
    EXPECT_EQ(model->items()[0].song.id.toLocalFile(), songs + "/Song A/Mine.als");
    EXPECT_EQ(model->songs()[1].id.toLocalFile(), songs + "/Song B/Song B.als");
    EXPECT_EQ(workspace->revealed, QStringList { tmp.path() + "/B/Out/Gig Project/Gig.als" });
    // Bytes done of the declared total, entry by entry, up to the whole.
    ASSERT_GT(progress.count(), 0);
    const auto last = progress.last();
    // The final report has to reach the total exactly, so skipped songs must not leave the bar
    // short.
    EXPECT_EQ(last.at(0).toLongLong(), last.at(1).toLongLong());
    EXPECT_FALSE(last.at(2).toString().isEmpty());
}

// What the zip held beyond the transfer is named on the status line after the counts (the first
// three, then how many more) and listed whole in its tooltip.
TEST_F(OpenSetsTest, AnImportNamesWhatItLeftOut)
{
    const QString packed = packGig();
    // The real zip is read back and written again with additions, so everything but the extra
    // entries is what a transfer normally holds.
    const std::optional<testsupport::ZipListing> listing = testsupport::readZipListing(packed);
    ASSERT_TRUE(listing);
    std::vector<testsupport::Forged> entries;
    // The mode is the Unix file type: 0040000 for a folder, known by the slash at the end of its
    // name, and 0100000 for a regular file.
    for (const testsupport::ZipListing::Entry& e : listing->entries)
        entries.push_back({ e.name.toStdString(), e.data.toStdString(), e.name.endsWith('/') ? mode_t(0040000) : mode_t(0100000) });
    // One entry for each kind of refusal: a loose file among the songs, a hidden folder, a file
    // beside Songs, and a second top folder.
    for (const char* extra : { "Gig Transfer/Songs/notes.txt", "Gig Transfer/Songs/.cache/peaks", "Gig Transfer/readme.txt", "Other/x.wav" })
        entries.push_back({ extra, "x" });
    const QString zip = a->path("Gig and more.zip");
    testsupport::forgeZip(zip, entries, "zip:compression=store");
    const QString songs = songsOfB();
    defaults->setString("songsFolder", songs);
    defaults->setString("outputFolder", tmp.path() + "/B/Out");
    QDir().mkpath(tmp.path() + "/B/Out");
    auto model = makeModel();
    ASSERT_TRUE(waitForWork(*model));

    panels->files = { zip };
    model->importTransfer();
    ASSERT_TRUE(statusStarts(*model, "📂"));
    EXPECT_EQ(model->status(),
        "📂 Opened “Gig” (4 songs) · 1 song added, 1 already in your library, 3 stems not found: CHORUS.wav, Hit.wav, Song A/Bass.wav"
        " · Gig Transfer/Songs/.cache: a hidden name, not imported"
        " · Gig Transfer/Songs/notes.txt: not a song folder, not imported"
        " · Gig Transfer/readme.txt: outside the transfer's songs and project, not imported · and 1 more");
    // The notes are sorted by path and not in zip order: .cache was added after notes.txt but
    // comes first. A refused folder is named once by its own path, so Other/x.wav gives just
    // "Other".
    EXPECT_EQ(model->statusNotes(),
        (QStringList { "Gig Transfer/Songs/.cache: a hidden name, not imported", "Gig Transfer/Songs/notes.txt: not a song folder, not imported",
            "Gig Transfer/readme.txt: outside the transfer's songs and project, not imported",
            "Other: outside the transfer's songs and project, not imported" }));
    // Hidden entries are listed as well, otherwise a .cache that slipped through would go unseen.
    EXPECT_EQ(QDir(songs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), (QStringList { "Song A", "Song B" }));
}

TEST_F(OpenSetsTest, AnImportAsksForItsFoldersFirst)
{
    const QString zip = packGig();
    const QString songs = songsOfB();
    auto model = makeModel();

    // No songs folder: asked first; cancelling it cancels the import.
    panels->files = { zip };
    // No folder answer is queued, so the second panel counts as cancelled.
    model->importTransfer();
    EXPECT_EQ(panels->messages, QStringList({ "Choose a transfer zip made in Tressom's review", "Choose your songs folder" }));
    EXPECT_FALSE(model->merging());

    // The songs folder is scanned before the library map is made; then the output folder is asked for.
    panels->messages.clear();
    panels->files = { zip };
    // Answers are used in the order the panels appear: the songs folder, then the output folder.
    panels->folders = { songs, tmp.path() + "/B/Out" };
    model->importTransfer();
    ASSERT_TRUE(statusStarts(*model, "📂"));
    EXPECT_EQ(panels->messages, QStringList({ "Choose a transfer zip made in Tressom's review", "Choose your songs folder", "Choose where this set goes" }));
    // Just one entry, so the cancelled run never reached the unpacker. That it holds "song a"
    // shows the newly chosen folder was scanned before the map was made.
    EXPECT_EQ(libraryMaps, QList<QStringList>({ { "song a" } }));
    EXPECT_EQ(model->outputFolder(), tmp.path() + "/B/Out");
    // A folder the user picks is stored, unlike the one openSet() derives from a project, which
    // stays in memory.
    EXPECT_EQ(defaults->stringValue("outputFolder"), tmp.path() + "/B/Out");
}

TEST_F(OpenSetsTest, FailedCancelledAndRefusedImports)
{
    const QString zip = packGig();
    const QString songs = songsOfB();
    defaults->setString("songsFolder", songs);
    defaults->setString("outputFolder", tmp.path() + "/B/Out");
    QDir().mkpath(tmp.path() + "/B/Out");
    auto model = makeModel();
    ASSERT_TRUE(waitForWork(*model));

    // While a build or import runs, the command does nothing at all.
    model->setMerging(true);
    model->importTransfer();
    EXPECT_TRUE(panels->messages.isEmpty());
    model->setMerging(false);

    // The unpack fails.
    unpackFailure = SetTransfer::Failure::notATransfer();
    panels->files = { zip };
    model->importTransfer();
    ASSERT_TRUE(statusStarts(*model, "⚠️"));
    EXPECT_EQ(model->status(), "⚠️ That zip isn't a Tressom transfer.");
    EXPECT_FALSE(model->merging());
    EXPECT_TRUE(model->items().empty());
    unpackFailure.reset();

    // Stopped while unpacking: whole songs only, the library rescanned.
    holdUntilStopped = true;
    // The first report triggers the cancel, and the unpack hook holds that report until the stop
    // request arrives, so the import can't finish before it is cancelled.
    QObject::connect(model.get(), &ZelkModel::workProgress, model.get(), [&] { model->cancelWork(); });
    panels->files = { zip };
    model->importTransfer();
    EXPECT_TRUE(model->cancellable());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->merging() && waitForWork(*model); }, 2000));
    EXPECT_EQ(model->status(), "⚠️ Import cancelled.");
    EXPECT_FALSE(model->cancellable());
    // Only B's own song is left. The listing includes hidden entries so that a half-written folder
    // would be noticed.
    EXPECT_EQ(QDir(songs).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList { "Song A" });
    EXPECT_TRUE(model->items().empty());
    // Without this the next import would be cancelled at its first report too.
    QObject::disconnect(model.get(), &ZelkModel::workProgress, model.get(), nullptr);
    holdUntilStopped = false;

    // The card does not read after the import: rescanned, nothing opened or revealed.
    cardUnreadable = true;
    panels->files = { zip };
    model->importTransfer();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->merging() && waitForWork(*model); }, 2000));
    EXPECT_EQ(model->status(), "⚠️ The set came in, but its card couldn't be read.");
    // Song B did come in and was scanned; only the opening of the set failed.
    EXPECT_EQ(model->songs().size(), 2u);
    EXPECT_TRUE(model->items().empty());
    EXPECT_TRUE(workspace->revealed.isEmpty());
}

TEST_F(OpenSetsTest, AReloadKeepsTheCardOnlyWhileItsSetIsOpen)
{
    buildGig();
    auto model = makeModel();
    model->setSetCardPath(a->builtSet());
    model->reloadSetCard(a->project(), a->builtSet());
    // The open set changes before the reload has delivered. The result belongs to a set that is no
    // longer open, so it must be dropped and no card held.
    model->setSetCardPath("/elsewhere/Other.als");
    ASSERT_TRUE(waitForWork(*model));
    EXPECT_FALSE(model->setCard());

    // With Song B gone from both places, the second reload has a missing song to report, which
    // makes its result visible in the status.
    ASSERT_TRUE(QFile::remove(a->songB()));
    QDir(a->project() + "/ZelkCore/Songs/B Folder").removeRecursively();
    model->setSetCardPath(a->builtSet());
    model->reloadSetCard(a->project(), a->builtSet());
    ASSERT_TRUE(waitForWork(*model));
    ASSERT_TRUE(model->setCard());
    EXPECT_EQ(model->status(), "This set's card: 1 song not found");
    // A reload refreshes the card alone and doesn't put its songs into the order.
    EXPECT_TRUE(model->items().empty());
}

TEST_F(OpenSetsTest, CardSongsByName)
{
    auto model = makeModel();
    EXPECT_FALSE(model->cardSongNamed("holy/water"));
    SetCard::Resolved resolved;
    SetCard::Entry plain;
    SetCard::Entry renamed;
    renamed.titleOverride = "Opener";
    // The songs below are keyed by position in this list: 0 belongs to the entry without a title
    // of its own, 1 to the renamed one.
    resolved.card.entries = { plain, renamed };
    resolved.songs.emplace(0, song("/s/Holy_Water.als", "Holy_Water"));
    resolved.songs.emplace(1, song("/s/Other.als", "Other"));
    model->setSetCard(resolved);
    // The song's title is folded before comparing, so "Holy_Water" matches "holy/water". The name
    // asked for is not folded, which is why "Holy/Water" finds nothing below.
    EXPECT_EQ(model->cardSongNamed("holy/water")->title, "Holy_Water");
    // The entry's override is what matches, but the song returned keeps its own title.
    EXPECT_EQ(model->cardSongNamed("opener")->title, "Other");
    EXPECT_FALSE(model->cardSongNamed("Holy/Water"));
}
