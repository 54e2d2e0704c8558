// Choosing the Live application that opens a built set, and answering Live's save prompt with a
// virtual clock.
#include "live/FakeBridge.h"
#include "support/CardPrinters.h"
#include "live/LiveTestSupport.h"
#include "live/ZelkLiveModel.h"

#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

using tressom::UserDefaults;
using namespace std::chrono_literals;

constexpr int kOpeningWaitMs = 2000;

void makeBundle(const QString& path)
{
    QDir().mkpath(path);
}

struct OpenCase {
    const char* name;
    QStringList first;
    QStringList second;
    bool forLive12;
    QStringList openers;
    // "first/<name>", "second/<name>", an opener, or "default".
    QString expected;
};

TEST(OpeningLiveTest, ChoosesTheApplication)
{
    ensureCoreApplication();
    const std::vector<OpenCase> cases {
        { "Suite first", { "Ableton Live 12 Standard.app", "Ableton Live 12 Suite.app" }, { "Ableton Live 12 Intro.app" }, true, {},
            "first/Ableton Live 12 Suite.app" },
        { "two Standards give the first name", { "Ableton Live 12 Standard b.app", "Ableton Live 12 Standard a.app" }, {}, true, {},
            "first/Ableton Live 12 Standard a.app" },
        { "a zip and a bundle in a sub-folder are ignored", { "Ableton Live 12 Suite.zip", "Old/Ableton Live 12 Suite.app" },
            { "Ableton Live 12 Lite.app" }, true, {}, "second/Ableton Live 12 Lite.app" },
        { "equal names: the first folder's", { "Ableton Live 12 Suite.app" }, { "Ableton Live 12 Suite.app" }, true, {},
            "first/Ableton Live 12 Suite.app" },
        { "Live 11 set, only Live 12 installed, a Live 11 opener", { "Ableton Live 12 Suite.app" }, {}, false,
            { "/Other/Preview.app", "/Other/Ableton Live 11 Lite.app", "/Other/Ableton Live 11 Suite.app" }, "/Other/Ableton Live 11 Lite.app" },
        { "Live 11 set, nothing for it", { "Ableton Live 12 Suite.app" }, {}, false, { "/Other/Ableton Live 12 Suite.app" }, "default" },
        { "a Live 12 set never takes Live 11", { "Ableton Live 11 Suite.app" }, {}, true, {}, "default" },
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tmp;
        const QString first = tmp.filePath("first");
        const QString second = tmp.filePath("second");
        QDir().mkpath(first);
        QDir().mkpath(second);
        for (const QString& name : c.first) {
            if (name.endsWith(".zip")) {
                QFile zip(first + "/" + name);
                ASSERT_TRUE(zip.open(QIODevice::WriteOnly));
            } else {
                makeBundle(first + "/" + name);
            }
        }
        for (const QString& name : c.second)
            makeBundle(second + "/" + name);

        ZelkLiveModel::Config config = quickConfig({ closedPort() });
        auto workspace = std::make_shared<RecordingWorkspace>();
        workspace->openers = c.openers;
        config.workspace = workspace;
        config.applicationFolders = { first, tmp.filePath("missing"), second };
        UserDefaults defaults(tmp.filePath("d.json"));
        config.defaults = &defaults;
        auto m = ZelkLiveModel::create(config);
        m->openInLive("/Sets/Gig.als", c.forLive12);

        QString expected = c.expected;
        if (expected.startsWith("first/") || expected.startsWith("second/"))
            expected = tmp.filePath(expected);
        ASSERT_EQ(workspace->opened.size(), 1);
        EXPECT_EQ(workspace->opened.front(), "/Sets/Gig.als|" + expected);
    }
}

TEST(OpeningLiveTest, AppOrderAndListing)
{
    EXPECT_EQ(ZelkLiveModel::editionRank("/Applications/Ableton Live 12 Suite.app"), 0);
    EXPECT_EQ(ZelkLiveModel::editionRank("/Applications/Ableton Live 12 Standard.app"), 1);
    EXPECT_EQ(ZelkLiveModel::editionRank("/Applications/Ableton Live 12 suite.app"), 2);
    EXPECT_FALSE(ZelkLiveModel::liveAppOrder("/a/X Suite.app", "/b/X Suite.app"));
    EXPECT_TRUE(ZelkLiveModel::liveAppOrder("/z/Ableton Live 12 Standard.app", "/a/Ableton Live 12 Beta.app"));
    EXPECT_TRUE(ZelkLiveModel::liveApps("/no/such/folder", "Ableton Live 12").isEmpty());
}

class SavePromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        bridge = std::make_unique<FakeBridge>(FakeBridge::fixture("sunday"));
    }

    std::shared_ptr<ZelkLiveModel> modelWithBridgeVersion(const QString& version)
    {
        QJsonObject scene = FakeBridge::fixture("sunday").value("scene").toObject();
        scene.insert("version", version);
        bridge->setScene(scene);
        ZelkLiveModel::Config config = quickConfig({ bridge->port() });
        clock = std::make_shared<FakeClock>();
        config.clock = clock;
        config.defaults = &defaults;
        auto m = ZelkLiveModel::create(config);
        const int sourcesBefore = bridge->count("/zelk/songsrc");
        m->readScene();
        // The source keys come back on their own; both songs have asked for theirs (one has
        // none) before the test goes on, so no late request lands in what a test counts.
        EXPECT_TRUE(QTest::qWaitFor([&] {
            return !m->busy() && m->origKeys().count("Holy Water") && bridge->count("/zelk/songsrc") == sourcesBefore + 2;
        }, kOpeningWaitMs));
        return m;
    }

    QTemporaryDir tmp;
    UserDefaults defaults { tmp.filePath("defaults.json") };
    std::unique_ptr<FakeBridge> bridge;
    std::shared_ptr<FakeClock> clock;
};

TEST_F(SavePromptTest, OffDoesNothing)
{
    auto m = modelWithBridgeVersion("9");
    m->setAnswersSavePrompt(false);
    const size_t before = bridge->requests().size();
    ChangeCounter changes(*m);
    m->answerSavePrompt("/Sets/Gig.als");
    QTest::qWait(100);
    EXPECT_EQ(changes.count, 0);
    EXPECT_EQ(bridge->count("/zelk/dialog"), 0);
    EXPECT_EQ(bridge->requests().size(), before);
}

TEST_F(SavePromptTest, OldBridgeAsksForAnUpdate)
{
    for (const QString& version : { QString("7"), QString("") }) {
        auto m = modelWithBridgeVersion(version);
        m->answerSavePrompt("/Sets/Gig.als");
        EXPECT_EQ(m->status(), "Update the bridge and Tressom will answer Live's save prompt for you.");
    }
    EXPECT_EQ(bridge->count("/zelk/dialog"), 0);
}

TEST_F(SavePromptTest, AnswersWithDontSaveAndReadsTheScene)
{
    QJsonObject fixture = FakeBridge::fixture("sunday");
    QJsonArray dialogs = fixture.value("dialogs").toArray();
    dialogs.append(dialogs.last()); // the press's reply: Live closes the prompt on its next tick
    dialogs.append(QJsonObject { { "open", 0 } });
    fixture.insert("dialogs", dialogs);
    fixture.insert("pressed", true);
    bridge = std::make_unique<FakeBridge>(fixture);
    auto m = modelWithBridgeVersion("10");
    m->answerSavePrompt("/Sets/Out/Gig.als");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->count("/zelk/scene") == 2 && !m->busy(); }, kOpeningWaitMs));
    EXPECT_EQ(m->status(), "Connected to Live 12.1.5: 4 tracks, 2 songs");
    EXPECT_EQ(bridge->presses(), (std::vector<int64_t> { 0 }));
    EXPECT_EQ(bridge->count("/zelk/dialog"), 5);
    EXPECT_EQ(clock->sleeps(), (std::vector<ZelkLiveModel::Duration> { 250ms, 250ms, 250ms, 3s }));
    // The scene is read again only after the button was pressed. A song without a source asks
    // for it again after each scene read, so the last request need not be the scene's.
    const auto requests = bridge->requests();
    std::optional<size_t> lastDialog;
    std::vector<size_t> scenes;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (requests[i].address == "/zelk/dialog")
            lastDialog = i;
        else if (requests[i].address == "/zelk/scene")
            scenes.push_back(i);
    }
    ASSERT_TRUE(lastDialog.has_value());
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_LT(*lastDialog, scenes[1]);
}

TEST_F(SavePromptTest, AnsweredOnlyWhenAFreshReadShowsThePromptGone)
{
    const QJsonObject prompt { { "open", 1 }, { "message", "Save changes to “Sunday” before closing?" }, { "buttons", 3 } };
    const QJsonObject gone { { "open", 0 } };
    const QString answered = "Answered Live's save prompt with Don't Save. Loading Gig.als.";
    const QString waiting = "Live is asking whether to save the set it is closing: answer it in Live.";
    const QString inLive = "Live's save prompt was answered in Live. Loading Gig.als.";
    const QString stillOpen = "Live's save prompt is still open: answer it in Live, then press Refresh.";
    const QString connected = "Connected to Live 12.1.5: 4 tracks, 2 songs";
    auto repeat = [](const QJsonObject& entry, int times) {
        QJsonArray out;
        for (int k = 0; k < times; ++k)
            out.append(entry);
        return out;
    };
    auto join = [](std::initializer_list<QJsonArray> parts) {
        QJsonArray out;
        for (const QJsonArray& part : parts)
            for (const QJsonValue& v : part)
                out.append(v);
        return out;
    };
    struct Case {
        const char* name;
        // The replies to reads and to the press, in turn; the press is the second.
        QJsonArray dialogs;
        bool pressed;
        QStringList statuses;
        int sceneReads;
    };
    const std::vector<Case> cases {
        { "pressed and gone", join({ repeat(prompt, 2), repeat(gone, 1) }), true, { answered, connected }, 1 },
        { "not pressed, gone after three reads", join({ repeat(prompt, 4), repeat(gone, 1) }), false,
            { waiting, inLive, connected }, 1 },
        { "pressed, still there after two seconds, then gone", join({ repeat(prompt, 2 + 8 + 3), repeat(gone, 1) }), true,
            { waiting, inLive, connected }, 1 },
        { "an unreadable reply is no answer", join({ repeat(prompt, 2), repeat(QJsonObject { { "message", "?" } }, 1),
                                                  repeat(gone, 1) }),
            true, { answered, connected }, 1 },
        { "never gone", repeat(prompt, 1), true, { waiting, stillOpen }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QJsonObject fixture = FakeBridge::fixture("sunday");
        fixture.insert("dialogs", c.dialogs);
        fixture.insert("pressed", c.pressed);
        bridge = std::make_unique<FakeBridge>(fixture);
        auto m = modelWithBridgeVersion("10");
        QStringList statuses;
        QObject context;
        QObject::connect(m.get(), &ZelkLiveModel::changed, &context, [&] {
            if (statuses.isEmpty() || statuses.back() != m->status())
                statuses << m->status();
        });
        m->answerSavePrompt("/Sets/Out/Gig.als");
        ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.size() >= c.statuses.size() && !m->busy(); }, 20000));
        QTest::qWait(50);
        EXPECT_EQ(statuses, c.statuses);
        EXPECT_EQ(bridge->count("/zelk/scene") - 1, c.sceneReads);
        EXPECT_EQ(bridge->presses(), (std::vector<int64_t> { 0 }));
    }
}

TEST_F(SavePromptTest, AnswerStatusNamesTheSet)
{
    QJsonObject fixture = FakeBridge::fixture("sunday");
    fixture.insert("dialogs", QJsonArray { fixture.value("dialogs").toArray().last(), QJsonObject { { "open", 1 } },
                                  QJsonObject { { "open", 0 } } });
    fixture.insert("pressed", true);
    bridge = std::make_unique<FakeBridge>(fixture);
    auto m = modelWithBridgeVersion("8");
    bridge->script("/zelk/scene", FakeBridge::Script { .silent = true });
    QStringList statuses;
    QObject context;
    QObject::connect(m.get(), &ZelkLiveModel::changed, &context, [&] {
        if (statuses.isEmpty() || statuses.back() != m->status())
            statuses << m->status();
    });
    m->answerSavePrompt("/Sets/Out/Gig.als");
    ASSERT_TRUE(QTest::qWaitFor([&] { return statuses.contains("Answered Live's save prompt with Don't Save. Loading Gig.als."); }, kOpeningWaitMs));
}

TEST_F(SavePromptTest, AnotherDialogIsNeverPressed)
{
    QJsonObject fixture = FakeBridge::fixture("sunday");
    fixture.insert("dialogs", QJsonArray { QJsonObject { { "open", 1 }, { "message", "Do you want to save changes?" }, { "buttons", 2 } } });
    bridge = std::make_unique<FakeBridge>(fixture);
    auto m = modelWithBridgeVersion("9");
    const QString status = m->status();
    m->answerSavePrompt("/Sets/Gig.als");
    ASSERT_TRUE(QTest::qWaitFor([&] { return clock->elapsed() >= 8s; }, kOpeningWaitMs));
    QTest::qWait(100);
    EXPECT_EQ(bridge->count("/zelk/dialog"), 32);
    EXPECT_TRUE(bridge->presses().empty());
    EXPECT_EQ(clock->elapsed(), std::chrono::duration_cast<ZelkLiveModel::Duration>(8s));
    EXPECT_EQ(m->status(), status);
    EXPECT_EQ(bridge->count("/zelk/scene"), 1);
}

} // namespace
