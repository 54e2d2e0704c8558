// A song's section lane in the open set against the fake bridge: the cache and its keys, flag
// renames in start order with their statuses, and the guide-callout replies.
#include "live/FakeBridge.h"
#include "live/LiveTestSupport.h"
#include "live/ZelkLiveModel.h"
#include "live/LiveScene.h"

#include "foundation/UserDefaults.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Script = FakeBridge::Script;
using Lane = ZelkLiveModel::Lane;

// Upper bound only: qWaitFor returns as soon as its condition holds, so a passing test rarely
// spends it. It sits well above the 0.8 timeouts of quickConfig, which leaves a request that times
// out enough room to report its failure within the wait.
constexpr int kSectionWaitMs = 3000;

QJsonObject section(const QString& name, double s, double e)
{
    return QJsonObject { { "n", name }, { "s", s }, { "e", e }, { "loc", "" } };
}

// Two songs: "Song" at 32 and "Song" at 32.25 (a second region of the same name).
QJsonObject fixture()
{
    // The three sections touch end to end, and their index in this array is the position the
    // rename tests pass: 0 is Intro at 32, 1 is Verse at 48, 2 is Chorus at 64.
    const QJsonArray lane1 { section("Intro", 32, 48), section("Verse", 48, 64), section("Chorus", 64, 96) };
    // The quarter matters: both songs share a name, so a cache key that dropped the fraction would
    // make the two lanes overwrite each other.
    const QJsonArray lane2 { section("Tag", 32.25, 40) };
    return QJsonObject { { "lanes", QJsonArray { QJsonObject { { "t", 32 }, { "e", 96 }, { "sections", lane1 } },
                                        QJsonObject { { "t", 32.25 }, { "e", 40 }, { "sections", lane2 } } } } };
}

// Name and locator text are the same for each song made here, so only the two numbers tell the
// songs apart.
LiveSongInfo song(double t, double e)
{
    LiveSongInfo s;
    s.n = "Song";
    s.loc = "Song {Key: D}";
    s.t = t;
    s.e = e;
    return s;
}

// Keeps the lane's order, so one comparison checks both which names are there and how they are
// ordered.
QStringList names(const Lane& lane)
{
    QStringList out;
    for (const LiveSectionInfo& s : lane)
        out << s.n;
    return out;
}

// Each test gets its own bridge, request log and defaults file, so counts start at zero and
// scripts set in one test cannot reach another. The model is not a member: a test creates it
// through model() when it needs one.
class LiveSectionsTest : public ::testing::Test {
protected:
    void SetUp() override { ensureCoreApplication(); }

    // The bridge's port is the only one configured, so the model can find no other Live. The
    // config takes the address of the fixture's defaults, so they must stay alive as long as the
    // model uses them.
    std::shared_ptr<ZelkLiveModel> model()
    {
        ZelkLiveModel::Config config = quickConfig({ bridge.port() });
        config.defaults = &defaults;
        return ZelkLiveModel::create(config);
    }

    // Reads the song's lane into the cache and waits for it.
    static void read(ZelkLiveModel& m, const LiveSongInfo& s)
    {
        // The callback writes to this local by reference, so the wait has to come before the
        // return. On a timeout the assertion leaves only this helper; the calling test runs on and
        // fails at its own checks.
        bool done = false;
        m.readSections(s, [&](const Lane&) { done = true; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, kSectionWaitMs));
    }

    // Declaration order counts: defaults builds its path from tmp, and since members are destroyed
    // in reverse, the directory is removed after the defaults object is gone.
    QTemporaryDir tmp;
    tressom::UserDefaults defaults { tmp.filePath("defaults.json") };
    FakeBridge bridge { fixture() };
};

TEST_F(LiveSectionsTest, ReadingCachesUnderTheSongsIdentity)
{
    auto m = model();
    Lane handed;
    m->readSections(song(32, 96), [&](const Lane& lane) { handed = lane; });
    m->readSections(song(32.25, 40));
    // The second read passes no callback, so the size of the cache is the sign that both replies
    // have arrived.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->sections().size() == 2; }, kSectionWaitMs));
    EXPECT_EQ(names(m->sections().at("Song@32.0")), (QStringList { "Intro", "Verse", "Chorus" }));
    EXPECT_EQ(names(m->sections().at("Song@32.25")), QStringList { "Tag" });
    EXPECT_EQ(handed, m->sections().at("Song@32.0"));

    // An empty region asks nothing and answers nothing.
    bool called = false;
    // Start and end are both 50. The request count of 2 below comes from the two reads above,
    // which shows that this call sent nothing.
    m->readSections(song(50, 50), [&](const Lane&) { called = true; });
    // Something that must not happen gives no condition to wait for, so the test spends a fixed
    // time in which a stray reply could still arrive.
    QTest::qWait(100);
    EXPECT_FALSE(called);
    EXPECT_EQ(bridge.count("/zelk/sections"), 2);

    // A failed read changes nothing.
    bridge.script("/zelk/sections", Script { .silent = true });
    m->readSections(song(32, 96), [&](const Lane&) { called = true; });
    QTest::qWait(500);
    EXPECT_FALSE(called);
    EXPECT_EQ(names(m->sections().at("Song@32.0")), (QStringList { "Intro", "Verse", "Chorus" }));
}

// Covers the whole rename path: refusal without a cached lane, the immediate cache change, the
// order of the requests, the wording of the status, and the shortcut when no name differs.
TEST_F(LiveSectionsTest, RenamesGoOutInStartOrderWithTheirStatus)
{
    auto m = model();
    // Two levels with two meanings: the outer optional says whether the callback ran, the inner
    // one whether it was given a lane. Assigning an empty lane still fills the outer one.
    std::optional<std::optional<Lane>> got;
    // No lane has been read yet, so there is no section to match position 0 with. The callback
    // gets an empty optional before the call returns, which is why no wait stands ahead of the
    // assertion.
    m->renameSections(song(32, 96), { { 0, "Intro +SKIP" } }, [&](const std::optional<Lane>& lane) { got = lane; });
    ASSERT_TRUE(got);
    EXPECT_FALSE(*got);
    EXPECT_EQ(bridge.count("/zelk/setsection"), 0);

    read(*m, song(32, 96));
    struct Case {
        std::map<int64_t, QString> names;
        QString status;
        std::vector<double> starts;
    };
    // The first case names positions 2, 0 and 7. The lane has three sections, so 7 is dropped and
    // not counted: two requests go out, at 32 and then 64. The second case works on the lane the
    // first one left and checks the singular "flag".
    const std::vector<Case> cases {
        { { { 2, "Chorus +LOOP" }, { 0, "Intro +SKIP" }, { 7, "Far" } }, "2 section flags set in Live.", { 32, 64 } },
        { { { 1, "Verse >>> Chorus" } }, "1 section flag set in Live.", { 48 } },
    };
    for (const Case& c : cases) {
        // The bridge's log keeps growing over the cases, so this count marks where the current
        // case's requests begin.
        const int before = bridge.count("/zelk/setsection");
        got.reset();
        // No event loop runs between this call and the checks on the cache, so the new names they
        // see were stored before any reply could be handled.
        m->renameSections(song(32, 96), c.names, [&](const std::optional<Lane>& lane) { got = lane; });
        // The cache changes at once.
        for (const auto& [position, name] : c.names)
            if (position < 3)
                EXPECT_EQ(m->sections().at("Song@32.0").at(size_t(position)).n, name);
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kSectionWaitMs));
        EXPECT_EQ(m->status(), c.status);
        ASSERT_TRUE(*got);
        EXPECT_EQ(**got, m->sections().at("Song@32.0"));
        const auto requests = bridge.requests("/zelk/setsection");
        std::vector<double> starts;
        // Starts at the earlier count and collects each request's start in the order of arrival,
        // so the comparison fails on a wrong order as well as on a missing or extra request.
        for (size_t k = size_t(before); k < requests.size(); ++k)
            starts.push_back(requests[k].object()->value("s").toDouble());
        EXPECT_EQ(starts, c.starts);
    }

    // Repeating the current name sends nothing and keeps the status.
    got.reset();
    const int before = bridge.count("/zelk/setsection");
    // Position 0 already has this name from the first case. With nothing to send, the callback
    // runs before the call returns and hands over the cached lane, which holds the renames of both
    // cases.
    m->renameSections(song(32, 96), { { 0, "Intro +SKIP" } }, [&](const std::optional<Lane>& lane) { got = lane; });
    ASSERT_TRUE(got && *got);
    EXPECT_EQ(names(**got), (QStringList { "Intro +SKIP", "Verse >>> Chorus", "Chorus +LOOP" }));
    EXPECT_EQ(bridge.count("/zelk/setsection"), before);
    EXPECT_EQ(m->status(), "1 section flag set in Live.");
}

// A lane Live does not give is said, for the status line and the section editor, until a read
// of it succeeds.
TEST_F(LiveSectionsTest, AFailedReadSaysWhy)
{
    auto m = model();
    const LiveSongInfo s = song(32, 96);
    struct Case {
        const char* name;
        Script script;
        QString reason;
    };
    // Silence has a fixed wording, while a reply that is not a lane becomes the reason word for
    // word. That includes valid JSON without sections, such as the object in the last case.
    const std::vector<Case> cases {
        { "no answer", Script { .silent = true }, "Live did not answer" },
        { "a refusal", Script { .text = QString("ERR set changed while reading") }, "ERR set changed while reading" },
        { "no lane", Script { .text = QString("{\"n\": 1}") }, "{\"n\": 1}" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.script("/zelk/sections", c.script);
        std::optional<QString> failed;
        bool done = false;
        // Success and failure have separate callbacks. The test waits for the failure and then
        // checks that the success one stayed silent.
        m->readSections(s, [&](const Lane&) { done = true; }, [&](const QString& why) { failed = why; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return failed.has_value(); }, kSectionWaitMs));
        EXPECT_EQ(*failed, c.reason);
        EXPECT_FALSE(done);
        EXPECT_EQ(m->status(), "Couldn't read the sections from Live: " + c.reason);
        // Failures are kept under the song's identity, the same key the section cache uses.
        EXPECT_EQ(m->laneFailures().at(s.identity()), c.reason);
    }
    // A default script makes the bridge answer normally again. The successful read then has to
    // remove the entry the failed ones left.
    bridge.script("/zelk/sections", Script {});
    read(*m, s);
    EXPECT_TRUE(m->laneFailures().empty());
}

// The decision is made in the model, from the scene's locnames flag, before anything is sent.
TEST_F(LiveSectionsTest, ALiveThatCannotRenameLocatorsGetsNothingSent)
{
    auto m = model();
    LiveScene scene;
    scene.live = "11.3.13";
    scene.locnames = false;
    // The model learns the limit from this published scene alone; the bridge is not scripted to
    // refuse a rename.
    m->publishScene(scene);
    LiveSongInfo s = song(32, 96);
    read(*m, s);
    std::optional<std::optional<Lane>> got;
    m->renameSections(s, { { 0, "Intro +LOOP" }, { 2, "Chorus +SKIP" } }, [&](const std::optional<Lane>& lane) { got = lane; });
    // The answer comes without a wait, and it is the unchanged lane rather than an empty optional.
    // The cache must not take the new names either, since Live will never have them.
    ASSERT_TRUE(got.has_value());
    ASSERT_TRUE(*got);
    EXPECT_EQ(names(**got), (QStringList { "Intro", "Verse", "Chorus" }));
    EXPECT_EQ(m->status(), "This Live can't rename locators, so section flags need Build & Reapply.");
    EXPECT_EQ(names(m->sections().at(s.identity())), (QStringList { "Intro", "Verse", "Chorus" }));
    QTest::qWait(50);
    EXPECT_EQ(bridge.count("/zelk/setsection"), 0);
}

// All three requests still go out and each gets the same refusal, yet the status holds the text
// once instead of three times.
TEST_F(LiveSectionsTest, ARefusalIsSaidOnceForAllItsSections)
{
    auto m = model();
    LiveSongInfo s = song(32, 96);
    read(*m, s);
    bridge.script("/zelk/setsection", Script { .text = QString("Live 12.0.1 can't rename locators: nothing changed") });
    std::optional<std::optional<Lane>> got;
    m->renameSections(s, { { 0, "Intro +LOOP" }, { 1, "Verse +LOOP" }, { 2, "Chorus +SKIP" } },
        [&](const std::optional<Lane>& lane) { got = lane; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kSectionWaitMs));
    EXPECT_EQ(m->status(), "Live 12.0.1 can't rename locators: nothing changed");
    EXPECT_EQ(bridge.count("/zelk/setsection"), 3);
}

// The new name enters the cache before Live answers, so after a failure the model reads the lane
// again to get back to what Live really has.
TEST_F(LiveSectionsTest, FailedRenamesReportAndReadTheLaneAgain)
{
    auto m = model();
    LiveSongInfo s = song(32.25, 40);
    read(*m, s);
    bridge.script("/zelk/setsection", Script { .silent = true });
    std::optional<std::optional<Lane>> got;
    m->renameSections(s, { { 0, "Tag +LOOP" } }, [&](const std::optional<Lane>& lane) { got = lane; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kSectionWaitMs));
    EXPECT_EQ(m->status(), "no answer at 32.25");
    // One read came from the helper above, the other from the model after the failed rename.
    EXPECT_EQ(bridge.count("/zelk/sections"), 2);
    // Live still has the old name.
    ASSERT_TRUE(*got);
    EXPECT_EQ(names(**got), QStringList { "Tag" });

    // A text reply that reports a problem also counts as a failure, and its wording becomes the
    // status unchanged.
    bridge.script("/zelk/setsection", Script { .text = QString("no section at 32.25") });
    got.reset();
    m->renameSections(s, { { 0, "Tag +SKIP" } }, [&](const std::optional<Lane>& lane) { got = lane; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, kSectionWaitMs));
    EXPECT_EQ(m->status(), "no section at 32.25");
}

TEST_F(LiveSectionsTest, GuideCalloutRepliesExtendOrReplaceTheStatus)
{
    struct Case {
        const char* what;
        std::optional<QString> reply;
        // Added to the earlier status, or the entire new status when replaces is set.
        QString appended;
        bool replaces;
    };
    // A JSON reply extends the status: a count of 3 is plural, 1 is singular and 0 adds nothing.
    // Entries of missing that are not strings are ignored without losing the count. Plain text
    // replaces the status, and silence leaves it alone.
    const std::vector<Case> cases {
        { "changed and missing", R"({"changed":3,"missing":["Bridge","Tag"]})", " 3 guide callouts updated. No guide pad for: Bridge, Tag.",
            false },
        { "one changed", R"({"changed":1})", " 1 guide callout updated.", false },
        { "nothing changed", R"({"changed":0})", "", false },
        { "missing of the wrong kind", R"({"changed":2,"missing":[1]})", " 2 guide callouts updated.", false },
        { "plain text", "Guide track not found", "Guide track not found", true },
        { "no reply", std::nullopt, "", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto m = model();
        // The status a scene read leaves.
        m->readScene();
        // The status is only settled once the scene read is over; taken earlier, it could still
        // change and spoil the comparison.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !m->busy(); }, kSectionWaitMs));
        const QString before = m->status();
        if (c.reply)
            bridge.script("/zelk/guidecallouts", Script { .text = *c.reply });
        else
            bridge.script("/zelk/guidecallouts", Script { .silent = true });
        const int sent = bridge.count("/zelk/guidecallouts");
        m->sendGuideCallouts({ "Intro", "Verse" }, { { 48, "Chorus" } }, 4);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/guidecallouts") == sent + 1; }, kSectionWaitMs));
        // The count above shows that the request arrived, not that the model has handled the
        // reply, so some time must pass before the status is checked.
        QTest::qWait(c.reply ? 100 : 500);
        EXPECT_EQ(m->status(), c.replaces ? c.appended : before + c.appended);
    }

    auto m = model();
    const int sent = bridge.count("/zelk/guidecallouts");
    // Without any items there is nothing to call out, so no request is sent. The last one in the
    // log is therefore still from the loop, and its payload is checked next.
    m->sendGuideCallouts({ "Intro" }, {}, 4);
    QTest::qWait(100);
    EXPECT_EQ(bridge.count("/zelk/guidecallouts"), sent);
    const QJsonObject payload = *bridge.requests("/zelk/guidecallouts").back().object();
    EXPECT_EQ(payload.value("items").toArray().at(0).toObject(), (QJsonObject { { "end", 48 }, { "to", "Chorus" } }));
    EXPECT_EQ(payload.value("labels").toArray(), (QJsonArray { "Intro", "Verse" }));
}

} // namespace
