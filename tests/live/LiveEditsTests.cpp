// Edits of the open set against the fake bridge: the local change, the payload as the bridge
// recorded it, the re-read, `busy`, and the replies that reach the status.
#include "live/FakeBridge.h"
#include "live/LiveTestSupport.h"
#include "live/ZelkLiveModel.h"

#include "foundation/UserDefaults.h"
#include "merger/Transposition.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

namespace {

using Script = FakeBridge::Script;

// Upper bound for each wait in milliseconds. QTest::qWaitFor returns as soon as its condition
// holds, so a passing test rarely uses it up. It has to stay well above the command timeouts of
// 0.8 s and 0.3 s set below, since the unanswered edits finish after those.
constexpr int kEditWaitMs = 3000;

// One region as the bridge reports it. A region without a group passes an empty `group` and -1 for
// `gi`; equal `t` and `e` make an empty region.
QJsonObject songJSON(const QString& name, const QString& loc, double t, double e, const QString& group, int gi, int p, bool aup)
{
    return QJsonObject { { "n", name }, { "loc", loc }, { "t", t }, { "e", e }, { "g", group }, { "gi", gi }, { "p", p }, { "aup", aup } };
}

// "Song" (p 2, Key D, in group "Song - C" at track 0), "Loose" without a group, "Empty" with
// an empty region, and a click loop; a track "Keys" with sends to returns 1 and 2.
QJsonObject fixture(bool withSource)
{
    // The order and number of songs matter: model() waits for exactly four "/zelk/songsrc"
    // requests, and the edit table reads the first song to see a rename.
    const QJsonArray songs { songJSON("Song", "Song {Key: D}", 0, 64, "Song - C", 0, 2, true),
        songJSON("Loose", "Loose {Key: D / Em}", 64, 96, "", -1, 0, true), songJSON("Empty", "Empty", 96, 96, "Empty", 3, 0, false),
        songJSON("Pad", "LOOP {Click loop / Key: E}", 100, 116, "", -1, 0, false) };
    // "Keys" has one send that counts as off (0.0003 to return 1), one that is on (1.0 to return
    // 2), and two malformed entries, one empty and one with index 1.5, which edits must carry
    // along untouched.
    const QJsonArray tracks {
        QJsonObject { { "i", 0 }, { "n", "Song - C" }, { "c", 1 }, { "k", "group" }, { "g", "" }, { "m", false }, { "v", 0.85 },
            { "s", QJsonArray() }, { "p", 2 }, { "loc", "Song {Key: D}" }, { "aup", true } },
        QJsonObject { { "i", 1 }, { "n", "Keys" }, { "c", 2 }, { "k", "audio" }, { "g", "Song - C" }, { "m", false }, { "v", 0.5 },
            { "s", QJsonArray { QJsonArray { 1, 0.0003 }, QJsonArray { 2, 1.0 }, QJsonArray {}, QJsonArray { 1.5, 1.0 } } } },
    };
    const QJsonObject scene { { "version", "9" }, { "live", "12.1.5" }, { "tempo", 120 }, { "name", "Sunday" }, { "tracks", tracks },
        { "returns", QJsonArray { QJsonObject { { "i", 1 }, { "n", "A" } }, QJsonObject { { "i", 2 }, { "n", "B" } } } }, { "songs", songs } };
    // Sources are keyed by group name. With the entry the model learns an original key for "Song";
    // without it origKeys() stays empty, and the key tests rely on both states.
    QJsonObject sources;
    if (withSource)
        sources.insert("Song - C", "/Songs/Song - C/Song.als");
    return QJsonObject { { "scene", scene }, { "sources", sources } };
}

// Gives each test its own defaults file and fake clock. A test that creates several models hands
// the same two to all of them, while each bridge keeps its own scripts and request counts.
class LiveEditsTest : public ::testing::Test {
protected:
    // The waits below run the Qt event loop, which needs an application object before the first
    // model or bridge is made.
    void SetUp() override { ensureCoreApplication(); }

    // Returns a model that has read the scene once and is idle, so "/zelk/scene" already counts 1
    // when a test starts. The checks inside are EXPECT because the ASSERT macros need a function
    // returning void; after a failed wait the test therefore goes on.
    std::shared_ptr<ZelkLiveModel> model(FakeBridge& bridge, double commandTimeout = 0.8)
    {
        ZelkLiveModel::Config config = quickConfig({ bridge.port() });
        config.commandTimeout = commandTimeout;
        // The model gets a plain pointer to a fixture member, so the fixture has to outlive it.
        config.defaults = &defaults;
        config.clock = clock;
        auto m = ZelkLiveModel::create(config);
        m->readScene();
        EXPECT_TRUE(QTest::qWaitFor([&] { return m->scene().has_value() && !m->busy(); }, kEditWaitMs));
        // The source-key requests have come back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/songsrc") == 4; }, kEditWaitMs));
        // The count rises when a request reaches the bridge, which is before its reply is handled.
        // This pause keeps the event loop running so the replies arrive before a test looks at
        // origKeys().
        QTest::qWait(50);
        return m;
    }

    // Returns a copy of the first song with that name, so it can be passed to an edit that changes
    // the scene. A missing name gives a default song, whose empty `n` the tests use to mean "not
    // there". The scene and its songs must have been read, as both are dereferenced unchecked.
    static LiveSongInfo songNamed(const ZelkLiveModel& m, const QString& name)
    {
        for (const LiveSongInfo& s : *m.scene()->songs)
            if (s.n == name)
                return s;
        return {};
    }
    // Finds a track by its `i`, not by its position in the list. The result refers into the
    // model's scene, so use it at once and don't hold it across a wait that may replace the scene.
    static const LiveTrackInfo& track(const ZelkLiveModel& m, int64_t index)
    {
        for (const LiveTrackInfo& t : m.scene()->tracks)
            if (t.i == index)
                return t;
        // Static because a reference is returned; a plain local would be gone when the caller
        // reads it.
        static LiveTrackInfo none;
        return none;
    }
    // Wait until the address has been requested before calling this, because back() on an empty
    // list is undefined. A request that carried no JSON object gives an empty one.
    static QJsonObject lastPayload(const FakeBridge& bridge, const QString& address)
    {
        return bridge.requests(address).back().object().value_or(QJsonObject());
    }
    // Returns true at once when the model is not busy. After an edit that never sets `busy` it
    // waits for nothing, so those tests wait for the bridge's request count instead.
    static bool settle(const ZelkLiveModel& m) { return QTest::qWaitFor([&] { return !m.busy(); }, kEditWaitMs); }

    // Must stay declared before `defaults`, whose initializer asks it for a path; members are
    // initialized in the order of their declaration.
    QTemporaryDir tmp;
    tressom::UserDefaults defaults { tmp.filePath("defaults.json") };
    std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
};

// When the original key is known, the new tag is worked out from that key and the full
// transposition, and it travels as `keyAbsolute`. The checks before settle() run before any reply
// can be handled, so they see the local change alone.
TEST_F(LiveEditsTest, KeyChangeWithASourceKey)
{
    FakeBridge bridge(fixture(true));
    auto m = model(bridge);
    // A fatal check, since the at() on the next line throws if the source key never arrived.
    ASSERT_TRUE(m->origKeys().count("Song"));
    const QString newKey = ALSMerger::transposeKey(m->origKeys().at("Song"), 5);

    m->setSongKey(songNamed(*m, "Song"), 5);
    EXPECT_TRUE(m->busy());
    const QString loc = "Song {Key: " + newKey + "}";
    EXPECT_EQ(songNamed(*m, "Song").loc, loc);
    EXPECT_EQ(songNamed(*m, "Song").p, 5);
    // The song's group track carries the same locator and pitch as the song, and the edit has to
    // change both together.
    EXPECT_EQ(track(*m, 0).loc, loc);
    EXPECT_EQ(track(*m, 0).p, 5);
    ASSERT_TRUE(settle(*m));
    // `audioPitch` is the new total, 5, while `midiShift` is the step from the present pitch: 5 -
    // 2 = 3. Comparing the whole object also makes an unexpected extra field, such as a `bpm` that
    // was not passed, fail.
    const QJsonObject payload = lastPayload(bridge, "/zelk/setkey");
    EXPECT_EQ(payload,
        (QJsonObject { { "group", "Song - C" }, { "audioPitch", 5 }, { "midiShift", 3 }, { "method", "aupitch" }, { "keyAbsolute", newKey },
            { "title", "Song" }, { "t", 0 }, { "e", 64 } }));
    // No re-read.
    EXPECT_EQ(bridge.count("/zelk/scene"), 1);
}

// With no original key to start from, the model moves the key already in the tag by the change in
// pitch. The steps share one model, and the last one depends on the pitch the first one left.
TEST_F(LiveEditsTest, KeyChangeWithoutASourceKeyMovesTheTags)
{
    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    ASSERT_TRUE(m->origKeys().empty());

    // The song goes from pitch 2 to 5, so its tag moves up 3 semitones, from D to F. The third
    // argument is a tempo and arrives as `bpm`.
    m->setSongKey(songNamed(*m, "Song"), 5, 96.0);
    EXPECT_EQ(songNamed(*m, "Song").loc, "Song {Key: F}");
    ASSERT_TRUE(settle(*m));
    QJsonObject payload = lastPayload(bridge, "/zelk/setkey");
    EXPECT_FALSE(payload.contains("keyAbsolute"));
    EXPECT_EQ(payload.value("bpm").toDouble(), 96.0);

    // Without a group the method is "warp", whatever `aup` says.
    m->setSongKey(songNamed(*m, "Loose"), -2);
    // From pitch 0 to -2 the first key moves down from D to C. The second key in the tag, Em,
    // stays.
    EXPECT_EQ(songNamed(*m, "Loose").loc, "Loose {Key: C / Em}");
    ASSERT_TRUE(settle(*m));
    payload = lastPayload(bridge, "/zelk/setkey");
    EXPECT_EQ(payload.value("method").toString(), "warp");
    EXPECT_EQ(payload.value("midiShift").toInt(), -2);

    // An empty region sends no span.
    m->setSongKey(songNamed(*m, "Empty"), 1);
    ASSERT_TRUE(settle(*m));
    payload = lastPayload(bridge, "/zelk/setkey");
    EXPECT_FALSE(payload.contains("t"));
    EXPECT_FALSE(payload.contains("e"));

    // The same transposition sends nothing.
    const int sent = bridge.count("/zelk/setkey");
    // "Song" is still at 5 from the first step, as an accepted key change is not followed by a
    // scene read. Asking for 5 again must therefore neither set `busy` nor reach the bridge.
    m->setSongKey(songNamed(*m, "Song"), 5);
    EXPECT_FALSE(m->busy());
    // Gives a command sent by mistake time to arrive; without it the count would match even if one
    // were on its way.
    QTest::qWait(50);
    EXPECT_EQ(bridge.count("/zelk/setkey"), sent);
}

// Needs neither bridge nor event loop, as replaceKeyTags is static and works on the text alone.
TEST(LiveKeyTags, NewKeysReplaceOnlyTheFirstKeyOfATag)
{
    struct Case {
        QString locator;
        QString key;
        QString expected;
    };
    // The third case keeps the spaces around the key but replaces all of "Bb maj". The fourth
    // shows that each tag of a locator is changed, not just the first tag. The fifth holds
    // characters that mean something in a regular expression replacement and must come out
    // literally. A locator without a key tag is returned as it was.
    const std::vector<Case> cases {
        { "Song {Key: D}", "F", "Song {Key: F}" },
        { "Song {Key: D / Em}", "F", "Song {Key: F / Em}" },
        { "Song {Key:  Bb maj }", "C", "Song {Key:  C }" },
        { "Song {Key: D} {Key: E}", "G", "Song {Key: G} {Key: G}" },
        { "Song {Key: D}", "A$1\\", "Song {Key: A$1\\}" },
        { "Song {Tempo: 120}", "F", "Song {Tempo: 120}" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZelkLiveModel::replaceKeyTags(c.locator, c.key), c.expected) << c.locator.toStdString();
}

// Every edit, accepted by Live, refused, or unanswered: what the status line says and what the
// control shows afterwards. A refusal or no answer names the edit, and the control shows Live's
// state as a read of that one object gives it. (The fake bridge changes nothing: an accepted
// edit that reads the scene again shows the fake's unchanged set.)
TEST_F(LiveEditsTest, EveryEditAcceptedRefusedOrUnanswered)
{
    enum class Outcome { accepted, refused, unanswered };
    // The reply the bridge is scripted to give. The model is expected to repeat it word for word
    // at the end of its status.
    const QString reason = "failed: RuntimeError: Live said no";
    // `action` is a phrase that has to fit after both "Live refused to" and "Live did not answer
    // the request to". It names things as they were before the edit. `shown` turns the control's
    // state into text, so that one comparison serves every row.
    struct Edit {
        const char* name;
        QString address;
        std::function<void(ZelkLiveModel&)> run;
        QString action;
        std::function<QString(const ZelkLiveModel&)> shown;
        // Shown after an accepted edit, and as Live has it (after a refusal or no answer).
        QString accepted;
        QString live;
        // The status after an accepted edit; empty: as it was.
        QString acceptedStatus;
    };
    auto mute = [](const ZelkLiveModel& m) { return track(m, 1).m ? QString("muted") : QString("playing"); };
    auto volume = [](const ZelkLiveModel& m) { return QString::number(track(m, 1).v); };
    auto trackName = [](const ZelkLiveModel& m) { return track(m, 1).n; };
    auto returns = [](const ZelkLiveModel& m) {
        QStringList names;
        for (const LiveReturnInfo& r : m.scene()->returns)
            names << r.n;
        return names.join(",");
    };
    // A send counts as on above 0.0004. "Keys" sends to return 2 at 1.0 in the fixture, and an
    // edit that removes the entry ends in the second return.
    auto sendsToB = [](const ZelkLiveModel& m) {
        for (const auto& [ret, level] : track(m, 1).sendPairs())
            if (ret == 2 && level > 0.0004)
                return QString("sends to B");
        return QString("no send to B");
    };
    // Joins the song's pitch, its locator and its group track's pitch, so a put-back that misses
    // one of the three shows up. Before an edit it reads "2 Song {Key: D} group 2"; -99 would mark
    // a group track without a pitch.
    auto key = [](const ZelkLiveModel& m) {
        const LiveSongInfo song = songNamed(m, "Song").n.isEmpty() ? LiveSongInfo() : songNamed(m, "Song");
        return QString::number(song.p) + " " + song.loc + " group " + QString::number(track(m, 0).p.value_or(-99));
    };
    auto method = [](const ZelkLiveModel& m) { return songNamed(m, "Song").aup ? QString("AUPitch") : QString("clip pitch"); };
    // Goes by position and not by name, because the name is what the rename changes.
    auto firstSong = [](const ZelkLiveModel& m) { return m.scene()->songs->front().n; };
    // The accepted column shows which edits read the scene again. Volume goes back to 0.5 because
    // the fake still reports its old set, whereas a mute or a key change stays as set locally. A
    // new edit that re-reads must list the fixture's value here, not the edited one.
    const std::vector<Edit> edits {
        { "mute", "/zelk/settrack", [](ZelkLiveModel& m) { m.setMute(1, true); }, "mute \u201CKeys\u201D", mute, "muted", "playing" },
        { "volume", "/zelk/settrack",
            [](ZelkLiveModel& m) {
                // The level set locally is what the commit then sends. After the commit's re-read
                // the fake's 0.5 replaces the 0.3.
                m.setVolumeLocally(1, 0.3);
                m.commitVolume(1);
            },
            "set the volume of \u201CKeys\u201D", volume, "0.5", "0.5" },
        { "decibels", "/zelk/settrack", [](ZelkLiveModel& m) { m.setTrackDecibels(1, -6); }, "set \u201CKeys\u201D to -6 dB", volume, "0.5",
            "0.5" },
        { "track name", "/zelk/settrack", [](ZelkLiveModel& m) { m.renameTrack(1, "Piano"); }, "rename \u201CKeys\u201D to \u201CPiano\u201D",
            trackName, "Piano", "Keys" },
        { "return name", "/zelk/setreturn", [](ZelkLiveModel& m) { m.renameReturn(2, "Delay"); },
            "rename the return \u201CB\u201D to \u201CDelay\u201D", returns, "A,Delay", "A,B" },
        { "send", "/zelk/setsend", [](ZelkLiveModel& m) { m.setSend(1, 2); }, "stop \u201CKeys\u201D sending to the return \u201CB\u201D",
            sendsToB, "no send to B", "sends to B" },
        { "add return", "/zelk/addreturn", [](ZelkLiveModel& m) { m.addReturn(); }, "add a return track", returns, "A,B", "A,B" },
        { "delete return", "/zelk/delreturn", [](ZelkLiveModel& m) { m.deleteReturn(2); }, "delete the return \u201CB\u201D", returns, "A,B",
            "A,B" },
        { "key", "/zelk/setkey", [](ZelkLiveModel& m) { m.setSongKey(songNamed(m, "Song"), 5); }, "change the key of \u201CSong\u201D", key,
            "5 Song {Key: F} group 5", "2 Song {Key: D} group 2" },
        { "method", "/zelk/setmethod", [](ZelkLiveModel& m) { m.setTransposeMethod(songNamed(m, "Song"), false); },
            "transpose \u201CSong\u201D by clip pitch", method, "AUPitch", "AUPitch" },
        { "song name", "/zelk/setsongname", [](ZelkLiveModel& m) { m.renameSong(songNamed(m, "Song"), "Sunrise"); },
            "rename \u201CSong\u201D to \u201CSunrise\u201D", firstSong, "Song", "Song" },
        { "undo", "/zelk/undo", [](ZelkLiveModel& m) { m.undo(); }, "undo", firstSong, "Song", "Song", "Undone" },
    };
    for (const Edit& e : edits) {
        for (const Outcome outcome : { Outcome::accepted, Outcome::refused, Outcome::unanswered }) {
            SCOPED_TRACE(std::string(e.name) + (outcome == Outcome::accepted ? " accepted" : outcome == Outcome::refused ? " refused" : " unanswered"));
            // A fresh bridge and model for each run, so that the request count starts at zero and
            // no script is left over from the run before.
            FakeBridge bridge(fixture(false));
            // The short timeout of 0.3 s keeps the unanswered runs quick, as each of them has to
            // wait it out.
            auto m = model(bridge, 0.3);
            // Taken before the edit, because most accepted edits must leave the status exactly as
            // it was.
            const QString connected = m->status();
            // Scripted before the edit runs. Just the edit's own address is changed, so the read
            // of the single object that follows a refusal or a timeout still gets the fake's
            // normal answer, which is where the `live` value comes from.
            if (outcome == Outcome::refused)
                bridge.script(e.address, Script { .text = reason });
            else if (outcome == Outcome::unanswered)
                bridge.script(e.address, Script { .silent = true });
            e.run(*m);
            // For a refused mute this gives: Live refused to mute “Keys”: failed: RuntimeError:
            // Live said no.
            QString status = outcome == Outcome::accepted ? (e.acceptedStatus.isEmpty() ? connected : e.acceptedStatus)
                : outcome == Outcome::refused ? "Live refused to " + e.action + ": " + reason
                                               : "Live did not answer the request to " + e.action + ": press Refresh to see what Live has.";
            // Live's undo answers in words of its own.
            if (e.address == "/zelk/undo" && outcome == Outcome::refused)
                status = reason;
            const QString shown = outcome == Outcome::accepted ? e.accepted : e.live;
            ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count(e.address) == 1; }, kEditWaitMs));
            (void)QTest::qWaitFor([&] { return !m->busy() && m->status() == status && e.shown(*m) == shown; }, kEditWaitMs);
            // The result of the wait above is dropped on purpose: if it times out, the checks
            // below print the actual texts. The extra time catches a late reply that would
            // overwrite a state that was right for a moment.
            QTest::qWait(100);
            EXPECT_EQ(m->status(), status);
            EXPECT_EQ(e.shown(*m), shown);
            EXPECT_FALSE(m->busy());
            // What did not happen is shown as a warning.
            EXPECT_EQ(m->statusWarns(), outcome == Outcome::unanswered || (outcome == Outcome::refused && e.address != "/zelk/undo"));
        }
    }
}

// A bridge from before the one-object reads answers them "ERR unknown command": a refused
// change is then put back as the scene showed it before the edit.
TEST_F(LiveEditsTest, ARefusedChangeIsPutBackWhenItCannotBeReadAlone)
{
    FakeBridge bridge(fixture(true));
    auto m = model(bridge);
    for (const char* address : { "/zelk/track", "/zelk/return", "/zelk/song" })
        bridge.script(address, Script { .text = QString("ERR unknown command") });
    bridge.script("/zelk/settrack", Script { .text = QString("no track 1") });
    bridge.script("/zelk/setreturn", Script { .text = QString("no return 2") });
    bridge.script("/zelk/setkey", Script { .text = QString("no group Song - C") });
    // Remembered before any edit, as the locator to be found again after the refusal.
    const QString locator = songNamed(*m, "Song").loc;

    // The mute and the rename are both under way on track 1 before either is refused. Putting one
    // back must not restore the other's local change, so both fields are checked at the end.
    m->setMute(1, true);
    m->renameTrack(1, "Piano");
    m->renameReturn(2, "Delay");
    // Two reads of the track, one for each refused edit on it, and one of the return. Waiting here
    // also keeps the key change last, and the status check at the end relies on that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/return") == 1 && bridge.count("/zelk/track") == 2; }, kEditWaitMs));
    m->setSongKey(songNamed(*m, "Song"), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/song") == 1; }, kEditWaitMs));
    // The count shows that the read was requested; the song is put back after its ERR reply, which
    // needs a little longer.
    QTest::qWait(150);
    EXPECT_FALSE(track(*m, 1).m);
    EXPECT_EQ(track(*m, 1).n, "Keys");
    EXPECT_EQ(m->scene()->returns.at(1).n, "B");
    EXPECT_EQ(songNamed(*m, "Song").p, 2);
    EXPECT_EQ(songNamed(*m, "Song").loc, locator);
    EXPECT_EQ(track(*m, 0).p, 2);
    EXPECT_EQ(m->status(), "Live refused to change the key of \u201CSong\u201D: no group Song - C");
}

// Switching the method changes the song and its group track at once, pauses on the model's clock,
// then reads the scene again.
TEST_F(LiveEditsTest, TransposeMethodSettlesThenReadsTheScene)
{
    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    // "Loose" has no group, and the call leaves it alone: it is not busy and keeps its `aup`.
    m->setTransposeMethod(songNamed(*m, "Loose"), false);
    EXPECT_FALSE(m->busy());
    EXPECT_TRUE(songNamed(*m, "Loose").aup);

    m->setTransposeMethod(songNamed(*m, "Song"), false, 88.0);
    EXPECT_FALSE(songNamed(*m, "Song").aup);
    EXPECT_EQ(track(*m, 0).aup, false);
    EXPECT_TRUE(m->busy());
    ASSERT_TRUE(settle(*m));
    // `semitone` is the song's present pitch, 2, and not a change to it. Switching `aup` off is
    // sent as the method "warp".
    EXPECT_EQ(lastPayload(bridge, "/zelk/setmethod"),
        (QJsonObject { { "group", "Song - C" }, { "method", "warp" }, { "semitone", 2 }, { "bpm", 88.0 } }));
    // The fake clock records the pauses asked for, so the 1200 ms wait is checked from its list.
    EXPECT_EQ(clock->sleeps().back(), std::chrono::milliseconds(1200));
    // One read from model() and one after the edit.
    EXPECT_EQ(bridge.count("/zelk/scene"), 2);
    // The re-read shows Live's state again.
    EXPECT_TRUE(songNamed(*m, "Song").aup);
}

// Follows a rename through the cleaned title, the new locator, the payload, the alias and the
// callback for a missing locator. The steps share one model, so the request counts and `noLocator`
// run on from step to step.
TEST_F(LiveEditsTest, RenamingASong)
{
    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    // Live no longer has the region at its old name; the re-read must not undo the local change.
    bridge.script("/zelk/scene", Script { .silent = true });

    // A name of nothing but spaces must not reach the bridge.
    m->renameSong(songNamed(*m, "Song"), "   ");
    QTest::qWait(50);
    EXPECT_EQ(bridge.count("/zelk/setsongname"), 0);

    // The reply "ok loc=0" makes the model call the callback. The plain "ok" used further down
    // does not.
    bridge.script("/zelk/setsongname", Script { .text = QString("ok loc=0") });
    int noLocator = 0;
    // The title is cleaned before use: outer spaces and the leading ">" go, and braces become
    // round brackets, since braces hold the tags in a locator. " > Sunrise {live} " becomes
    // "Sunrise (live)", and the old tag is kept behind it.
    m->renameSong(songNamed(*m, "Song"), " > Sunrise {live} ", std::nullopt, [&] { ++noLocator; });
    EXPECT_FALSE(m->busy());
    EXPECT_EQ(songNamed(*m, "Sunrise (live)").loc, "Sunrise (live) {Key: D}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return noLocator == 1; }, kEditWaitMs));
    EXPECT_EQ(lastPayload(bridge, "/zelk/setsongname"),
        (QJsonObject { { "t", 0 }, { "e", 64 }, { "name", "Sunrise (live)" }, { "old", "Song" }, { "gi", 0 } }));
    // The alias leads from the new title to the old one, both in lower case.
    EXPECT_EQ(m->titleAliases().value("sunrise (live)"), "song");

    // A suffix makes the locator; a click loop gets no alias; no group sends gi -1.
    bridge.script("/zelk/setsongname", Script { .text = QString("ok") });
    m->renameSong(songNamed(*m, "Pad"), "Vamp", QString("{Click loop / Key: E}"), [&] { ++noLocator; });
    EXPECT_EQ(songNamed(*m, "Vamp").loc, "Vamp {Click loop / Key: E}");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/setsongname") == 2; }, kEditWaitMs));
    EXPECT_EQ(lastPayload(bridge, "/zelk/setsongname").value("gi").toInt(), -1);
    EXPECT_EQ(lastPayload(bridge, "/zelk/setsongname").value("suffix").toString(), "{Click loop / Key: E}");
    EXPECT_FALSE(m->titleAliases().contains("vamp"));

    // A locator without braces stays.
    m->renameSong(songNamed(*m, "Empty"), "Full");
    EXPECT_EQ(songNamed(*m, "Full").loc, "Empty");
    // Longer than the other pauses, so that the replies to the last two renames are handled before
    // the callback count is checked. It must still be 1, from the first rename.
    QTest::qWait(400);
    EXPECT_EQ(noLocator, 1);
}

// Covers a set whose scene says `locnames` is false. Key changes still go out but leave the
// locators alone, and a refused rename has to undo both the title and its alias.
TEST_F(LiveEditsTest, ALiveThatCannotRenameLocatorsGetsNoKeyTagAndSaysSo)
{
    // Values taken out of a QJsonObject are copies, so the changed scene has to be inserted again
    // before the bridge gets the object.
    QJsonObject f = fixture(true);
    QJsonObject scene = f.value("scene").toObject();
    scene.insert("live", "11.3.13");
    scene.insert("locnames", false);
    f.insert("scene", scene);
    FakeBridge bridge(f);
    auto m = model(bridge);
    // Makes sure a source key is known. Otherwise the missing `keyAbsolute` below would prove
    // nothing, as it is absent without a source key too.
    ASSERT_TRUE(m->origKeys().count("Song"));
    ASSERT_EQ(m->scene()->locnames, false);

    // The key changes without its tag: the locator keeps its old key, here and in Live.
    m->setSongKey(songNamed(*m, "Song"), 5);
    EXPECT_EQ(songNamed(*m, "Song").p, 5);
    EXPECT_EQ(songNamed(*m, "Song").loc, "Song {Key: D}");
    EXPECT_EQ(track(*m, 0).loc, "Song {Key: D}");
    ASSERT_TRUE(settle(*m));
    const QJsonObject payload = lastPayload(bridge, "/zelk/setkey");
    EXPECT_FALSE(payload.contains("keyAbsolute"));
    EXPECT_EQ(payload.value("audioPitch").toInt(), 5);
    EXPECT_EQ(m->status(), "Key changed; the title locator keeps its old key (this Live can't rename locators).");

    // A refused rename names its reason and is not taken for a missing locator; the song shows
    // its old name again, and the alias made for the new name goes.
    const QString refusal = "Live 11.3.13 can't rename locators: nothing changed";
    bridge.script("/zelk/setsongname", Script { .text = refusal });
    int noLocator = 0;
    m->renameSong(songNamed(*m, "Song"), "Sunrise", std::nullopt, [&] { ++noLocator; });
    // The alias is made together with the local rename, before Live has answered, so a refusal has
    // to remove it again.
    EXPECT_EQ(m->titleAliases().value("sunrise"), "song");
    const QString said = "Live refused to rename \u201CSong\u201D to \u201CSunrise\u201D: " + refusal;
    // Waits for the old name as well as the status, since the two need not come back in the same
    // step.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m->status() == said && !songNamed(*m, "Song").n.isEmpty(); }, kEditWaitMs));
    EXPECT_EQ(noLocator, 0);
    EXPECT_EQ(bridge.count("/zelk/setsongname"), 1);
    EXPECT_TRUE(songNamed(*m, "Sunrise").n.isEmpty());
    EXPECT_FALSE(m->titleAliases().contains("sunrise"));
}

// setSend switches a send over: what is off becomes 1.0, and what is on is removed. Return 1
// starts at 0.0003, which counts as off, so its faint entry is dropped and a full one added at the
// end. Return 2 starts at 1.0, so its entry goes and 0.0 is sent.
TEST_F(LiveEditsTest, SendsAreFullyOnOrRemoved)
{
    struct Case {
        int64_t returnIndex;
        double value;
        std::vector<std::vector<double>> sends;
    };
    // The entry without numbers and the one whose index is not whole stay as they are.
    const std::vector<Case> cases {
        { 1, 1.0, { { 2, 1.0 }, {}, { 1.5, 1.0 }, { 1, 1.0 } } },
        { 2, 0.0, { { 1, 0.0003 }, {}, { 1.5, 1.0 } } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.returnIndex);
        FakeBridge bridge(fixture(false));
        auto m = model(bridge);
        m->setSend(1, c.returnIndex);
        EXPECT_EQ(track(*m, 1).s, c.sends);
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/setsend") == 1; }, kEditWaitMs));
        // The cast picks the qint64 constructor of QJsonValue; where int64_t is a different type
        // of the same size, the call would be ambiguous.
        EXPECT_EQ(lastPayload(bridge, "/zelk/setsend"),
            (QJsonObject { { "trackIndex", 1 }, { "returnIndex", qint64(c.returnIndex) }, { "value", c.value } }));
    }

    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    // No track 9 exists, so there is nothing to switch over and nothing is sent. Mute differs
    // here: it sends its command even for an unknown index.
    m->setSend(9, 1);
    QTest::qWait(100);
    EXPECT_EQ(bridge.count("/zelk/setsend"), 0);
}

// The quick edits leave `busy` off so that the controls stay usable, while those in the second
// half of the table hold it until Live is done. All rows run in order on one model, so each starts
// from what the rows before it left.
TEST_F(LiveEditsTest, BusyOnlyForTheEditsThatWaitForLive)
{
    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    struct Case {
        const char* what;
        std::function<void()> edit;
        QString address;
        bool busy;
    };
    const std::vector<Case> cases {
        { "mute", [&] { m->setMute(1, true); }, "/zelk/settrack", false },
        { "track name", [&] { m->renameTrack(1, "Piano"); }, "/zelk/settrack", false },
        { "return name", [&] { m->renameReturn(2, "Delay"); }, "/zelk/setreturn", false },
        { "send", [&] { m->setSend(1, 2); }, "/zelk/setsend", false },
        { "volume", [&] { m->commitVolume(1); }, "/zelk/settrack", true },
        { "decibels", [&] { m->setTrackDecibels(1, -6); }, "/zelk/settrack", true },
        { "add return", [&] { m->addReturn(); }, "/zelk/addreturn", true },
        { "delete return", [&] { m->deleteReturn(2); }, "/zelk/delreturn", true },
        { "undo", [&] { m->undo(); }, "/zelk/undo", true },
        { "key", [&] { m->setSongKey(songNamed(*m, "Song"), 7); }, "/zelk/setkey", true },
        { "method", [&] { m->setTransposeMethod(songNamed(*m, "Song"), true); }, "/zelk/setmethod", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counted relative to the start of the row, because four rows share "/zelk/settrack".
        const int sent = bridge.count(c.address);
        c.edit();
        // Checked right after the call, before the event loop runs, so no reply can have cleared
        // it yet.
        EXPECT_EQ(m->busy(), c.busy);
        // Needed before settle(), which returns at once for the edits that never set `busy`.
        ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count(c.address) == sent + 1; }, kEditWaitMs));
        ASSERT_TRUE(settle(*m));
        QTest::qWait(20);
    }
    EXPECT_EQ(lastPayload(bridge, "/zelk/addreturn").value("name").toString(), "Return");
}

// With the re-read left unanswered, the local changes are all the model has and must survive. The
// second half checks which bad input is dropped and which is sent on.
TEST_F(LiveEditsTest, VolumesAndLocalChangesThatOutliveAFailedReread)
{
    FakeBridge bridge(fixture(false));
    auto m = model(bridge);
    bridge.script("/zelk/scene", Script { .silent = true });

    m->setMute(1, true);
    m->renameTrack(1, "Piano");
    m->setVolumeLocally(1, 0.3);
    EXPECT_TRUE(track(*m, 1).m);
    EXPECT_EQ(track(*m, 1).n, "Piano");
    EXPECT_EQ(track(*m, 1).v, 0.3);
    // The commit sends the local level and then asks for the scene, which brings that count to 2.
    // `busy` ends once the unanswered read has timed out.
    m->commitVolume(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/scene") == 2; }, kEditWaitMs));
    ASSERT_TRUE(settle(*m));
    EXPECT_EQ(track(*m, 1).v, 0.3);
    // The mute and the rename went to the same address, so the volume command is picked out by its
    // field and not by its place in the list.
    QJsonObject volume;
    for (const auto& r : bridge.requests("/zelk/settrack"))
        if (r.object()->contains("volume"))
            volume = *r.object();
    EXPECT_EQ(volume, (QJsonObject { { "index", 1 }, { "volume", 0.3 } }));

    // A track the scene lacks gets no volume (it would silence a real track), and busy stays off;
    // a value that is no number sends nothing either.
    const int sent = bridge.count("/zelk/settrack");
    m->commitVolume(42);
    EXPECT_FALSE(m->busy());
    // NaN is ignored, and the level stays at the 0.3 set before.
    m->setVolumeLocally(1, std::nan(""));
    EXPECT_EQ(track(*m, 1).v, 0.3);
    m->setTrackDecibels(1, std::nan(""));
    EXPECT_FALSE(m->busy());
    QTest::qWait(100);
    EXPECT_EQ(bridge.count("/zelk/settrack"), sent);

    // An index the scene lacks still sends the command.
    m->setMute(42, false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return bridge.count("/zelk/settrack") == sent + 1; }, kEditWaitMs));
}

} // namespace
