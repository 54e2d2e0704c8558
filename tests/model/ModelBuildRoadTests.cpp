// The road of one build from the model alone: a songs folder chosen and scanned, three songs
// added, the set named and built on the real set build, finished, carded and revealed.
#include "model/ModelBuildTestSupport.h"

#include "document/ALSDocument.h"
#include "document/SetRouting.h"
#include "document/SetlistRegions.h"
#include "support/GeneratedSong.h"
#include "support/HarborLane.h"
#include "support/LiveInvariants.h"
#include "support/MergeInvariants.h"
#include "support/PlaybackEquivalence.h"
#include "support/PlaybackToolRun.h"
#include "support/ReadOnlyFolder.h"
#include "support/SavedSetChecks.h"
#include "support/SmallDisk.h"
#include "sound/ShippedPacks.h"
#include "support/TestSupport.h"
#include "support/TrackLookups.h"
#include "transfer/SetCard.h"

#include <QJsonArray>

using namespace modeltest;

namespace {

// Fills the disk that holds the folder until `room` bytes are left (a file ".filler" in it).
bool fillDisk(const QString& folder, qint64 room)
{
    // Append mode keeps what an earlier call wrote, so a second call on the same folder goes on
    // filling instead of starting again. The disk-full case below relies on this: it first leaves
    // some room, then calls again with 0 to take it away.
    QFile filler(folder + QStringLiteral("/.filler"));
    if (!filler.open(QIODevice::Append))
        return false;
    const QByteArray block(4096, 'x');
    // The loop body is empty on purpose: the write is in the condition, and the first block that
    // isn't taken whole ends it.
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    // Space is given back by shortening the filler, after the close so that its size counts what
    // was flushed. With 16384 bytes of room and a filler of 2000000 bytes, it shrinks to 1983616;
    // with 0 it keeps its size and the disk stays full. The floor of 0 covers a disk that held
    // less than the room asked for.
    return filler.resize(std::max<qint64>(0, filler.size() - room));
}

// Fixture for builds that really write to disk: the generated songs and the output folder lie side
// by side under the test's temporary folder. Its helpers make a model and a default running order;
// each test changes the steps it gets, mostly through beforeBuild, and then checks the files and
// the status line.
class BuildRoad : public BuildTest {
protected:
    void SetUp() override
    {
        BuildTest::SetUp();
        songs = tmp.path() + QStringLiteral("/Songs");
        testsupport::writeHarborLane(songs);
        output = tmp.path() + QStringLiteral("/Built");
        QDir().mkpath(output);
        // A fixed clock makes the backup's name predictable: 21:07 on 5 March 2024 becomes
        // "2024-03-05 2107" in the name that the second build is checked for.
        now = QDateTime(QDate(2024, 3, 5), QTime(21, 7), QTimeZone::systemTimeZone());
    }
    std::unique_ptr<ZelkModel> roadModel()
    {
        ZelkModel::Environment env = buildEnvironment();
        // An empty buildSet leaves the model with the real set build rather than the one the test
        // environment supplies.
        env.buildSet = {};
        // The panels answer in this order, the songs folder first and the output folder second.
        // The list is filled anew on each call, so a test that runs several roads must get each
        // model from here.
        panels->folders = { songs, output };
        return std::make_unique<ZelkModel>(env);
    }
    // The titles are the running order, so index 0 is Alpha, 1 is Bravo and 2 is Charlie wherever
    // a test picks a row by its index. Each call returns a fresh copy that a test may alter
    // freely.
    testsupport::ModelRoadSteps gig() const
    {
        testsupport::ModelRoadSteps steps;
        steps.titles = { QStringLiteral("Alpha"), QStringLiteral("Bravo"), QStringLiteral("Charlie") };
        steps.setName = QStringLiteral("Gig");
        return steps;
    }

    QString songs;
};

// Follows one plain build through all it leaves behind: the status line, the project folder, the
// card, the set's structure and playback, the stored defaults, Recent, the revealed folder and the
// progress reports. It then builds again with the same model to see what becomes of the first set.
TEST_F(BuildRoad, FromASongsFolderToABuiltProject)
{
    auto model = roadModel();
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, gig());
    EXPECT_EQ(road.scanStatus, QStringLiteral("Scanned 3 songs"));
    EXPECT_TRUE(road.missing.isEmpty());
    // Fatal, since what follows reads files that exist only after a build.
    ASSERT_TRUE(road.built);
    EXPECT_TRUE(road.status.startsWith(QStringLiteral("✅ Created “Gig Project”"))) << road.status.toStdString();

    const QString project = output + QStringLiteral("/Gig Project");
    const QString set = project + QStringLiteral("/Gig.als");
    EXPECT_TRUE(QFileInfo(project + QStringLiteral("/Ableton Project Info")).isDir());
    ASSERT_TRUE(QFileInfo::exists(set));
    ASSERT_TRUE(QFileInfo::exists(project + QStringLiteral("/ZelkCore/Set Card.json")));
    const std::optional<SetCard::Resolved> card = SetCard::load(project);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->songs.size(), 3u);
    EXPECT_TRUE(card->missingSongs.isEmpty());

    // The finding helpers return text, empty when nothing is wrong. Comparing with "" rather than
    // testing for emptiness makes a failure print the findings themselves.
    EXPECT_EQ(testsupport::setFileFindings(set, LiveVersion::live12), "");
    EXPECT_EQ(testsupport::mergeInvariantFindings(set), "");
    const ALSDocument built(set);
    EXPECT_EQ(testsupport::liveInvariantFindings(built), "");
    // It plays its three songs as they play alone, placed by their transitions.
    std::string unread;
    // The choices are read back from the project folder alone, not from the model, so this also
    // proves that the project records enough to be checked later. If it can't be read, the reason
    // lands in unread.
    const std::optional<playback::ProjectChoices> chosen = playback::choicesOfProject(project, &unread);
    ASSERT_TRUE(chosen.has_value()) << unread;
    EXPECT_EQ(playback::checkEquivalence(chosen->builtSet, chosen->choices).text(), "");
    const auto regions = SetlistRegions::read(built.root());
    // Fatal because the lines below index the regions. Alpha and Bravo are held to exact beats, 0
    // and 36, while Charlie only has to start after Bravo.
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].title, QStringLiteral("Alpha"));
    EXPECT_DOUBLE_EQ(regions[0].startBeat, 0);
    EXPECT_EQ(regions[1].title, QStringLiteral("Bravo"));
    EXPECT_DOUBLE_EQ(regions[1].startBeat, 36);
    EXPECT_EQ(regions[2].title, QStringLiteral("Charlie"));
    EXPECT_GT(regions[2].startBeat, regions[1].startBeat);

    EXPECT_TRUE(workFolders().isEmpty());
    // Comparing with a filled optional fails for a default that was never stored as well as for
    // one with another value.
    EXPECT_EQ(defaults->boolValue(QStringLiteral("hasCreatedSet")), std::optional<bool>(true));
    EXPECT_EQ(defaults->stringValue(QStringLiteral("outputFolder")), std::optional<QString>(output));
    ASSERT_FALSE(model->recents().empty());
    EXPECT_EQ(model->recents()[0].setName, QStringLiteral("Gig"));
    EXPECT_EQ(model->recents()[0].entries.size(), 3u);
    EXPECT_EQ(workspace->revealed, QStringList { project });

    ASSERT_FALSE(road.progress.empty());
    // The first report sets the total that all later ones must repeat. Done may stand still but
    // not fall, and must finish at the total: with a total of 100, the steps 0, 40, 40, 100 pass,
    // while 0, 40, 30 fails at the third.
    const qint64 total = road.progress.front().total;
    qint64 last = 0;
    for (const auto& p : road.progress) {
        EXPECT_EQ(p.total, total);
        EXPECT_GE(p.done, last);
        last = p.done;
    }
    EXPECT_EQ(last, total);

    // A second build keeps the first beside it.
    const QByteArray first = testsupport::fileBytes(set);
    model->build();
    // The build goes on after build() returns, so the test waits for merging() to turn false, for
    // at most 120000 ms.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 120000));
    EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅ Created “Gig Project”")));
    // Comparing bytes shows that the backup is the first set unchanged, not merely a set of the
    // same name.
    EXPECT_EQ(testsupport::fileBytes(project + QStringLiteral("/Gig (backup 2024-03-05 2107).als")), first);
}

// A song whose set is cut short after it was added is left out of the build, which names it first
// in the status line; the set holds the others, and its card keeps every entry of the order.
TEST_F(BuildRoad, AnUnreadableSongIsLeftOutAndNamed)
{
    auto model = roadModel();
    testsupport::ModelRoadSteps steps = gig();
    // The song to be damaged sits in the middle, so the build has to close the gap between two
    // good songs.
    steps.titles = { QStringLiteral("Alpha"), QStringLiteral("Charlie"), QStringLiteral("Bravo") };
    // This hook runs once the songs are in the running order and before the build starts. The scan
    // has therefore seen a whole file, and only the build meets the damaged one.
    steps.beforeBuild = [&](ZelkModel& m) {
        for (const SetItem& item : m.items())
            if (item.song.title == QStringLiteral("Charlie")) {
                const QString set = item.song.id.toLocalFile();
                const QByteArray bytes = testsupport::fileBytes(set);
                // Half of the bytes are kept, rounded down: 1001 bytes leave 500.
                testsupport::writeBytes(set, bytes.left(bytes.size() / 2));
            }
    };
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
    ASSERT_TRUE(road.built) << road.status.toStdString();
    EXPECT_TRUE(road.status.startsWith(QStringLiteral("⚠️ Created “Gig Project” · ⚠️ Charlie left out: the file is cut short")))
        << road.status.toStdString();
    const QString project = output + QStringLiteral("/Gig Project");
    const std::optional<SetCard::Resolved> card = SetCard::load(project);
    ASSERT_TRUE(card.has_value());
    // Three songs on the card against two regions in the set: the card follows the running order,
    // the set only what could be read.
    EXPECT_EQ(card->songs.size(), 3u);
    const ALSDocument built(project + QStringLiteral("/Gig.als"));
    QStringList titles;
    for (const SetlistRegions::Region& region : SetlistRegions::read(built.root()))
        titles << region.title;
    EXPECT_EQ(titles, (QStringList { QStringLiteral("Alpha"), QStringLiteral("Bravo") }));
}

// Each way a real build ends, by its status line's first character and first clause: everything
// done; a set made without something asked for (a song left out, a stem missing from the zip,
// its card unwritten on a disk that filled up after the set); nothing usable made (a full disk,
// an output folder that takes no writes), the cause first.
TEST_F(BuildRoad, TheStatusLineOfEachOutcome)
{
    ASSERT_FALSE(GuidePack::installBundledClickPacks(userLibrary).isEmpty());
    const QString created = QStringLiteral("Created “Gig Project”");
    // The wording comes from the standard library's own error, so the check follows the platform's
    // text instead of a fixed sentence.
    const QString noSpace = QString::fromStdString(std::make_error_code(std::errc::no_space_on_device).message());
    // Both guards are held out here, not inside the setup lambdas, because the folder must stay
    // small or read-only until the road has ended. The loop lets go of them after each case.
    std::unique_ptr<testsupport::SmallDisk> disk;
    std::unique_ptr<testsupport::ReadOnlyFolder> readOnly;
    // The output folder on a small disk of its own, with `room` bytes left on it.
    const auto smallDisk = [&](qint64 room) -> std::optional<QString> {
        // The disk is put in place at the output folder itself, so the model writes to it through
        // the same path as in the other cases.
        disk = std::make_unique<testsupport::SmallDisk>(output, "2m");
        if (!disk->mounted())
            return disk->error();
        if (!fillDisk(output, room))
            return QStringLiteral("couldn't fill the disk");
        return std::nullopt;
    };
    // One outcome: how to bring it about, the mark that must open the status line, and a test on
    // the text after it. A reason returned by setUp is reported as a failure.
    struct Case {
        const char* what;
        // Runs before the road (the model is there to watch); may say why the case can't run here.
        std::function<std::optional<QString>(testsupport::ModelRoadSteps&, ZelkModel&)> setUp;
        // Everything before the first space of the status line.
        QString mark;
        // The first clause, or what it must hold.
        std::function<bool(const QString& clause, const QString& line)> expected;
    };
    const Case cases[] = {
        { "everything done", [](testsupport::ModelRoadSteps&, ZelkModel&) { return std::optional<QString>(); }, QStringLiteral("✅"),
            [&](const QString& clause, const QString& line) { return clause == created && line == QStringLiteral("✅ ") + created; } },
        { "a song left out",
            [&](testsupport::ModelRoadSteps& steps, ZelkModel&) {
                steps.beforeBuild = [](ZelkModel& m) {
                    // Row 1 is Bravo, the second title of the default order.
                    const QString set = m.items()[1].song.id.toLocalFile();
                    const QByteArray bytes = testsupport::fileBytes(set);
                    testsupport::writeBytes(set, bytes.left(bytes.size() / 2));
                };
                return std::optional<QString>();
            },
            QStringLiteral("⚠️"), [&](const QString& clause, const QString&) { return clause == created; } },
        { "a stem missing from the zip",
            [&](testsupport::ModelRoadSteps& steps, ZelkModel&) {
                // Without a zip to pack, the missing stem would not be what this case is about:
                // the warning is for a file the zip should have held.
                steps.transferZip = tmp.path() + QStringLiteral("/Gig.zip");
                steps.beforeBuild = [&](ZelkModel&) { QFile::remove(songs + QStringLiteral("/Bravo - Harbor Lane - D - 90bpm/Samples/Bass.wav")); };
                return std::optional<QString>();
            },
            QStringLiteral("⚠️"), [&](const QString& clause, const QString&) { return clause == created; } },
        { "the disk full once the set is finished",
            [&](testsupport::ModelRoadSteps&, ZelkModel& model) {
                // 1 << 20 is 1048576 bytes, room enough for the set to be written. The rest is
                // taken away only later, by the handler below.
                const std::optional<QString> missing = smallDisk(1 << 20);
                QObject::connect(&model, &ZelkModel::workProgress, &model, [&](qint64, qint64, const QString& message) {
                    // The set is finished when this message comes and the card is not yet written,
                    // so filling the disk here hits the card alone. The text must match the
                    // model's message exactly; with other wording the handler never fills the
                    // disk.
                    if (message == QStringLiteral("Adding the project's extras"))
                        fillDisk(output, 0);
                });
                return missing;
            },
            QStringLiteral("⚠️"),
            [&](const QString& clause, const QString& line) { return clause == created && line.contains(QStringLiteral("set card")); } },
        { "a full disk", [&](testsupport::ModelRoadSteps&, ZelkModel&) { return smallDisk(16 * 1024); }, QStringLiteral("⛔"),
            [&](const QString& clause, const QString&) { return clause.contains(noSpace); } },
        { "an output folder that takes no writes",
            [&](testsupport::ModelRoadSteps&, ZelkModel&) {
                readOnly = std::make_unique<testsupport::ReadOnlyFolder>(output);
                // ready() tells whether the folder could really be made to refuse writes; if not,
                // the case gives that as its reason rather than run against a writable folder.
                return readOnly->ready() ? std::optional<QString>() : std::optional<QString>(QStringLiteral("no read-only folder"));
            },
            QStringLiteral("⛔"),
            [&](const QString& clause, const QString&) {
                // The clause has to name the project folder that could not be made and carry the
                // reason, which is asked of the guard rather than spelled out here.
                return clause.startsWith(QStringLiteral("Couldn't create the folder “") + output + QStringLiteral("/Gig Project”"))
                    && clause.contains(readOnly->reason());
            } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Earlier cases cut a set in half or delete a stem, so both folders are made anew for each
        // case. This comes before setUp, which may place a disk on the output folder or close it
        // to writes.
        QDir(songs).removeRecursively();
        testsupport::writeHarborLane(songs);
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        testsupport::ModelRoadSteps steps = gig();
        // Made before setUp because the disk-full case connects to this model's progress signal.
        auto model = roadModel();
        if (const std::optional<QString> missing = c.setUp(steps, *model)) {
            // A case that can't be prepared counts as a failure, not as a skip, and the loop goes
            // on to the next one.
            ADD_FAILURE() << "can't set up: " << missing->toStdString();
            continue;
        }
        const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
        // This holds for the ⛔ cases too: built means that the build came to its end, not that it
        // made a set.
        ASSERT_TRUE(road.built) << road.status.toStdString();
        // The mark is cut at the first space rather than taken as one character, since ⚠️ is made
        // of more than one code unit. "✅ Created “Gig Project”" splits into "✅" and "Created “Gig
        // Project”".
        const qsizetype space = road.status.indexOf(QLatin1Char(' '));
        EXPECT_EQ(road.status.left(space).toStdString(), c.mark.toStdString()) << road.status.toStdString();
        const QString rest = road.status.mid(space + 1);
        // Clauses are parted by " · ". When there is only one, indexOf gives -1, and left(-1)
        // returns the whole string, so a line of a single clause needs no case of its own.
        EXPECT_TRUE(c.expected(rest.left(rest.indexOf(QStringLiteral(" · "))), road.status)) << road.status.toStdString();
        // The model goes first, while the folder it worked in is still there, and then the guards
        // that restore that folder for the next round.
        model.reset();
        readOnly.reset();
        disk.reset();
    }
}

// A show with a song in the middle that cannot be read, and a song re-cut without its Hook: the
// set card records the song left out, and the playback tool checks the project clean; with the
// cut section's loop ringing on over the Verse, it finds just that.
TEST_F(BuildRoad, AProjectWithASongLeftOutChecksAsItPlays)
{
    testsupport::GeneratedSongOptions ride;
    ride.ride = true;
    // Four sections of four bars each: Intro is bars 1 to 4, Hook 5 to 8, Verse 9 to 12 and Outro
    // 13 to 16. The tool's message at the end counts in these bars.
    ride.sections = { { "Intro", 4 }, { "Hook", 4 }, { "Verse", 4 }, { "Outro", 4 } };
    testsupport::writeGeneratedSong(songs, QStringLiteral("Ride"), ride);
    auto model = roadModel();
    testsupport::ModelRoadSteps steps = gig();
    steps.titles = { QStringLiteral("Alpha"), QStringLiteral("Charlie"), QStringLiteral("Ride") };
    steps.beforeBuild = [&](ZelkModel& m) {
        // A copy of the running order is edited and handed back through setItems; changing the
        // copy alone would leave the model as it was.
        std::vector<SetItem> items = m.items();
        for (SetItem& item : items) {
            if (item.song.title == QStringLiteral("Charlie")) {
                const QString set = item.song.id.toLocalFile();
                const QByteArray bytes = testsupport::fileBytes(set);
                testsupport::writeBytes(set, bytes.left(bytes.size() / 2));
            }
            // The indexes point into the song's own section list, so 0, 2 and 3 keep Intro, Verse
            // and Outro, and the absent 1 is the Hook.
            if (item.song.title == QStringLiteral("Ride"))
                for (const int64_t index : { 0, 2, 3 }) {
                    TemplateSongBuilder::ArrangedSection section;
                    section.mapIndex = index;
                    item.sections.push_back(section);
                }
        }
        m.setItems(items);
    };
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
    ASSERT_TRUE(road.built) << road.status.toStdString();
    const QString project = output + QStringLiteral("/Gig Project");
    // read() gives the card's entries as stored, with their leftOut flags; the tests that ask for
    // resolved songs use load().
    const std::optional<SetCard> card = SetCard::read(project);
    ASSERT_TRUE(card.has_value());
    ASSERT_EQ(card->entries.size(), 3u);
    EXPECT_EQ(std::vector<bool>({ card->entries[0].leftOut, card->entries[1].leftOut, card->entries[2].leftOut }),
        std::vector<bool>({ false, true, false }));

    // The built project must pass before it is tampered with, or the finding further down would
    // prove nothing. Passing means exit code 0 and no output.
    const testsupport::ToolRun clean = testsupport::runPlaybackTool({ QStringLiteral("--check"), project });
    EXPECT_EQ(clean.exitCode, 0) << clean.out.toStdString() << clean.err.toStdString();
    EXPECT_EQ(clean.out, QString());

    const QString set = project + QStringLiteral("/Gig.als");
    std::unique_ptr<ALSDocument> built = ALSDocument::load(set);
    const XMLElement rideTrack = testsupport::trackNamed(*built, "Ride");
    ASSERT_TRUE(rideTrack);
    const std::vector<XMLElement> rideClips = rideTrack.arrangerEvents().childElements();
    // Exactly one clip is expected on the track, so the clip lengthened below is sure to be the
    // one meant.
    ASSERT_EQ(rideClips.size(), 1u);
    XMLElement loop = rideClips.front();
    // Lengthens the clip by 16 beats, the span of the four Hook bars at four beats a bar. An end
    // of 16 would be written back as "32.000000", since std::to_string prints six decimals.
    loop.setValue("CurrentEnd", std::to_string(std::stod(loop.value("CurrentEnd").value_or("0")) + 16));
    built->save(set);
    const testsupport::ToolRun rings = testsupport::runPlaybackTool({ QStringLiteral("--check"), project });
    EXPECT_EQ(rings.exitCode, 1) << rings.err.toStdString();
    // The song number is the place in the running order, counting the one left out: Alpha 1,
    // Charlie 2, Ride 3. The whole output is compared, so a second finding would fail the test as
    // well.
    EXPECT_EQ(rings.out.toStdString(), "song 3, track Ride: sounds in the cut Hook from bar 5 to bar 8\n");
}

// Builds a bare set file instead of a project folder, once for each Live version, and checks the
// file by that version's rules. The status line has its own wording here, and what is revealed is
// the set itself.
TEST_F(BuildRoad, SingleSetsForBothLives)
{
    for (const LiveVersion version : { LiveVersion::live12, LiveVersion::live11 }) {
        SCOPED_TRACE(int(version));
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        // A Live 11 set takes songs saved by Live 11.
        QDir(songs).removeRecursively();
        testsupport::writeHarborLane(songs, version == LiveVersion::live11 ? testsupport::Spelling::live11 : testsupport::Spelling::live12);
        // The workspace belongs to the fixture and outlives each round, while the check below
        // wants exactly one revealed path.
        workspace->revealed.clear();
        auto model = roadModel();
        // Both settings must be in place before the road starts, as the build is part of it.
        model->setAsProject(false);
        model->setLiveVersion(version);
        testsupport::ModelRoadSteps steps = gig();
        const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
        ASSERT_TRUE(road.built) << road.scanStatus.toStdString() << " / " << road.status.toStdString() << " / "
                                << road.missing.join(QLatin1Char(',')).toStdString();
        EXPECT_TRUE(road.status.startsWith(QStringLiteral("✅ Created 3-song set → Gig.als"))) << road.status.toStdString();
        const QString set = output + QStringLiteral("/Gig.als");
        EXPECT_EQ(workspace->revealed, QStringList { set });
        EXPECT_EQ(testsupport::setFileFindings(set, version), "");
        EXPECT_EQ(testsupport::mergeInvariantFindings(set), "");
    }
}

// A key set on a row comes back the next day, from Recent and from the built set's card, while the
// library song keeps its own.
TEST_F(BuildRoad, ARowKeyComesBackFromRecentAndFromTheSetCard)
{
    // The 2 is D, as the stored text "Dmin" confirms further down.
    const MusicalKey dMinor(2, MusicalKey::Mode::minor);
    const auto alphaOf = [](const ZelkModel& m) -> std::optional<Song> {
        for (const Song& s : m.songs())
            if (s.title == QStringLiteral("Alpha"))
                return s;
        return std::nullopt;
    };
    std::optional<MusicalKey> libraryKey;
    auto model = roadModel();
    testsupport::ModelRoadSteps steps = gig();
    steps.beforeBuild = [&](ZelkModel& m) {
        // Taken here because the library is filled by the scan, which the road runs before this
        // hook.
        libraryKey = alphaOf(m)->key;
        std::vector<SetItem> items = m.items();
        items[0].song.key = dMinor;
        m.setItems(items);
    };
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
    ASSERT_TRUE(road.built) << road.status.toStdString();
    // Guards the test itself: if the library already had Alpha in D minor, the checks below could
    // not tell the row's key from the library's.
    ASSERT_NE(libraryKey, dMinor);
    EXPECT_EQ(alphaOf(*model)->key, libraryKey);

    // Reads the stored file rather than the model, taking the first element as this build's entry.
    // Only the row whose key was set by hand stores one; the others have no "key" at all.
    const QJsonArray entries = QJsonDocument::fromJson(testsupport::fileBytes(recentsPath())).array()[0].toObject()["entries"].toArray();
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].toObject()["key"].toString(), QStringLiteral("Dmin"));
    EXPECT_FALSE(entries[1].toObject().contains("key"));
    EXPECT_FALSE(entries[2].toObject().contains("key"));
    const QString project = output + QStringLiteral("/Gig Project");
    const std::optional<SetCard> card = SetCard::read(project);
    ASSERT_TRUE(card.has_value());
    EXPECT_EQ(card->entries[0].key, std::optional<QString>(QStringLiteral("Dmin")));
    EXPECT_FALSE(card->entries[1].key);

    // The next launch: the running order starts empty, and Recent reopens the built one.
    const auto relaunch = [&] {
        // The environment is taken directly, not through roadModel, so no folder answers are
        // queued: the three songs must come back from what the first run stored.
        ZelkModel::Environment env = buildEnvironment();
        env.buildSet = {};
        auto next = std::make_unique<ZelkModel>(env);
        // Waits for the songs and for the work to end, since either alone could come too early.
        // These checks are EXPECTs because an ASSERT returns without a value, which a lambda
        // returning the model can't do.
        EXPECT_TRUE(testsupport::waitUntil([&] { return next->songs().size() == 3 && next->workUnderWay() == 0; }, 20000));
        EXPECT_TRUE(next->items().empty());
        return next;
    };
    auto fromRecent = relaunch();
    ASSERT_EQ(fromRecent->recents().size(), 1u);
    fromRecent->openDraft(fromRecent->recents()[0]);
    ASSERT_EQ(fromRecent->items().size(), 3u);
    EXPECT_EQ(fromRecent->items()[0].song.key, dMinor);
    EXPECT_EQ(alphaOf(*fromRecent)->key, libraryKey);

    auto fromCard = relaunch();
    // Answers the file panel that openSet brings up, pointing it at the set rather than the
    // project folder.
    panels->files = { project + QStringLiteral("/Gig.als") };
    fromCard->openSet();
    // Opening a set goes on in the background, unlike openDraft above, whose items are checked at
    // once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return fromCard->items().size() == 3 && fromCard->workUnderWay() == 0; }, 20000))
        << fromCard->status().toStdString();
    EXPECT_EQ(fromCard->items()[0].song.key, dMinor);
    EXPECT_EQ(alphaOf(*fromCard)->key, libraryKey);
}

// A packing build makes the zip, shows it, and leaves Live alone even in Live mode.
TEST_F(BuildRoad, PackingBuild)
{
    // The click samples the set plays are installed, as at the application's start.
    ASSERT_FALSE(GuidePack::installBundledClickPacks(userLibrary).isEmpty());
    auto model = roadModel();
    // Live mode is on and the link is connected, so the empty call list at the end can only be
    // owed to the packing build.
    model->setLiveMode(true);
    live->isConnected = true;
    testsupport::ModelRoadSteps steps = gig();
    steps.transferZip = tmp.path() + QStringLiteral("/Gig.zip");
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
    ASSERT_TRUE(road.built);
    EXPECT_TRUE(road.status.startsWith(QStringLiteral("✅ Created “Gig Project” · transfer zip "))) << road.status.toStdString();
    EXPECT_TRUE(QFileInfo::exists(*steps.transferZip));
    EXPECT_EQ(workspace->revealed, QStringList { *steps.transferZip });
    EXPECT_TRUE(live->calls.isEmpty());
}

// A stem that is gone is not in the zip: the line warns and names it.
TEST_F(BuildRoad, APackingBuildNamesTheStemsItCouldNotPack)
{
    ASSERT_FALSE(GuidePack::installBundledClickPacks(userLibrary).isEmpty());
    auto model = roadModel();
    testsupport::ModelRoadSteps steps = gig();
    steps.transferZip = tmp.path() + QStringLiteral("/Gig.zip");
    // Deleted after the song was added, so the build expects a stem that it then fails to find.
    steps.beforeBuild = [&](ZelkModel&) { QFile::remove(songs + QStringLiteral("/Bravo - Harbor Lane - D - 90bpm/Samples/Bass.wav")); };
    const testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, steps);
    ASSERT_TRUE(road.built);
    EXPECT_TRUE(road.status.startsWith(QStringLiteral("⚠️ Created “Gig Project” · transfer zip "))) << road.status.toStdString();
    // The stem is named by its song folder and file name, without the Samples folder between them.
    EXPECT_TRUE(road.status.contains(
        QStringLiteral(" · 1 stem not found, so not in it: Bravo - Harbor Lane - D - 90bpm/Bass.wav")))
        << road.status.toStdString();
    // A missing stem does not stop the packing: the zip is still written.
    EXPECT_TRUE(QFileInfo::exists(*steps.transferZip));
}

// The track of that name in the song group of that name.
XMLElement groupMember(const XMLElement& root, const char* group, const char* name)
{
    // Two passes, because a name like Bass can occur in every song: the first finds the group's Id
    // by its name, the second takes the track that has both the wanted name and that Id as its
    // TrackGroupId. If none matches, the result is an empty element, which callers must test.
    std::string groupId;
    for (const XMLElement& track : SetRouting::trackElements(root))
        if (track.is("GroupTrack") && track.value("Name/EffectiveName") == std::optional<std::string>(group))
            groupId = track.attributeValue("Id").value_or("");
    for (const XMLElement& track : SetRouting::trackElements(root))
        if (track.value("Name/EffectiveName") == std::optional<std::string>(name) && track.value("TrackGroupId") == groupId)
            return track;
    return {};
}

// In Live mode the routing set by hand in the open set is carried into the new set, except on
// the tracks the return plan routes by name.
TEST_F(BuildRoad, HandRoutingOfTheOpenSetIsCarried)
{
    // Carried says whether the routing set by hand must still be there after the rebuild.
    struct Case {
        const char* name;
        std::optional<ALSMerger::ReturnPlan> plan;
        bool carried;
    };
    ALSMerger::ReturnPlan routesBass;
    // Key 0 is the first song of the order, Alpha, whose Bass the plan sends to the song's group.
    // That is the same track routed by hand below, so the two wishes collide.
    routesBass.trackDirect[0] = { { QStringLiteral("Bass"), ALSMerger::ReturnPlan::Direct::songGroup } };
    const Case cases[] = { { "no plan", std::nullopt, true }, { "the plan routes Bass", routesBass, false } };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(output).removeRecursively();
        QDir().mkpath(output);
        auto model = roadModel();
        // This first build runs outside Live mode and only provides a set to change; the build
        // under test is the second.
        testsupport::ModelRoadResult road = testsupport::runModelRoad(*model, gig());
        ASSERT_TRUE(road.built);
        const QString set = output + QStringLiteral("/Gig Project/Gig.als");
        {
            // Plays the part of the user: the routing is changed in the saved file, within a scope
            // that ends before the model builds again.
            ALSDocument built(set);
            XMLElement bass = groupMember(built.root(), "Alpha", "Bass");
            ASSERT_TRUE(bass);
            XMLElement routing = bass.element("DeviceChain/AudioOutputRouting");
            routing.firstChild("Target").setAttribute("Value", "AudioOut/External/S2");
            routing.firstChild("UpperDisplayString").setAttribute("Value", "3/4");
            built.save(set);
        }

        model->setLiveMode(true);
        live->isConnected = true;
        // The link reports this very file as the open set. The rebuild writes to the same path, so
        // the routing has to be gathered before the old set is replaced.
        live->heldScene = ZelkModelEnvironment::LiveLink::Scene { QStringLiteral("12.1"), set };
        model->build(c.plan);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !model->merging(); }, 120000));
        EXPECT_TRUE(model->status().startsWith(QStringLiteral("✅ Created “Gig Project”"))) << model->status().toStdString();
        const ALSDocument rebuilt(set);
        const XMLElement bass = groupMember(rebuilt.root(), "Alpha", "Bass");
        ASSERT_TRUE(bass);
        // Without a plan the target must survive; with the plan it must be something else. Only
        // that it differs is checked, not what it became.
        EXPECT_EQ(bass.value("DeviceChain/AudioOutputRouting/Target") == std::optional<std::string>("AudioOut/External/S2"), c.carried);
        EXPECT_EQ(testsupport::liveInvariantFindings(rebuilt), "");
        EXPECT_TRUE(live->calls.contains(QStringLiteral("open ") + set + QStringLiteral(" 12")));
        // The scene is read again shortly after.
        EXPECT_TRUE(testsupport::waitUntil([&] { return live->calls.contains(QStringLiteral("readScene")); }, 5000));
        // The link is shared by both rounds. Old calls would satisfy the next round's checks, and
        // a live connection or scene would reach into its first build.
        live->calls.clear();
        live->isConnected = false;
        live->heldScene.reset();
    }
}

} // namespace
