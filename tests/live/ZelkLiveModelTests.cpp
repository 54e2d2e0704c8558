// The Live mode model against fake bridges on injected ports: the poll's choice of port, scene
// reads and their statuses, source keys, title aliases and the save-prompt setting.
#include "live/FakeBridge.h"
#include "support/CardPrinters.h"
#include "live/LiveTestSupport.h"
#include "live/ZelkLiveModel.h"

#include "foundation/UserDefaults.h"
#include "library/LibraryScanner.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using Script = FakeBridge::Script;
using tressom::UserDefaults;

// An upper limit, not a fixed delay: QTest::qWaitFor runs the event loop and returns as soon as
// its condition holds, so only a failing test spends the whole time.
constexpr int kModelWaitMs = 2000;

// Gives each test its own temporary settings store, so an alias or a save-prompt answer written by
// one test can't reach the next or the user's real settings.
class ZelkLiveModelTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // The config takes the address of the fixture's store, so the store has to outlive the model.
    // The preferred major is set before the model is handed out, and so before a test can start
    // polling.
    std::shared_ptr<ZelkLiveModel> model(std::vector<uint16_t> ports, int preferredMajor = 12)
    {
        ZelkLiveModel::Config config = quickConfig(std::move(ports));
        config.defaults = &defaults;
        auto m = ZelkLiveModel::create(config);
        m->setPreferredMajor(preferredMajor);
        return m;
    }

    // True means the read has ended, not that it succeeded; callers check status() or connected()
    // for that. It relies on readScene() setting busy() before it returns, as otherwise the wait
    // could end before the read began.
    static bool readSceneAndWait(ZelkLiveModel& m)
    {
        m.readScene();
        return QTest::qWaitFor([&] { return !m.busy(); }, kModelWaitMs);
    }

    // Must stay declared before the store, whose initializer asks it for a path. Members are
    // destroyed in reverse order, so the folder also outlives the store.
    QTemporaryDir tmp;
    UserDefaults defaults { tmp.filePath("defaults.json") };
};

// Polling that finds nothing leaves the plain status and the first port in the list. Only an
// explicit scene read turns the status into the hint about enabling the bridge.
TEST_F(ZelkLiveModelTest, NoBridgeStaysUndetected)
{
    const std::vector<uint16_t> ports { closedPort(), closedPort() };
    auto m = model(ports);
    EXPECT_EQ(m->status(), "Not connected");
    m->startPolling();
    // A fixed wait, because a state that should not change gives no condition to wait for.
    QTest::qWait(300);
    EXPECT_FALSE(m->detected());
    EXPECT_EQ(m->port(), ports.front());
    EXPECT_EQ(m->liveVersionText(), "");
    EXPECT_EQ(m->status(), "Not connected");

    ASSERT_TRUE(readSceneAndWait(*m));
    EXPECT_EQ(m->status(), "Not connected. Enable TressomBridge in Ableton's Settings.");
    EXPECT_FALSE(m->connected());
    EXPECT_FALSE(m->scene());
}

TEST_F(ZelkLiveModelTest, PollPrefersTheBridgeOfThePreferredMajor)
{
    // With 12 preferred the poll must move from the first port to b; with 11 it must stay on a.
    struct Case {
        int preferred;
        bool onB;
        QString versionText;
    };
    for (const Case& c : { Case { 12, true, "12.1.5" }, Case { 11, false, "11.3.13" } }) {
        SCOPED_TRACE(c.preferred);
        FakeBridge a(FakeBridge::fixture("sunday"));
        FakeBridge b(FakeBridge::fixture("sunday"));
        a.setPing("Live 11.3.13");
        b.setPing("Live 12.1.5");
        auto m = model({ a.port(), b.port() }, c.preferred);
        // Read before polling, so the model is connected through the first port, a. When the poll
        // then moves to b, that connection no longer counts, which is why connected() is expected
        // to be the opposite of onB.
        ASSERT_TRUE(readSceneAndWait(*m));
        ASSERT_TRUE(m->connected());
        m->startPolling();
        ASSERT_TRUE(QTest::qWaitFor([&] { return m->liveVersionText() == c.versionText; }, kModelWaitMs));
        EXPECT_TRUE(m->detected());
        EXPECT_EQ(m->port(), c.onB ? b.port() : a.port());
        EXPECT_EQ(m->connected(), !c.onB);
    }
}

TEST_F(ZelkLiveModelTest, LoneBridgeOfTheOtherMajorIsChosen)
{
    FakeBridge b(FakeBridge::fixture("sunday"));
    // Nothing answers for the preferred 11, and the only bridge is second in the list, so the port
    // can reach its value only if the poll falls back to the other major.
    auto m = model({ closedPort(), b.port() }, 11);
    m->startPolling();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->port() == b.port(); }, kModelWaitMs));
    EXPECT_TRUE(m->detected());
    EXPECT_EQ(m->liveVersionText(), "12.1.5");
}

TEST_F(ZelkLiveModelTest, BridgeGoingAwayKeepsPortAndVersion)
{
    // Held by pointer so the test can shut the bridge down midway; its port is noted first for the
    // comparison afterwards.
    auto bridge = std::make_unique<FakeBridge>(FakeBridge::fixture("sunday"));
    const uint16_t port = bridge->port();
    auto m = model({ port });
    ASSERT_TRUE(readSceneAndWait(*m));
    m->startPolling();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->liveVersionText() == "12.1.5"; }, kModelWaitMs));
    EXPECT_TRUE(m->detected());
    EXPECT_TRUE(m->connected());
    bridge.reset();
    // Losing the bridge clears both detected() and connected(), while the port and version last
    // seen stay.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->detected(); }, kModelWaitMs));
    EXPECT_FALSE(m->connected());
    EXPECT_EQ(m->port(), port);
    EXPECT_EQ(m->liveVersionText(), "12.1.5");
}

TEST_F(ZelkLiveModelTest, StartPollingTwiceRunsOneLoop)
{
    FakeBridge a(FakeBridge::fixture("sunday"));
    FakeBridge b(FakeBridge::fixture("sunday"));
    ZelkLiveModel::Config config = quickConfig({ a.port(), b.port() });
    config.defaults = &defaults;
    // With an hour between rounds, each loop can ping only once during the test, so a second loop
    // would show as a second ping on a bridge.
    config.pollInterval = std::chrono::hours(1);
    auto m = ZelkLiveModel::create(config);
    m->startPolling();
    m->startPolling();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a.count("/zelk/ping") == 1 && b.count("/zelk/ping") == 1; }, kModelWaitMs));
    // Leaves time for a ping from a second loop to arrive before the counts are checked again.
    QTest::qWait(150);
    EXPECT_EQ(a.count("/zelk/ping"), 1);
    EXPECT_EQ(b.count("/zelk/ping"), 1);
}

TEST_F(ZelkLiveModelTest, SceneReadStatuses)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    auto m = model({ bridge.port() });
    int calls = 0;
    // The callback runs after the model has stored the scene, so scene() already equals the
    // argument. No poll has been started here, so detected() becomes true through the read alone.
    m->readScene([&](const LiveScene& scene) {
        ++calls;
        EXPECT_EQ(m->scene(), scene);
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, kModelWaitMs));
    EXPECT_EQ(m->status(), "Connected to Live 12.1.5: 4 tracks, 2 songs");
    EXPECT_TRUE(m->connected());
    EXPECT_TRUE(m->detected());
    EXPECT_EQ(calls, 1);

    // An empty version text drops the number from the status: "Connected to Live:" instead of
    // "Connected to Live 12.1.5:".
    bridge.setScene(QJsonObject { { "tempo", 120 }, { "tracks", QJsonArray() }, { "returns", QJsonArray() }, { "live", "" } });
    ASSERT_TRUE(readSceneAndWait(*m));
    EXPECT_EQ(m->status(), "Connected to Live: 0 tracks, 0 songs");

    // The length is given because the text holds zero bytes, at which QByteArray would otherwise
    // stop: 12 bytes of padded address, 4 of type tag and a lone brace make 17. The argument is
    // cut short and is not complete JSON.
    bridge.script("/zelk/scene", Script { .raw = QByteArray("/zelk/scene\0,s\0\0{", 17) });
    m->readScene([&](const LiveScene&) { ++calls; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, kModelWaitMs));
    // A failed read drops the scene kept from the read before and skips the callback, so calls
    // stays at 1. The bridge still counts as detected.
    EXPECT_FALSE(m->scene());
    EXPECT_FALSE(m->connected());
    EXPECT_TRUE(m->detected());
    EXPECT_EQ(m->status(), "Not connected. Enable TressomBridge in Ableton's Settings.");
    EXPECT_EQ(calls, 1);
}

TEST_F(ZelkLiveModelTest, ReadSceneReturnsAtOnceAndRunsOffTheMainThread)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // The bridge never answers, so the read can end only by its own timeout, which must come
    // within kModelWaitMs.
    bridge.script("/zelk/scene", Script { .silent = true });
    auto m = model({ bridge.port() });
    const auto start = std::chrono::steady_clock::now();
    m->readScene();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    EXPECT_TRUE(m->busy());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, kModelWaitMs));
}

TEST_F(ZelkLiveModelTest, SourceKeysAreAskedOnlyForSongsWithoutOne)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    auto m = model({ bridge.port() });
    ASSERT_TRUE(readSceneAndWait(*m));
    // Waits for both the key and the second request, since either may come first.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->origKeys().count("Holy Water") && bridge.count("/zelk/songsrc") == 2; }, kModelWaitMs));
    // The key as the library names it.
    EXPECT_EQ(m->origKeys().at("Holy Water"), LibraryScanner::keyFromPath("/Songs/Holy Water - D/Holy Water.als"));
    EXPECT_EQ(m->origKeys().at("Holy Water"), "Dmaj");
    EXPECT_EQ(m->origKeys().size(), 1u);
    // The two requests run side by side, in no fixed order.
    auto objects = [&] {
        std::vector<QJsonObject> out;
        for (const auto& r : bridge.requests("/zelk/songsrc"))
            out.push_back(r.object().value_or(QJsonObject()));
        return out;
    };
    const QJsonObject holyWater { { "group", "Holy Water - D" }, { "t", 0 }, { "e", 128 } };
    const QJsonObject senor { { "group", "" }, { "t", 128 }, { "e", 160 } };
    EXPECT_THAT(objects(), ::testing::UnorderedElementsAre(holyWater, senor));

    ASSERT_TRUE(readSceneAndWait(*m));
    // Holy Water has its key by now, so the second read asks only for the other song: 2 + 1 = 3
    // requests. The short wait after it would let an unwanted fourth show up.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/songsrc") == 3; }, kModelWaitMs));
    QTest::qWait(100);
    EXPECT_THAT(objects(), ::testing::UnorderedElementsAre(holyWater, senor, senor));
}

TEST_F(ZelkLiveModelTest, TitleAliases)
{
    struct Step {
        QString title;
        QString canonical;
    };
    struct Case {
        const char* name;
        QVariantMap before;
        std::vector<Step> steps;
        QMap<QString, QString> stored;
    };
    // The title is trimmed, its underscores become slashes and it is lower-cased, so "  Holy_Water
    // " is stored under "holy/water". The canonical text is kept as given unless it is itself a
    // stored key; then that key's target is used, one step only: with a to b and b to c stored, d
    // to a becomes d to b.
    const std::vector<Case> cases {
        { "trimmed, slashed, lower-cased", {}, { { "  Holy_Water ", "Holy/Water" } }, { { "holy/water", "Holy/Water" } } },
        { "a self-alias stores nothing", { { "x", "y" } }, { { " Holy Water", "holy water" } }, { { "x", "y" } } },
        { "a self-alias removes", { { "holy water", "holy water" }, { "x", "y" } }, { { "Holy Water", "holy water" } }, { { "x", "y" } } },
        { "one step through an alias", {}, { { "a", "b" }, { "c", "a" } }, { { "a", "b" }, { "c", "b" } } },
        { "no chain is followed", { { "a", "b" }, { "b", "c" } }, { { "d", "a" } }, { { "a", "b" }, { "b", "c" }, { "d", "b" } } },
        { "the canonical title is looked up unchanged", {}, { { "a", "b" }, { "c", "A" } }, { { "a", "b" }, { "c", "A" } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        UserDefaults store(dir.filePath("d.json"));
        // With nothing to start from, the key is left out of the store altogether, so these cases
        // also cover the first write.
        if (!c.before.isEmpty())
            store.setDictionary("liveTitleAliases", c.before);
        for (const Step& step : c.steps)
            ZelkLiveModel::setTitleAlias(store, step.title, step.canonical);
        EXPECT_EQ(ZelkLiveModel::titleAliases(store), c.stored);
    }

    // A store of the wrong shape reads empty and is replaced by texts.
    QTemporaryDir dir;
    UserDefaults store(dir.filePath("d.json"));
    // One value that is not text makes the whole dictionary read as empty, so the next alias
    // written replaces it and "a" is gone.
    store.setDictionary("liveTitleAliases", QVariantMap { { "a", 1 } });
    EXPECT_TRUE(ZelkLiveModel::titleAliases(store).isEmpty());
    ZelkLiveModel::setTitleAlias(store, "X", "Y");
    EXPECT_EQ(ZelkLiveModel::titleAliases(store), (QMap<QString, QString> { { "x", "Y" } }));
    store.setString("liveTitleAliases", "a");
    EXPECT_TRUE(ZelkLiveModel::titleAliases(store).isEmpty());

    auto m = model({ closedPort() });
    m->setTitleAlias("Song_A", "Song B");
    EXPECT_EQ(m->titleAliases(), (QMap<QString, QString> { { "song/a", "Song B" } }));
    EXPECT_EQ(defaults.dictionaryValue("liveTitleAliases")->value("song/a").toString(), "Song B");
}

TEST_F(ZelkLiveModelTest, AnswersSavePromptSetting)
{
    EXPECT_TRUE(model({ closedPort() })->answersSavePrompt());
    // Text is not read as a boolean: "no" counts as unset and the answer stays true. Only a stored
    // false turns it off.
    defaults.setString("live.answersSavePrompt", "no");
    EXPECT_TRUE(model({ closedPort() })->answersSavePrompt());
    defaults.setBool("live.answersSavePrompt", false);
    auto m = model({ closedPort() });
    EXPECT_FALSE(m->answersSavePrompt());
    ChangeCounter changes(*m);
    m->setAnswersSavePrompt(true);
    m->setAnswersSavePrompt(true);
    // The setter announces each call, even the second, which changes nothing.
    EXPECT_EQ(changes.count, 2);
    EXPECT_EQ(defaults.boolValue("live.answersSavePrompt"), true);
}

TEST_F(ZelkLiveModelTest, EveryAssignmentIsAnnounced)
{
    auto m = model({ closedPort() });
    ChangeCounter changes(*m);
    m->setUnmatched({ "Song" });
    m->setUnmatched({ "Song" });
    m->setSections({});
    // Three calls give three announcements, although the second repeats a value and the third
    // assigns an empty one.
    EXPECT_EQ(changes.count, 3);
    EXPECT_EQ(m->unmatched(), QSet<QString> { "Song" });
}

TEST_F(ZelkLiveModelTest, LastReleaseOffTheMainThreadDestroysOnIt)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // The delay keeps the scene request open while the test lets go of its own reference, so the
    // model is released with a read still under way.
    bridge.script("/zelk/scene", Script { .delay = std::chrono::milliseconds(100) });
    auto m = model({ bridge.port() });
    QThread* destroyedOn = nullptr;
    bool destroyed = false;
    // Declared after the variables the lambda writes to, so it is destroyed first and ends the
    // connection before they go, even if the wait fails and the test returns early.
    QObject context;
    QObject::connect(m.get(), &QObject::destroyed, &context, [&] {
        destroyedOn = QThread::currentThread();
        destroyed = true;
    });
    m->readScene();
    m.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return destroyed; }, kModelWaitMs));
    EXPECT_EQ(destroyedOn, QCoreApplication::instance()->thread());
}

TEST_F(ZelkLiveModelTest, DefaultsAreTheBridgeTimings)
{
    const ZelkLiveModel::Config config;
    EXPECT_EQ(config.pingTimeout, 1.2);
    EXPECT_EQ(config.sceneTimeout, 8.0);
    EXPECT_EQ(config.sourceTimeout, 2.0);
    EXPECT_EQ(config.dialogTimeout, 8.0);
    EXPECT_EQ(config.pollInterval, std::chrono::seconds(3));
    EXPECT_EQ(config.savePromptDeadline, std::chrono::seconds(8));
    EXPECT_EQ(config.savePromptRetry, std::chrono::milliseconds(250));
    EXPECT_EQ(config.afterSavePromptAnswer, std::chrono::seconds(3));
    EXPECT_EQ(config.ports, OSCClient::bridgePorts());
    EXPECT_EQ(config.bridgeResourceRoot, ":/");
    // Created without a config and never polled, so the port and the major are the starting
    // values.
    auto m = ZelkLiveModel::create();
    EXPECT_EQ(m->port(), 9800);
    EXPECT_EQ(m->preferredMajor(), 12);
}

// A plain TEST, since accent() is static and needs neither a model nor the fixture's store.
TEST(ZelkLiveModelAccentTest, ByLiveVersion)
{
    EXPECT_EQ(ZelkLiveModel::accent(LiveVersion::live12), (ZelkLiveModel::Accent { 1.0, 0.42, 0.10, 1.0 }));
    EXPECT_EQ(ZelkLiveModel::accent(LiveVersion::live11), (ZelkLiveModel::Accent { 0.36, 0.66, 0.92, 1.0 }));
}

} // namespace
