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

const QString opening = "Opening Gig.als in Live\u2026";
const QString asking = "Live is asking whether to save the set it is closing: answer it in Live.";
const QString answered = "Answered Live's save prompt with Don't Save. Loading Gig.als.";
const QString answeredInLive = "Live's save prompt was answered in Live. Loading Gig.als.";
const QString stillOpen = "Live's save prompt is still open after 2 min: answer it in Live, then press Refresh.";
const QString noAnswer = "Live did not answer: if it shows a dialog, answer it there; then press Refresh.";
const QString connected = "Connected to Live 12.1.5: 4 tracks, 2 songs";

QJsonObject promptDialog(const QString& message = "Save changes to \u201CSunday\u201D before closing?")
{
    return QJsonObject { { "open", 1 }, { "message", message }, { "buttons", 3 } };
}
const QJsonObject noDialog { { "open", 0 } };

QJsonArray repeated(const QJsonObject& entry, int times)
{
    QJsonArray out;
    for (int k = 0; k < times; ++k)
        out.append(entry);
    return out;
}

QJsonArray joined(std::initializer_list<QJsonArray> parts)
{
    QJsonArray out;
    for (const QJsonArray& part : parts)
        for (const QJsonValue& v : part)
            out.append(v);
    return out;
}

// The Sunday fixture whose Live, once nothing holds it, has loaded the built set: the same
// songs, now from "/Sets/Out/Gig.als" (and marked as another set when the scene has a mark).
QJsonObject loadingFixture(const QJsonArray& dialogs, std::optional<bool> pressed = std::nullopt, std::optional<QString> doc = std::nullopt)
{
    QJsonObject fixture = FakeBridge::fixture("sunday");
    fixture.insert("dialogs", dialogs);
    if (pressed)
        fixture.insert("pressed", *pressed);
    QJsonObject scene = fixture.value("scene").toObject();
    if (doc)
        scene.insert("doc", *doc);
    fixture.insert("scene", scene);
    QJsonObject loaded = scene;
    loaded.insert("path", "/Sets/Out/Gig.als");
    loaded.insert("name", "Gig");
    if (doc)
        loaded.insert("doc", *doc + "+1");
    fixture.insert("loaded", loaded);
    return fixture;
}

class SavePromptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ensureCoreApplication();
        bridge = std::make_unique<FakeBridge>(FakeBridge::fixture("sunday"));
    }

    std::shared_ptr<ZelkLiveModel> modelWithBridgeVersion(const QString& version, const std::function<void(ZelkLiveModel::Config&)>& adjust = {})
    {
        QJsonObject scene = FakeBridge::fixture("sunday").value("scene").toObject();
        const QJsonObject held = bridgeScene();
        for (auto it = held.begin(); it != held.end(); ++it)
            scene.insert(it.key(), it.value());
        scene.insert("version", version);
        bridge->setScene(scene);
        ZelkLiveModel::Config config = quickConfig({ bridge->port() });
        clock = std::make_shared<FakeClock>();
        config.clock = clock;
        config.defaults = &defaults;
        if (adjust)
            adjust(config);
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

    // The scene the bridge answers with before the opening (its fixture's, with a mark when given).
    QJsonObject bridgeScene() const { return m_bridgeScene; }
    void useFixture(const QJsonObject& fixture)
    {
        bridge = std::make_unique<FakeBridge>(fixture);
        m_bridgeScene = fixture.value("scene").toObject();
    }

    // Every status the model shows from now on, each change once.
    struct Statuses {
        explicit Statuses(ZelkLiveModel& model) : last(model.status())
        {
            QObject::connect(&model, &ZelkLiveModel::changed, &context, [this, &model] {
                if (model.status() != last)
                    seen << (last = model.status());
            });
        }
        QString last;
        QStringList seen;
        QObject context;
    };

    bool settled(const ZelkLiveModel& m, int ms = kOpeningWaitMs)
    {
        return QTest::qWaitFor([&] { return !m.opening().underWay() && !m.busy(); }, ms);
    }

    QTemporaryDir tmp;
    UserDefaults defaults { tmp.filePath("defaults.json") };
    std::unique_ptr<FakeBridge> bridge;
    std::shared_ptr<FakeClock> clock;
    QJsonObject m_bridgeScene;
};

TEST_F(SavePromptTest, OffNeverPressesButStillTells)
{
    useFixture(loadingFixture(joined({ repeated(promptDialog(), 3), repeated(noDialog, 1) })));
    auto m = modelWithBridgeVersion("9");
    m->setAnswersSavePrompt(false);
    Statuses statuses(*m);
    m->answerSavePrompt("/Sets/Out/Gig.als");
    ASSERT_TRUE(settled(*m));
    EXPECT_EQ(statuses.seen, (QStringList { opening, asking, answeredInLive, connected }));
    EXPECT_TRUE(bridge->presses().empty());
    EXPECT_EQ(m->opening().phase, ZelkLiveModel::Opening::Phase::loaded);
}

TEST_F(SavePromptTest, OldBridgeAsksForAnUpdate)
{
    for (const QString& version : { QString("7"), QString("") }) {
        auto m = modelWithBridgeVersion(version);
        m->answerSavePrompt("/Sets/Gig.als");
        EXPECT_EQ(m->status(), "Update the bridge and Tressom will answer Live's save prompt for you.");
        // It cannot read Live's dialogs: Live keeps the old set, and that ends the opening.
        ASSERT_TRUE(settled(*m));
        EXPECT_EQ(m->status(), "Live did not open Gig.als: it still has \u201CSunday.als\u201D open.");
    }
    EXPECT_EQ(bridge->count("/zelk/dialog"), 0);
}

TEST_F(SavePromptTest, AnswersWithDontSaveAndReadsTheScene)
{
    useFixture(loadingFixture(joined({ repeated(noDialog, 2), repeated(promptDialog(), 2), repeated(noDialog, 1) }), true));
    auto m = modelWithBridgeVersion("10");
    m->answerSavePrompt("/Sets/Out/Gig.als");
    // The second scene read asked for and its answer taken (a slow build may see the one first).
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge->count("/zelk/scene") == 2 && !m->busy() && m->status() == connected; }, kOpeningWaitMs))
        << m->status().toStdString();
    EXPECT_EQ(m->status(), connected);
    EXPECT_EQ(m->scene()->path, "/Sets/Out/Gig.als");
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
    struct Case {
        const char* name;
        // The replies to reads and to the press, in turn; the press is the second.
        QJsonArray dialogs;
        bool pressed;
        QStringList statuses;
        int sceneReads;
    };
    const std::vector<Case> cases {
        { "pressed and gone", joined({ repeated(promptDialog(), 2), repeated(noDialog, 1) }), true, { opening, answered, connected }, 1 },
        { "not pressed, gone after three reads", joined({ repeated(promptDialog(), 4), repeated(noDialog, 1) }), false,
            { opening, asking, answeredInLive, connected }, 1 },
        { "pressed, still there after two seconds, then gone", joined({ repeated(promptDialog(), 2 + 8 + 3), repeated(noDialog, 1) }),
            true, { opening, asking, answeredInLive, connected }, 1 },
        { "an unreadable reply is no answer",
            joined({ repeated(promptDialog(), 2), repeated(QJsonObject { { "message", "?" } }, 1), repeated(noDialog, 1) }), true,
            { opening, answered, connected }, 1 },
        { "never gone", repeated(promptDialog(), 1), true, { opening, asking, stillOpen }, 0 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFixture(loadingFixture(c.dialogs, c.pressed));
        auto m = modelWithBridgeVersion("10");
        Statuses statuses(*m);
        m->answerSavePrompt("/Sets/Out/Gig.als");
        ASSERT_TRUE(settled(*m, 20000));
        QTest::qWait(50);
        EXPECT_EQ(statuses.seen, c.statuses);
        EXPECT_EQ(bridge->count("/zelk/scene") - 1, c.sceneReads);
        EXPECT_EQ(bridge->presses(), (std::vector<int64_t> { 0 }));
    }
}

TEST_F(SavePromptTest, AnswerStatusNamesTheSet)
{
    useFixture(loadingFixture(QJsonArray { promptDialog(), QJsonObject { { "open", 1 } }, noDialog }, true));
    auto m = modelWithBridgeVersion("8", [](ZelkLiveModel::Config& config) {
        config.sceneTimeout = 0.2;
        config.openingLoadLimit = std::chrono::seconds(1);
    });
    bridge->script("/zelk/scene", FakeBridge::Script { .silent = true });
    Statuses statuses(*m);
    m->answerSavePrompt("/Sets/Out/Gig.als");
    ASSERT_TRUE(settled(*m));
    // Live never answers after the prompt: that is said too.
    EXPECT_EQ(statuses.seen, (QStringList { opening, answered, noAnswer }));
}

// What the musician reads when Live's dialog is not the English save prompt, or nothing answers:
// every wait ends in its own line, and nothing is pressed.
TEST_F(SavePromptTest, EveryWaitEndsInALineTheMusicianSees)
{
    const QString german = "\u00C4nderungen an \u201ESunday\u201C vor dem Schlie\u00DFen speichern?";
    struct Case {
        const char* name;
        QJsonArray dialogs;
        bool silent;
        QStringList statuses;
    };
    const std::vector<Case> cases {
        { "a German save prompt, answered after a minute", joined({ repeated(promptDialog(german), 1 + 120), repeated(noDialog, 1) }),
            false,
            { opening, "Live shows a dialog (\u201C" + german + "\u201D): answer it in Live.", opening, "Loading Gig.als in Live\u2026",
                connected } },
        { "a German save prompt left open",
            repeated(promptDialog(german), 1),
            false,
            { opening, "Live shows a dialog (\u201C" + german + "\u201D): answer it in Live.",
                "Live still shows a dialog (\u201C" + german + "\u201D) after 2 min: answer it in Live, then press Refresh." } },
        { "another English dialog", repeated(promptDialog("Do you want to save changes?"), 1), false,
            { opening, "Live shows a dialog (\u201CDo you want to save changes?\u201D): answer it in Live.",
                "Live still shows a dialog (\u201CDo you want to save changes?\u201D) after 2 min: answer it in Live, then press Refresh." } },
        { "a silent bridge", {}, true, { opening, noAnswer } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        useFixture(loadingFixture(c.dialogs, true));
        auto m = modelWithBridgeVersion("10", [](ZelkLiveModel::Config& config) {
            config.dialogTimeout = 0.2;
            config.savePromptDeadline = std::chrono::seconds(1);
        });
        if (c.silent)
            bridge->script("/zelk/dialog", FakeBridge::Script { .silent = true });
        Statuses statuses(*m);
        m->answerSavePrompt("/Sets/Out/Gig.als");
        ASSERT_TRUE(settled(*m, 20000));
        QTest::qWait(50);
        EXPECT_EQ(statuses.seen, c.statuses);
        EXPECT_TRUE(bridge->presses().empty());
    }
}

// While Live opens the set, nothing of the set being closed replaces the opening's line, and a
// scene read asked for meanwhile gets the new set.
TEST_F(SavePromptTest, ThePromptOpenThirtySecondsOwnsTheStatusThenTheNewSetIsRead)
{
    // Reads every half second: 60 show the prompt, then it is gone and Live has loaded Gig.
    useFixture(loadingFixture(joined({ repeated(promptDialog(), 2 + 60), repeated(noDialog, 1) }), false, QString("a1.1")));
    auto m = modelWithBridgeVersion("11");
    ASSERT_EQ(m->scene()->doc, "a1.1");
    Statuses statuses(*m);
    std::vector<ZelkLiveModel::Opening::Phase> phases;
    QObject context;
    QObject::connect(m.get(), &ZelkLiveModel::changed, &context, [&] {
        if (phases.empty() || phases.back() != m->opening().phase)
            phases.push_back(m->opening().phase);
    });
    m->answerSavePrompt("/Sets/Out/Gig.als");
    std::optional<LiveScene> adopted;
    m->readScene([&](const LiveScene& scene) { adopted = scene; });
    m->readScene();
    ASSERT_TRUE(settled(*m, 20000));
    using Phase = ZelkLiveModel::Opening::Phase;
    EXPECT_EQ(statuses.seen, (QStringList { opening, asking, answeredInLive, connected }));
    EXPECT_EQ(phases, (std::vector<Phase> { Phase::waiting, Phase::prompt, Phase::loading, Phase::loaded }));
    EXPECT_GE(clock->elapsed(), 30s);
    ASSERT_TRUE(adopted);
    EXPECT_EQ(adopted->doc, "a1.1+1");
    EXPECT_EQ(m->scene()->path, "/Sets/Out/Gig.als");
    // The held reads were answered by the opening's own read of the new set.
    EXPECT_EQ(bridge->count("/zelk/scene"), 2);
}

// With a bridge that marks each set, a set that loads with no prompt is seen from the light
// dialog reads, the same file opened again included.
TEST_F(SavePromptTest, ASetOpenedAgainIsKnownByItsMark)
{
    QJsonObject fixture = loadingFixture(repeated(noDialog, 1), true, QString("a1.1"));
    QJsonObject loaded = fixture.value("loaded").toObject();
    loaded.insert("path", "/Sets/Sunday.als");
    fixture.insert("loaded", loaded);
    fixture.insert("loadsAfter", 3);
    useFixture(fixture);
    auto m = modelWithBridgeVersion("11");
    Statuses statuses(*m);
    m->answerSavePrompt("/Sets/Sunday.als");
    ASSERT_TRUE(settled(*m));
    EXPECT_EQ(statuses.seen, (QStringList { "Opening Sunday.als in Live\u2026", connected }));
    EXPECT_EQ(m->scene()->doc, "a1.1+1");
    EXPECT_EQ(bridge->count("/zelk/dialog"), 3);
    EXPECT_EQ(clock->sleeps(), (std::vector<ZelkLiveModel::Duration> { 250ms, 250ms }));
}

// A set read before from a bridge without marks, and the new set marked: the light dialog read has
// no mark to compare with, so the new set is found by reading the scene.
TEST_F(SavePromptTest, WithoutAMarkBeforeTheNewSetIsFoundByTheScene)
{
    QJsonObject fixture = loadingFixture(repeated(noDialog, 1), true);
    QJsonObject loaded = fixture.value("loaded").toObject();
    loaded.insert("doc", "b1");
    fixture.insert("loaded", loaded);
    fixture.insert("loadsAfter", 1);
    useFixture(fixture);
    auto m = modelWithBridgeVersion("11");
    ASSERT_FALSE(m->scene()->doc);
    Statuses statuses(*m);
    m->answerSavePrompt("/Sets/Out/Gig.als");
    ASSERT_TRUE(settled(*m, 20000));
    EXPECT_EQ(statuses.seen.value(0), "Opening Gig.als in Live\u2026");
    EXPECT_EQ(statuses.seen.last(), connected);
    EXPECT_EQ(m->opening().phase, ZelkLiveModel::Opening::Phase::loaded);
    EXPECT_EQ(m->scene()->path, "/Sets/Out/Gig.als");
    EXPECT_EQ(m->scene()->doc, "b1");
}

} // namespace
