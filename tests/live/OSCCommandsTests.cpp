// The bridge's commands as the fake bridge records them, and how their replies are read.
#include "live/FakeBridge.h"
#include "live/OSCClient.h"

#include <QJsonArray>
#include <functional>
#include <gtest/gtest.h>

namespace {

using Script = FakeBridge::Script;

// Wrapping each call in a function lets commands with different parameters share one table and one
// set of checks.
struct CommandCase {
    const char* name;
    std::function<std::optional<QString>(const OSCClient&)> call;
    QString address;
    // The payload as recorded; nothing when the request carries no argument.
    std::optional<QJsonObject> payload;
    QString reply;
};

// Each command must send exactly one request, to the right address with the right JSON, and return
// the bridge's reply text as it came.
TEST(OSCCommandsTest, PayloadsAsRecorded)
{
    // An argument passed as nullopt is left out of the JSON instead of being sent as null:
    // setTrack with only a mute sends index and mute. setKey sends t and e only when e lies after
    // t, so 16 to 16 drops both, while 0 to 64 keeps the zero start. guideCallouts turns each pair
    // into an object with end and to.
    const std::vector<CommandCase> cases {
        { "setTrack with a mute only", [](const OSCClient& c) { return c.setTrack(3, std::nullopt, true, std::nullopt, std::nullopt); },
            "/zelk/settrack", QJsonObject { { "index", 3 }, { "mute", true } }, "ok" },
        { "setTrack with a level", [](const OSCClient& c) { return c.setTrack(1, std::nullopt, std::nullopt, std::nullopt, -6.5); },
            "/zelk/settrack", QJsonObject { { "index", 1 }, { "db", -6.5 } }, "ok" },
        { "addReturn without a name", [](const OSCClient& c) { return c.addReturn(std::nullopt); }, "/zelk/addreturn", QJsonObject {}, "ok" },
        { "addReturn with a name", [](const OSCClient& c) { return c.addReturn(QString("Return")); }, "/zelk/addreturn",
            QJsonObject { { "name", "Return" } }, "ok" },
        { "setKey with e not after t", [](const OSCClient& c) { return c.setKey("G", 2, 1, "warp", std::nullopt, std::nullopt, QString("Song"), 16, 16); },
            "/zelk/setkey", QJsonObject { { "group", "G" }, { "audioPitch", 2 }, { "midiShift", 1 }, { "method", "warp" }, { "title", "Song" } }, "ok" },
        { "setKey with a span", [](const OSCClient& c) { return c.setKey("G", -1, -3, "aupitch", QString("Bb"), 72.0, QString("Song"), 0, 64); },
            "/zelk/setkey",
            QJsonObject { { "group", "G" }, { "audioPitch", -1 }, { "midiShift", -3 }, { "method", "aupitch" }, { "keyAbsolute", "Bb" },
                { "bpm", 72 }, { "title", "Song" }, { "t", 0 }, { "e", 64 } },
            "ok" },
        { "setMethod", [](const OSCClient& c) { return c.setMethod("G", "aupitch", 2, std::nullopt); }, "/zelk/setmethod",
            QJsonObject { { "group", "G" }, { "method", "aupitch" }, { "semitone", 2 } }, "ok" },
        { "setSection", [](const OSCClient& c) { return c.setSection(16, "Chorus"); }, "/zelk/setsection", QJsonObject { { "s", 16 }, { "name", "Chorus" } }, "ok" },
        { "setSongName", [](const OSCClient& c) { return c.setSongName(0, 64, "New", "Old", 2, QString(" {Key: D}")); }, "/zelk/setsongname",
            QJsonObject { { "t", 0 }, { "e", 64 }, { "name", "New" }, { "old", "Old" }, { "gi", 2 }, { "suffix", " {Key: D}" } }, "ok" },
        { "guideCallouts", [](const OSCClient& c) { return c.guideCallouts(5, { "VERSE" }, { { 32, "CHORUS" } }); }, "/zelk/guidecallouts",
            QJsonObject { { "bar", 5 }, { "labels", QJsonArray { "VERSE" } }, { "items", QJsonArray { QJsonObject { { "end", 32 }, { "to", "CHORUS" } } } } }, "ok" },
        { "undo", [](const OSCClient& c) { return c.undo(); }, "/zelk/undo", std::nullopt, "ok undo" },
        { "setReturn", [](const OSCClient& c) { return c.setReturn(1, "Verb"); }, "/zelk/setreturn", QJsonObject { { "index", 1 }, { "name", "Verb" } }, "ok" },
        { "deleteReturn", [](const OSCClient& c) { return c.deleteReturn(1); }, "/zelk/delreturn", QJsonObject { { "index", 1 } }, "ok" },
        { "setSend", [](const OSCClient& c) { return c.setSend(2, 1, 0.25); }, "/zelk/setsend",
            QJsonObject { { "trackIndex", 2 }, { "returnIndex", 1 }, { "value", 0.25 } }, "ok" },
        { "ping", [](const OSCClient& c) { return c.ping(); }, "/zelk/ping", std::nullopt, "Live 12.1.5" },
    };
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bridge for each case keeps the log to this one call, which the size check below
        // relies on.
        FakeBridge bridge(FakeBridge::fixture("sunday"));
        // The call blocks until the reply is in or the 0.2 second limit has passed, so the log can
        // be read straight after it.
        EXPECT_EQ(c.call(OSCClient("127.0.0.1", bridge.port(), 0.2)), c.reply);
        const auto requests = bridge.requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].address, c.address);
        // A command without an argument must have no payload at all, which is different from
        // sending an empty object.
        if (c.payload)
            EXPECT_EQ(requests[0].object(), c.payload);
        else
            EXPECT_EQ(requests[0].payload, std::nullopt);
    }
}

// Compares the raw text, since addReturn without a name has to send "{}" where ping sends no
// argument.
TEST(OSCCommandsTest, AddReturnWithoutNameSendsAnEmptyObject)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    OSCClient("127.0.0.1", bridge.port(), 0.2).addReturn(std::nullopt);
    EXPECT_EQ(bridge.requests().at(0).payload, QString("{}"));
}

TEST(OSCCommandsTest, SongSourceReadsOnlyANonEmptySrc)
{
    // An empty path, a missing key, a number and text that is not JSON all come back as nothing,
    // so a caller has a single case to handle when no source is known.
    const std::vector<std::pair<QString, std::optional<QString>>> cases {
        { R"({"src":"/Songs/Holy Water - D/Holy Water.als"})", QString("/Songs/Holy Water - D/Holy Water.als") },
        { R"({"src":""})", std::nullopt },
        { R"({})", std::nullopt },
        { R"({"src":3})", std::nullopt },
        { "not json", std::nullopt },
    };
    for (const auto& [reply, src] : cases) {
        FakeBridge bridge(FakeBridge::fixture("sunday"));
        bridge.script("/zelk/songsrc", Script { .text = reply });
        EXPECT_EQ(OSCClient("127.0.0.1", bridge.port(), 0.2).songSource("G", 0.0, 8.0), src) << reply.toStdString();
    }
    // The span goes only when it is one.
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    const OSCClient client("127.0.0.1", bridge.port(), 0.2);
    // 4 to 4 is an empty span, so only the group is sent. The next call covers 0 to 8 and sends
    // both ends, including the zero.
    client.songSource("Holy Water - D", 4.0, 4.0);
    client.songSource("Holy Water - D", 0.0, 8.0);
    const auto requests = bridge.requests("/zelk/songsrc");
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].object(), (QJsonObject { { "group", "Holy Water - D" } }));
    EXPECT_EQ(requests[1].object(), (QJsonObject { { "group", "Holy Water - D" }, { "t", 0 }, { "e", 8 } }));
}

TEST(OSCCommandsTest, DialogReplies)
{
    using Dialog = OSCClient::Dialog;
    // open decides whether there is a reply at all: if it is missing or not a whole number, the
    // result is nothing. 2.0 counts as 2, but 1.5 is refused. The other fields are lenient: a
    // message that is not text becomes empty, and 1.5 buttons become 0.
    const std::vector<std::pair<QString, std::optional<Dialog>>> cases {
        { R"({"open":1,"buttons":3,"message":"SAVE changes to “Sunday” before closing?"})", Dialog { 1, "SAVE changes to “Sunday” before closing?", 3 } },
        { R"({"open":0})", Dialog { 0, "", 0 } },
        { R"({"open":2.0,"message":7,"buttons":1.5})", Dialog { 2, "", 0 } },
        { R"({"message":"Save changes?"})", std::nullopt },
        { R"({"open":1.5})", std::nullopt },
        { R"([1])", std::nullopt },
        { "ok", std::nullopt },
    };
    for (const auto& [reply, dialog] : cases)
        EXPECT_EQ(Dialog::parse(reply), dialog) << reply.toStdString();
    // A request that got no answer can be passed straight in and gives nothing, like an unreadable
    // reply.
    EXPECT_EQ(Dialog::parse(std::nullopt), std::nullopt);
    EXPECT_TRUE((Dialog { 1, "SAVE changes to x", 3 }.isSavePrompt()));
    EXPECT_FALSE((Dialog { 1, "Do you want to save changes?", 2 }.isSavePrompt()));

    FakeBridge bridge(FakeBridge::fixture("sunday"));
    const OSCClient client("127.0.0.1", bridge.port(), 0.2);
    // Without a dialog set up, the fake bridge reports open 0, which parses to a dialog with no
    // message and no buttons rather than to nothing.
    EXPECT_EQ(client.dialog(), (Dialog { 0, "", 0 }));
    client.pressDialogButton(0);
    // Asking and pressing differ only in the payload checked here: an empty object asks, and a
    // press key names the button. Button 0 is a real choice and must not be dropped as if it were
    // unset.
    EXPECT_EQ(bridge.requests().at(0).payload, QString("{}"));
    EXPECT_EQ(bridge.requests().at(1).object(), (QJsonObject { { "press", 0 } }));
    EXPECT_EQ(bridge.presses(), (std::vector<int64_t> { 0 }));
}

// Reads the same fixture through the client, first the scene and then one song's span, and checks
// that both come back decoded.
TEST(OSCCommandsTest, SceneAndSectionsDecode)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    const OSCClient client("127.0.0.1", bridge.port(), 0.2);
    const auto scene = client.scene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->songList().size(), 2u);
    const auto sections = client.sections(0, 128);
    ASSERT_TRUE(sections);
    EXPECT_EQ(sections->size(), 2u);
    // The span goes out as given, with its zero start included.
    EXPECT_EQ(bridge.requests("/zelk/sections").at(0).object(), (QJsonObject { { "t", 0 }, { "e", 128 } }));

    // This reduced scene is answered with nothing rather than a half-filled result. The client is
    // the one used above, so it must ask the bridge again instead of returning its earlier scene.
    bridge.setScene(QJsonObject { { "tempo", 120 }, { "tracks", QJsonArray() } });
    EXPECT_EQ(client.scene(), std::nullopt);
}

} // namespace
