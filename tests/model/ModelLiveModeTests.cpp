// Live mode on the open set: entering parks the running order, adopting matches the open set to
// the library and what is remembered of it, the sync reads the songs' lanes from a fake bridge
// and mirrors them, leaving gives the parked order back.
#include "ModelTestSupport.h"
#include "live/FakeBridge.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"

#include <QJsonArray>
#include <mutex>

namespace {

using namespace modeltest;
using Script = FakeBridge::Script;
using Section = TemplateSongBuilder::ArrangedSection;

constexpr int waitMs = 5000;

// Start and end are beats from the beginning of the whole set, not of the song: section A of a
// song at beat 72 starts at 72.
QJsonObject sectionJSON(const QString& name, double s, double e)
{
    return QJsonObject { { "n", name }, { "s", s }, { "e", e }, { "loc", "" } };
}

// The locator text defaults to the name with a key. t and e are the song's first and last beat in
// the set, and p is the transposition, which comes back as the item's transpose.
QJsonObject songJSON(const QString& name, double t, double e, int p = 0, const QString& loc = QString())
{
    return QJsonObject { { "n", name }, { "loc", loc.isEmpty() ? name + " {Key: D}" : loc }, { "t", t }, { "e", e }, { "g", "" }, { "gi", -1 },
        { "p", p }, { "aup", false } };
}

// An empty path or live leaves the key out altogether, as from a Live that does not report it.
// With the version "9" the model reads the lanes song by song; one test raises it to get them in a
// single request.
QJsonObject sceneJSON(const QJsonArray& songs, const QString& path = "/Sets/Sunday.als", const QString& live = "12.1.5")
{
    QJsonObject scene { { "version", "9" }, { "tempo", 120 }, { "tracks", QJsonArray() }, { "returns", QJsonArray() }, { "songs", songs } };
    if (!path.isEmpty())
        scene.insert("path", path);
    if (!live.isEmpty())
        scene.insert("live", live);
    return scene;
}

// A section that refers to the card's section map by position instead of holding its own content:
// mapped(1) is the second section of the song.
Section mapped(int64_t index, int64_t trimEnd = 0)
{
    Section s;
    s.mapIndex = index;
    s.trimEndBars = trimEnd;
    return s;
}

// Gives each test a small library on disk, a Live model that talks to a fake bridge, and a
// ZelkModel linked to it. A test makes the bridge first and the model from it, so the model is
// destroyed before the bridge.
class ModelLiveModeTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        // Holy Water and First Song have cards: two sections each.
        holy = librarySong("Holy Water", "Holy/Water", { { "Intro", 4 }, { "Verse", 12 } });
        first = librarySong("First Song", "First Song", { { "A", 8 }, { "B", 8 } });
        // These two have titles that differ only in case and live in different folders, so a match
        // by title has two candidates and must settle on one.
        ballad = librarySong("Ballad", "Ballad", { { "Only", 4 } });
        balladTwin = librarySong("ballad copy", "ballad", { { "Only", 4 } });
        // No sections, so no card is written and a lane read for this song has nothing to be
        // compared with.
        noCard = librarySong("No Card", "No Card", {});
    }
    // A song folder that is a Live project, its set, and a card with that section map.
    Song librarySong(const QString& folder, const QString& title, const std::vector<std::pair<QString, int64_t>>& sections)
    {
        const QString root = tmp.path() + QStringLiteral("/songs/") + folder;
        QDir().mkpath(root + QStringLiteral("/Ableton Project Info"));
        const QString set = root + QLatin1Char('/') + folder + QStringLiteral(".als");
        writeFile(set);
        if (!sections.empty()) {
            TemplateSongBuilder::SongCard card;
            card.version = TemplateSongBuilder::SongCard::currentVersion;
            double at = 0;
            // Lays the sections end to end at four beats a bar: 4 bars of Intro cover beats 0 to
            // 16, and 12 bars of Verse cover 16 to 64.
            for (const auto& [name, bars] : sections) {
                TemplateSongBuilder::MapSection m;
                m.name = name;
                m.beat = at;
                m.endBeat = at + double(bars) * 4;
                m.barCount = bars;
                card.songMap.push_back(m);
                at = m.endBeat;
            }
            // Expected and not asserted, because an asserting macro cannot be used in a function
            // that returns a value.
            EXPECT_TRUE(TemplateSongBuilder::writeCard(*card.encoded(), set));
        }
        return song(set, title);
    }

    // The bridge's open set: Holy Water, a click loop, First Song; and their lanes.
    QJsonObject fixture()
    {
        // The first title is written with spaces, an underscore and a hash word, so that it
        // matches Holy/Water only after both are brought to the same form.
        const QJsonArray songs { songJSON(" Holy_Water #slow ", 0, 64, 2), songJSON("Pad", 64, 72, 0, "Pad {Click loop / Key: E}"),
            songJSON("First Song", 72, 136) };
        // Holy Water's lane agrees with its card. B runs from 104 to 128, which is 6 bars where
        // the card has 8, although the song's region goes on to 136.
        const QJsonArray lanes {
            QJsonObject { { "t", 0 }, { "e", 64 }, { "sections", QJsonArray { sectionJSON("Intro", 0, 16), sectionJSON("Verse", 16, 64) } } },
            QJsonObject { { "t", 64 }, { "e", 72 }, { "sections", QJsonArray { sectionJSON("Pad +LOOP", 64, 72) } } },
            QJsonObject { { "t", 72 }, { "e", 136 }, { "sections", QJsonArray { sectionJSON("A", 72, 104), sectionJSON("B", 104, 128) } } },
        };
        return QJsonObject { { "scene", sceneJSON(songs) }, { "lanes", lanes } };
    }

    // Builds the Live model, then the environment that links to it, and lets adjust change that
    // environment last, before the ZelkModel is made from it. Songs are set by hand, so no scan is
    // needed.
    std::unique_ptr<ZelkModel> liveModelFor(FakeBridge& bridge, const std::function<void(ZelkModel::Environment&)>& adjust = {})
    {
        ZelkLiveModel::Config config;
        config.ports = { bridge.port() };
        config.defaults = defaults.get();
        // Short limits, so that a test with a silent bridge does not take long.
        config.sceneTimeout = 0.8;
        config.sourceTimeout = 0.8;
        config.commandTimeout = 0.8;
        live = ZelkLiveModel::create(config);
        ZelkModel::Environment env = environment();
        env.live = std::make_shared<ZelkLiveLink>(live);
        if (adjust)
            adjust(env);
        auto model = std::make_unique<ZelkModel>(env);
        model->setSongs({ holy, first, ballad, balladTwin, noCard });
        return model;
    }

    // Reads the open set into the Live model without adopting it.
    bool readScene()
    {
        // The held scene is replaced when the reply arrives, so wait for busy to end before
        // looking at it. True means the read ended in time, not that it succeeded.
        live->readScene();
        return QTest::qWaitFor([&] { return !live->busy(); }, waitMs);
    }

    // Lets the queued sync start and waits until it has ended.
    static bool synced(ZelkModel& model)
    {
        // The sync is queued and not started by the call that asks for it. Without this short run
        // of the event loop waitForWork could find nothing under way and return too early.
        QTest::qWait(10);
        return waitForWork(model);
    }

    // A placeholder until SetUp runs. It has to be declared before the others, which are copied
    // from it and are initialised in order of declaration.
    Song holy { QUrl(), QString(), QString() };
    Song first = holy;
    Song ballad = holy;
    Song balladTwin = holy;
    Song noCard = holy;
    // Shared with the model's link and also held here, so tests can look at it after the model is
    // gone.
    std::shared_ptr<ZelkLiveModel> live;
};

TEST_F(ModelLiveModeTest, OpenSetBaseNames)
{
    struct Case {
        std::optional<QString> path;
        std::optional<QString> name;
        QString base;
    };
    // The file's name comes before the reported name and loses its backup suffix. An empty path
    // counts as none, and "Untitled" names no set.
    const std::vector<Case> cases {
        { std::nullopt, std::nullopt, "" },
        { std::nullopt, QString("Untitled"), "" },
        { QString("/Sets/Sunday (backup 2).als"), std::nullopt, "Sunday" },
        { QString("/Sets/Sunday.als"), QString("Other"), "Sunday" },
        { QString(""), QString("Evening"), "Evening" },
    };
    for (const Case& c : cases) {
        LiveScene scene;
        scene.path = c.path;
        scene.name = c.name;
        EXPECT_EQ(ZelkModel::openSetBaseName(scene), c.base);
    }
    // The key used for matching drops the outer spaces and the hash word, turns the underscore
    // into a slash and goes to lower case.
    EXPECT_EQ(ZelkModel::liveMatchingKey(" Holy_Water #slow "), "holy/water");
}

// Matching goes through the alias as well as the title, and both ignore case. Arrangements come
// from the parked order here, as there is neither a card nor a recent set.
TEST_F(ModelLiveModeTest, AdoptionMatchesTheOpenSetToTheLibrary)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    model->setSetName("Mine");
    // The song called Hymn in a set is First Song in the library; the scene below spells it
    // "hymn".
    ZelkLiveModel::setTitleAlias(*defaults, "Hymn", "first song");

    // The first parked item of a song gives every row of that song its arrangement.
    SetItem parkedA(first, 0, SongTransition::gap(2), "Parked A", { mapped(1) }, false, std::nullopt);
    SetItem parkedB(first, 0, SongTransition::gap(3), "Parked B", { mapped(0) }, false, std::nullopt);
    model->setItems({ parkedA, parkedB });
    // Entering is what parks the two items. The adoption below finds them there and not in the
    // running order.
    model->enterLiveMode();
    model->setLiveMode(false); // keeps the sync from applying; the adoption is looked at below

    const QJsonArray songs { songJSON(" Holy_Water #slow ", 0, 64, 2), songJSON("Pad", 64, 72, 0, "Pad {Click loop}"),
        songJSON("hymn", 72, 136), songJSON("BALLAD", 136, 152), songJSON("Nobody", 152, 160), songJSON("first song", 160, 200) };
    // An arbitrary id, there to show that the adoption empties the list of items waiting for a
    // rebuild.
    model->setLiveRebuildItems({ QUuid::createUuid() });
    // Without a path the scene has no name to offer, which is why the set is still called "Mine"
    // at the end.
    model->adoptOpenSet(*LiveScene::fromJSON(QJsonDocument(sceneJSON(songs, "", "")).toJson()));

    const std::vector<SetItem>& items = model->items();
    // Six regions give four items: the click loop and the unknown song get none at this stage.
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].song, holy);
    // A title that says more than the library's is kept as an override, tidied but with its hash
    // word. "BALLAD" differs only in case and needs none.
    EXPECT_EQ(items[0].titleOverride, "Holy/Water #slow");
    EXPECT_EQ(items[0].transpose, 2);
    EXPECT_EQ(items[1].song, first);
    EXPECT_EQ(items[1].titleOverride, "hymn");
    // Of the two songs with this title the one listed first in the library is taken.
    EXPECT_EQ(items[2].song, ballad);
    EXPECT_EQ(items[2].titleOverride, "");
    EXPECT_EQ(items[3].song, first);
    EXPECT_EQ(items[3].titleOverride, "");
    for (size_t k : { 1u, 3u }) {
        EXPECT_EQ(items[k].arrangement, "Parked A");
        EXPECT_EQ(items[k].transition, SongTransition::gap(2));
    }
    // The click loop is not reported as unmatched; the unknown title is, in its lower-case
    // matching form.
    EXPECT_EQ(live->unmatched(), QSet<QString> { "nobody" });
    EXPECT_TRUE(model->liveRebuildItems().isEmpty());
    EXPECT_EQ(model->setName(), "Mine");
}

// Each case takes away the source that won the case before, so the next one in line has to supply
// the arrangement.
TEST_F(ModelLiveModeTest, TheRememberedSetComesFromTheCardThenANameThenTheSongs)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    const QJsonArray songs { songJSON("Holy_Water", 0, 64), songJSON("First Song", 72, 136) };
    // Makes a recent set of the two songs with the given arrangement, a click loop and, if asked,
    // Ballad. The loop must not count when the songs are compared, since the scenes below have
    // none.
    auto remembered = [&](const QString& setName, const QString& arrangement, bool withBallad) {
        Draft d;
        d.id = QUuid::createUuid();
        d.setName = setName;
        for (const Song& s : { holy, first }) {
            Draft::Entry e;
            e.url = ZelkModel::urlText(s.id);
            e.arrangement = arrangement;
            d.entries.push_back(e);
        }
        Draft::Entry loop;
        loop.url = "tressom://click-loop/X";
        loop.clickLoop = Section::makeClickLoop(2);
        d.entries.push_back(loop);
        if (withBallad) {
            Draft::Entry e;
            e.url = ZelkModel::urlText(ballad.id);
            d.entries.push_back(e);
        }
        return d;
    };
    // Newest first: one with another song too, one of the same name, one of the same songs.
    model->setRecents({ remembered("Sunday", "By name", true), remembered("Old", "By songs", false) });

    struct Case {
        const char* what;
        QString path;
        bool card;
        QString arrangement;
    };
    // Without a path there is no name to go by. The newer recent set also has Ballad and so does
    // not have the same songs, which leaves the older one.
    const std::vector<Case> cases {
        { "the card", "/Sets/Sunday.als", true, "From card" },
        { "a recent set of that name", "/Sets/Sunday.als", false, "By name" },
        { "a recent set of those songs", "", false, "By songs" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setSetCardPath(c.path);
        model->setSetCard(std::nullopt);
        if (c.card) {
            SetCard::Entry entry;
            entry.arrangement = "From card";
            // The entry's own address leads nowhere in the library. What ties it to a song is the
            // resolved map below, from the entry's position to the song.
            entry.url = QString("file:///elsewhere.als");
            SetCard::Resolved resolved { SetCard::init("Card", { entry, entry }), tmp.path() + "/Project", {} };
            resolved.songs.emplace(0, holy);
            resolved.songs.emplace(1, first);
            model->setSetCard(resolved);
        }
        model->adoptOpenSet(*LiveScene::fromJSON(QJsonDocument(sceneJSON(songs, c.path)).toJson()));
        ASSERT_EQ(model->items().size(), 2u);
        EXPECT_EQ(model->items()[0].arrangement, c.arrangement);
        EXPECT_EQ(model->items()[1].arrangement, c.arrangement);
    }
}

// The major number reported by the bridge decides between the two modes, and the status is
// replaced only when the mode changes.
TEST_F(ModelLiveModeTest, TheConnectedLiveChoosesTheLiveVersion)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    struct Case {
        QString live;
        LiveVersion before;
        LiveVersion after;
        QString status;
    };
    // "10" is below both and falls to Live 11. "x12" has no readable major number and leaves the
    // choice alone.
    const std::vector<Case> cases {
        { "12.1.5", LiveVersion::live11, LiveVersion::live12, "Switched to Live 12 mode to match the Ableton you're connected to." },
        { "11.3", LiveVersion::live12, LiveVersion::live11, "Switched to Live 11 mode to match the Ableton you're connected to." },
        { "10", LiveVersion::live12, LiveVersion::live11, "Switched to Live 11 mode to match the Ableton you're connected to." },
        { "11", LiveVersion::live11, LiveVersion::live11, "before" },
        { "x12", LiveVersion::live11, LiveVersion::live11, "before" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.live.toStdString());
        model->setLiveVersion(c.before);
        // A marker: finding it afterwards shows that the adoption wrote no status of its own.
        model->setStatus("before");
        model->adoptOpenSet(*LiveScene::fromJSON(QJsonDocument(sceneJSON({}, "/Sets/Sunday.als", c.live)).toJson()));
        EXPECT_EQ(model->liveVersion(), c.after);
        EXPECT_EQ(model->status(), c.status);
    }
    EXPECT_EQ(defaults->stringValue("liveVersion"), QString("live11"));
}

// Two separate notes that may follow each other, the locators before the file.
TEST_F(ModelLiveModeTest, TheAdoptionSaysWhatThisLiveCannotDo)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    const QString locators = " Live 11 can't rename locators: section flags and song names change with Build & Reapply.";
    const QString file = " This Live doesn't report the open set's file: songs are matched by title, without its set card.";
    struct Case {
        const char* what;
        QString path;
        // Three states: a bridge that says yes, one that says no, and one that does not send the
        // key, which earns no note about locators.
        std::optional<bool> locnames;
        QString ending;
    };
    const std::vector<Case> cases {
        { "a Live 11 with its file", "/Sets/Sunday.als", false, locators },
        { "a Live 11 without its file", "", false, locators + file },
        { "an older bridge without the file", "", std::nullopt, file },
        { "a Live that renames locators", "/Sets/Sunday.als", true, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setLiveVersion(LiveVersion::live11);
        model->setStatus("before");
        // The reported version agrees with the mode set above, so no message about switching modes
        // gets into the status.
        QJsonObject scene = sceneJSON({}, c.path, "11.3.13");
        if (c.locnames)
            scene.insert("locnames", *c.locnames);
        model->adoptOpenSet(*LiveScene::fromJSON(QJsonDocument(scene).toJson()));
        if (c.ending.isEmpty()) {
            EXPECT_EQ(model->status(), "before");
        } else {
            EXPECT_TRUE(model->status().endsWith(c.ending)) << model->status().toStdString();
            // Comparing the optional with false holds only for a stated no; an absent value
            // compares unequal and expects a count of zero.
            EXPECT_EQ(model->status().count("can't rename locators"), c.locnames == false ? 1 : 0);
        }
    }
}

// Goes in and out twice: first with an order to park and give back, then with nothing parked and a
// card held.
TEST_F(ModelLiveModeTest, EnteringAndLeaving)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    const SetItem mine(ballad, 1, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    model->setItems({ mine });
    model->setSetName("My order");
    // Set before entering, because entering passes it on as the preferred major version checked
    // below.
    model->setLiveVersion(LiveVersion::live11);
    model->setStatus("");

    std::vector<QStringList> orders;
    // Connected after the items were set, so the list holds just the orders that Live mode brings,
    // one for each change.
    QObject::connect(model.get(), &ZelkModel::itemsChanged, model.get(), [&] { orders.push_back(titles(model->items())); });
    model->enterLiveMode();
    EXPECT_TRUE(model->liveMode());
    EXPECT_EQ(live->preferredMajor(), 11);
    // Baselines belong to songs and not to click loops, so two of them mean that the sync has
    // applied all three regions.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->liveBaselines().size() == 2; }, waitMs));
    ASSERT_TRUE(synced(*model));
    // Adopted from the scene, then mirrored with the click loop.
    EXPECT_EQ(orders, (std::vector<QStringList> { { "Holy/Water", "First Song" }, { "Holy/Water", "loop", "First Song" } }));
    EXPECT_EQ(model->setName(), "Sunday");
    EXPECT_EQ(model->parkedItems(), std::vector<SetItem> { mine });
    // Put there by hand to show that leaving clears it.
    live->setUnmatched({ "someone" });

    model->leaveLiveMode();
    EXPECT_FALSE(model->liveMode());
    EXPECT_EQ(model->items(), std::vector<SetItem> { mine });
    EXPECT_EQ(model->setName(), "My order");
    EXPECT_TRUE(live->unmatched().isEmpty());

    // With nothing parked and a card held, the open set's order stays and the output folder
    // points at the card's project.
    model->setItems({});
    model->enterLiveMode();
    // The order was emptied above, and three items are there only after the sync has added the
    // loop to the two adopted songs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->items().size() == 3; }, waitMs));
    ASSERT_TRUE(synced(*model));
    // The output folder is expected to be the one that contains the project, not the project
    // itself.
    SetCard::Resolved resolved { SetCard::init("Card", {}), tmp.path() + "/Projects/Sunday Project", {} };
    QDir().mkpath(resolved.project);
    model->setSetCard(resolved);
    model->leaveLiveMode();
    EXPECT_EQ(model->items().size(), 3u);
    EXPECT_EQ(model->outputFolder(), tmp.path() + "/Projects");
}

TEST_F(ModelLiveModeTest, ASceneThatNeverComesOrComesTooLate)
{
    FakeBridge bridge(fixture());
    // The bridge takes the request and never answers, so the read ends by its timeout.
    bridge.script("/zelk/scene", Script { .silent = true });
    auto model = liveModelFor(bridge);
    const SetItem mine(ballad, 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    model->setItems({ mine });
    model->enterLiveMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->busy(); }, waitMs));
    // A failed read does not switch Live mode off, and the running order stays as it was instead
    // of being emptied.
    EXPECT_TRUE(model->liveMode());
    EXPECT_EQ(model->items(), std::vector<SetItem> { mine });

    // The model goes away before the scene arrives: the callback does nothing.
    bridge.script("/zelk/scene", Script { .delay = std::chrono::milliseconds(100) });
    model->enterLiveMode();
    // The request is still out, as the reply is held back for 100 ms. The Live model lives on
    // through the test's own pointer and does receive the scene.
    model.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !live->busy(); }, waitMs));
    EXPECT_TRUE(live->scene());
}

TEST_F(ModelLiveModeTest, TheSyncMirrorsTheLanes)
{
    FakeBridge bridge(fixture());
    auto model = liveModelFor(bridge);
    // The order's own loop has 4 bars at 90 BPM. It goes into the pool on entering and gives the
    // region called Pad its name and tempo, while the length and key come from the open set: beats
    // 64 to 72 are 2 bars, and the locator says E.
    SetItem pad = SetItem::makeClickLoop(Section::makeClickLoop(4), QUuid::createUuid());
    pad.clickLoop->clickLoopName = "Pad";
    pad.clickLoop->clickLoopBPM = 90;
    model->setItems({ pad });
    model->setLiveVersion(LiveVersion::live11);
    std::vector<SetItem> adopted;
    QObject::connect(model.get(), &ZelkModel::itemsChanged, model.get(), [&] {
        // Keeps the first order alone, which is the adoption's; the later change by the sync must
        // not overwrite it.
        if (adopted.empty())
            adopted = model->items();
    });
    model->enterLiveMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->liveBaselines().size() == 2; }, waitMs));
    ASSERT_TRUE(synced(*model));
    ASSERT_EQ(adopted.size(), 2u);

    const std::vector<SetItem>& items = model->items();
    ASSERT_EQ(titles(items), (QStringList { "Holy/Water", "loop", "First Song" }));
    // The sync replaces the items it has read, so ids taken after the adoption are out of date.
    // The baselines below are looked up by the new ids.
    EXPECT_NE(items[0].id, adopted[0].id);
    EXPECT_EQ(items[0].titleOverride, "Holy/Water #slow");
    EXPECT_EQ(items[0].transpose, 2);
    // Holy Water as its map; the loop from the pool; First Song with B two bars short, last.
    EXPECT_TRUE(items[0].sections.empty());
    EXPECT_EQ(items[1].clickLoop->clickLoopName, "Pad");
    EXPECT_EQ(items[1].clickLoop->clickLoopBPM, 90);
    EXPECT_EQ(items[1].clickLoop->clickLoopBars, 2);
    EXPECT_EQ(items[1].clickLoop->clickLoopKey, "E");
    EXPECT_EQ(items[1].transition, SongTransition::autoLink());
    EXPECT_EQ(items[2].transition, SongTransition::autoLink());
    EXPECT_EQ(model->liveBaselines().size(), 2u);
    // B is shorter than on the card but still matches its section, so First Song keeps both of its
    // sections in the baseline.
    EXPECT_EQ(model->liveBaselines().value(items[2].id).size(), 2u);
    EXPECT_TRUE(model->liveRebuildItems().isEmpty());
    // Every song read: the adoption's status stays.
    EXPECT_EQ(model->status(), "Switched to Live 12 mode to match the Ableton you're connected to.");
    // Lanes in set order, the loop before the song after it; each cached.
    const auto requests = bridge.requests("/zelk/sections");
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].object()->value("t").toDouble(), 64);
    EXPECT_EQ(requests[2].object()->value("t").toDouble(), 72);
    EXPECT_EQ(live->sections().size(), 3u);
    // Cached lanes are keyed by the song's name and its start beat with one decimal.
    EXPECT_TRUE(live->sections().count("Pad@64.0"));
}

// A bridge that reads many lanes together is asked once for all the songs' lanes; should that
// read fail, each song is read on its own as from an older bridge.
TEST_F(ModelLiveModeTest, TheLanesOfAllSongsComeInOneRead)
{
    for (const bool refused : { false, true }) {
        SCOPED_TRACE(refused ? "refused" : "answered");
        QJsonObject f = fixture();
        QJsonObject scene = f.value("scene").toObject();
        // The version decides which request is used: "9", as in the other tests, means one per
        // song, "11" one for all.
        scene.insert("version", "11");
        f.insert("scene", scene);
        FakeBridge bridge(f);
        if (refused)
            bridge.script("/zelk/lanes", Script { .text = QString("ERR set changed while reading") });
        auto model = liveModelFor(bridge);
        model->enterLiveMode();
        ASSERT_TRUE(QTest::qWaitFor([&] { return model->liveBaselines().size() == 2; }, waitMs));
        ASSERT_TRUE(synced(*model));
        EXPECT_EQ(titles(model->items()), (QStringList { "Holy/Water", "loop", "First Song" }));
        EXPECT_EQ(model->liveBaselines().value(model->items()[2].id).size(), 2u);
        EXPECT_EQ(live->sections().size(), 3u);
        // Asked once in both rounds: a refused read is not tried again before the fallback.
        ASSERT_EQ(bridge.count("/zelk/lanes"), 1);
        const QJsonArray spans = bridge.requests("/zelk/lanes").front().object()->value("spans").toArray();
        // One start and end pair per region in set order, the click loop's included.
        EXPECT_EQ(spans, (QJsonArray { QJsonArray { 0, 64 }, QJsonArray { 64, 72 }, QJsonArray { 72, 136 } }));
        EXPECT_EQ(bridge.count("/zelk/sections"), refused ? 3 : 0);
    }
}

// An adopted song that cannot be read keeps the item the adoption gave it, gets no baseline and is
// counted in the status.
TEST_F(ModelLiveModeTest, SongsTheSyncCannotReadKeepTheirPlace)
{
    QJsonObject f = fixture();
    QJsonObject scene = f.value("scene").toObject();
    // An empty region, a song without a card, and a song Live's lane cannot be read for.
    const QJsonArray songs { songJSON("Holy_Water", 0, 0), songJSON("No Card", 0, 64), songJSON("First Song", 72, 136),
        songJSON("Nobody", 136, 140) };
    scene.insert("songs", songs);
    f.insert("scene", scene);
    QJsonArray lanes = f.value("lanes").toArray();
    lanes.append(QJsonObject { { "t", 0 }, { "e", 64 }, { "sections", QJsonArray { sectionJSON("Part", 0, 64) } } });
    f.insert("lanes", lanes);
    FakeBridge bridge(f);
    auto model = liveModelFor(bridge);
    // The parked arrangement and its one section must survive, because nothing is read for the
    // empty region that could replace them.
    const SetItem parked(holy, 0, SongTransition::gap(1), "Kept", { mapped(1) }, false, std::nullopt);
    model->setItems({ parked });
    model->enterLiveMode();
    // Three items for four regions: the unknown song has none, and the count of two in the status
    // leaves it out as well.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->items().size() == 3; }, waitMs));
    ASSERT_TRUE(synced(*model));

    const std::vector<SetItem>& items = model->items();
    ASSERT_EQ(titles(items), (QStringList { "Holy/Water", "No Card", "First Song" }));
    EXPECT_EQ(items[0].arrangement, "Kept");
    EXPECT_EQ(items[0].sections, std::vector<Section> { mapped(1) });
    EXPECT_FALSE(model->liveBaselines().contains(items[0].id));
    EXPECT_FALSE(model->liveBaselines().contains(items[1].id));
    EXPECT_TRUE(model->liveBaselines().contains(items[2].id));
    EXPECT_EQ(model->status(),
        "2 songs in the open set couldn't be read against the library. Live edits to their sections take a Build & Reapply.");
    // No lane is asked for the empty region or the unmatched song.
    EXPECT_EQ(bridge.count("/zelk/sections"), 2);

    // One unreadable song.
    scene.insert("songs", QJsonArray { songJSON("Holy_Water", 0, 0), songJSON("First Song", 72, 136) });
    // The bridge's new scene reaches the model in steps: read into the Live model here, then
    // adopted from there by the call below.
    bridge.setScene(scene);
    ASSERT_TRUE(readScene());
    model->adoptOpenSet(*live->scene());
    ASSERT_TRUE(synced(*model));
    EXPECT_EQ(model->status(),
        "1 song in the open set couldn't be read against the library. Live edits to their sections take a Build & Reapply.");
}

// What a sync has read is applied only if the open set is still the one it began with and Live
// mode is still on when it ends.
TEST_F(ModelLiveModeTest, AbandonedSyncsApplyNothing)
{
    FakeBridge bridge(fixture());
    // The delay holds each reply back, which gives the test time to change things while a sync is
    // under way.
    bridge.script("/zelk/sections", Script { .delay = std::chrono::milliseconds(150) });
    auto model = liveModelFor(bridge);
    const SetItem mine(ballad, 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    model->setItems({ mine });

    // The open set changes while its lanes are fetched.
    model->enterLiveMode();
    // Waiting for the first lane request makes sure that the sync has begun before the scene is
    // changed under it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/sections") == 1; }, waitMs));
    const std::vector<SetItem> adopted = model->items();
    QJsonObject scene = fixture().value("scene").toObject();
    QJsonArray songs = scene.value("songs").toArray();
    // Without First Song the scene differs from the one being read, so the running sync no longer
    // fits it.
    songs.removeLast();
    scene.insert("songs", songs);
    bridge.setScene(scene);
    ASSERT_TRUE(readScene());
    ASSERT_TRUE(synced(*model));
    EXPECT_EQ(model->items(), adopted);
    EXPECT_TRUE(model->liveBaselines().isEmpty());
    // The lanes were still fetched and cached; it is applying them that was given up.
    EXPECT_EQ(live->sections().size(), 3u);

    // Live mode left while the lanes are fetched.
    bridge.setScene(fixture().value("scene").toObject());
    model->leaveLiveMode();
    model->enterLiveMode();
    // Three requests came from the first sync, so a fourth shows that the second one is under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/sections") >= 4; }, waitMs));
    model->leaveLiveMode();
    ASSERT_TRUE(synced(*model));
    // The order from before Live mode is back and a sync that ends late does not overwrite it.
    EXPECT_EQ(model->items(), std::vector<SetItem> { mine });
}

TEST_F(ModelLiveModeTest, ASyncOfAnEarlierAdoptionEndingLastAppliesNothing)
{
    // The first adoption knows no card and its lanes come slowly; the set is adopted again with
    // the card meanwhile, and that sync ends first. The card's arrangements must stay.
    FakeBridge bridge(fixture());
    bridge.script("/zelk/sections", Script { .delay = std::chrono::milliseconds(500) });
    auto model = liveModelFor(bridge);
    model->enterLiveMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/sections") == 1; }, waitMs));
    // Requests from now on are answered at once, while the one already sent still has its half
    // second to wait. This lets the second sync overtake the first.
    bridge.script("/zelk/sections", Script {});
    // One entry serves both positions of the card; the map below gives each position its own song.
    SetCard::Entry entry;
    entry.arrangement = "From card";
    SetCard::Resolved card { SetCard::init("Sunday", { entry, entry }), tmp.path(), {} };
    card.songs.emplace(0, holy);
    card.songs.emplace(1, first);
    model->setSetCard(card);
    model->adoptHeldScene();
    ASSERT_TRUE(synced(*model));
    // Three lanes for each sync. At least six shows that the earlier one ran to its end and had
    // its chance to overwrite the items.
    EXPECT_GE(bridge.count("/zelk/sections"), 6);
    ASSERT_EQ(model->items().size(), 3u);
    EXPECT_EQ(model->items()[0].arrangement, "From card");
    EXPECT_EQ(model->items()[2].arrangement, "From card");
}

// Taking a loop removes it from the pool, so one loop cannot serve two regions.
TEST_F(ModelLiveModeTest, PooledClickLoopsServeOneRegionEach)
{
    Section named = Section::makeClickLoop(2);
    named.clickLoopName = "Pad";
    Section unnamed = Section::makeClickLoop(3);
    ZelkModel::ClickLoopPool pool { named, unnamed };
    EXPECT_EQ(ZelkModel::takeClickLoop("pad", pool), named);
    // The named loop is used up, and the unnamed one is not given out in its place: a region with
    // a name of its own gets nothing. The name "loop" is what the unnamed one answers to.
    EXPECT_EQ(ZelkModel::takeClickLoop("Pad", pool), std::nullopt);
    EXPECT_EQ(ZelkModel::takeClickLoop("loop", pool), unnamed);
    EXPECT_TRUE(pool.empty());
}

TEST_F(ModelLiveModeTest, SongsWithoutAProbeResultAreProbed)
{
    FakeBridge bridge(fixture());
    // The list and its mutex are shared with the probe function, which may run on another thread,
    // so they must live as long as that function does.
    auto probed = std::make_shared<QStringList>();
    auto mutex = std::make_shared<std::mutex>();
    auto model = liveModelFor(bridge, [&](ZelkModel::Environment& env) {
        env.core.detectGuideClick = [probed, mutex](const QString& path) {
            std::lock_guard lock(*mutex);
            probed->append(QFileInfo(path).fileName());
            return GuideClickDetector::Availability {};
        };
    });
    // Holy Water has its result already and must not be probed again. First Song is in the scene
    // twice and must be probed once.
    model->setMidiAvail({ { ZelkModel::urlText(holy.id), GuideClickDetector::Availability { true, true } } });
    const QJsonArray songs { songJSON("Holy_Water", 0, 64), songJSON("First Song", 72, 136), songJSON("first song", 136, 200) };
    model->adoptOpenSet(*LiveScene::fromJSON(QJsonDocument(sceneJSON(songs)).toJson()));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->probesUnderWay() == 0; }, waitMs));
    // Locked for the reading too, since the list is written from the probes.
    std::lock_guard lock(*mutex);
    EXPECT_EQ(*probed, QStringList { "First Song.als" });
}

// The scene is adopted at once without its card, and again when the card has been loaded. The
// counts of reads show that the second adoption does not load it anew.
TEST_F(ModelLiveModeTest, TheOpenSetsCardAdoptsTheSceneAgain)
{
    const QString project = tmp.path() + "/Sets/Sunday Project";
    // The card file has to be there to be found beside the set. Its content plays no part, because
    // loadSetCard is replaced below.
    writeFile(project + "/ZelkCore/Set Card.json", "{}");
    QJsonObject f = fixture();
    QJsonObject scene = f.value("scene").toObject();
    scene.insert("path", project + "/Sunday.als");
    f.insert("scene", scene);
    FakeBridge bridge(f);
    auto read = std::make_shared<QStringList>();
    auto model = liveModelFor(bridge, [&](ZelkModel::Environment& env) {
        env.core.loadSetCard = [this, read](const QString& folder) -> std::optional<SetCard::Resolved> {
            // Records the folder asked for, which must be the project that holds the set.
            read->append(folder);
            SetCard::Entry entry;
            entry.arrangement = "From card";
            SetCard::Resolved resolved { SetCard::init("Sunday", { entry, entry }), folder, {} };
            resolved.songs.emplace(0, holy);
            resolved.songs.emplace(1, first);
            return resolved;
        };
    });
    model->enterLiveMode();
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->setCard().has_value(); }, waitMs));
    // The card being held is not enough to wait for: its arrangement shows on the items once the
    // scene has been adopted again, and the third item once the sync has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->items().size() == 3 && model->items()[0].arrangement == "From card"; }, waitMs));
    ASSERT_TRUE(synced(*model));
    EXPECT_EQ(*read, QStringList { project });
    EXPECT_EQ(model->setCardPath(), project + "/Sunday.als");
    EXPECT_EQ(model->items()[2].arrangement, "From card");

    // Adopting the held scene again needs Live mode on.
    model->leaveLiveMode();
    model->setItems({});
    // Live mode is off, so this call must leave the emptied order empty, although a scene is still
    // held.
    model->adoptHeldScene();
    EXPECT_TRUE(model->items().empty());
    model->setLiveMode(true);
    model->adoptHeldScene();
    // Looked at before the event loop runs: the two songs from the adoption are there, and the
    // click loop would come with the sync.
    EXPECT_EQ(model->items().size(), 2u);
    EXPECT_EQ(*read, QStringList { project });
    // The link reports the scene it holds.
    ASSERT_TRUE(model->live().scene());
    EXPECT_EQ(model->live().scene()->path, project + "/Sunday.als");
    EXPECT_EQ(model->live().scene()->live, QString("12.1.5"));
    EXPECT_TRUE(model->live().connected());
    // The last adoption queued a sync; it is allowed to end before the model and the bridge go
    // away.
    ASSERT_TRUE(synced(*model));
}

} // namespace
