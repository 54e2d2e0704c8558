// Requests over real sockets to the fake bridge: plain and chunked replies, silence, stray and
// late datagrams, replies answered out of order, and other local senders answering the client.
#include "live/FakeBridge.h"
#include "support/CardPrinters.h"
#include "live/LiveScene.h"
#include "live/OSCClient.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;
using Script = FakeBridge::Script;

// Drives the client's blocking calls against a scripted bridge or a hand-held UDP socket on
// loopback, then compares the value returned, the requests the bridge saw and the time taken. A
// test scripts its replies before the client sends, because the call returns only with an answer
// or after its time-out. Where replies must arrive in a chosen order, the call runs in a second
// thread while the test thread plays the other side. The client's diagnostics are static counters
// shared by the whole process, so tests compare differences, not totals.
constexpr double quick = 0.2;

// The time-out is in seconds. The short default keeps the silent cases fast; tests that wait on
// another thread or fetch many chunks pass a longer one.
OSCClient clientFor(const FakeBridge& bridge, double timeout = quick)
{
    return OSCClient("127.0.0.1", bridge.port(), timeout);
}

// The scene tests take byte offsets and chunk sizes from this text, so their cuts fall where
// intended only while the bridge serialises the scene the same way.
QByteArray compactJson(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact); }

// Waits at most two seconds for the bridge to have seen a request.
bool waitForRequest(const FakeBridge& bridge, const QString& address)
{
    // A steady clock keeps the two-second limit right even if the system time is changed
    // meanwhile.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < until) {
        if (bridge.count(address) > 0)
            return true;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return false;
}

// An empty reply means the call must give no answer, which differs from the text "ok" given for a
// readable reply without text.
struct PlainCase {
    const char* name;
    Script script;
    std::optional<QString> reply;
};

TEST(OSCExchangeTest, PlainRepliesAsTheBridgeSendsThem)
{
    // The explicit lengths keep the NUL bytes, at which a bare literal would end. OSC pads strings
    // to a multiple of four: "/zelk/ping" has 10 bytes, so two NULs make 12. In the malformed case
    // "abcd" fills its four bytes and leaves no room for a terminator. In the blob case a one-byte
    // blob, padded to four, stands before the text "12", which must stay unread.
    const std::vector<PlainCase> cases {
        { "reply with another address", Script { .raw = libloMessage("/somewhere/else", "s", { "hello" }) }, QString("hello") },
        { "address only reads ok", Script { .raw = QByteArray("/zelk/ping\0\0", 12) }, QString("ok") },
        { "a lone int reads ok", Script { .raw = libloMessage("/zelk/ping", "i", {}, { 1 }) }, QString("ok") },
        { "the first text wherever it is", Script { .raw = libloMessage("/zelk/ping", "is", { "12" }, { 7 }) }, QString("12") },
        { "a tag we do not read stops before the text", Script { .raw = QByteArray("/r\0\0,bs\0", 8) + QByteArray::fromHex("00000001ff000000") + QByteArray("12\0\0", 4) }, QString("ok") },
        { "malformed reply", Script { .raw = QByteArray("/r\0\0,s\0\0abcd", 12) }, std::nullopt },
        { "stray datagram first is the reply", Script { .strayFirst = libloMessage("/stray", "s", { "stray" }) }, QString("stray") },
    };
    for (const PlainCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bridge for each case keeps one case's script and requests out of the next.
        FakeBridge bridge(FakeBridge::fixture("sunday"));
        bridge.script("/zelk/ping", c.script);
        EXPECT_EQ(clientFor(bridge).ping(), c.reply);
    }
}

TEST(OSCExchangeTest, MalformedReplyGivesNoneAtOnce)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // Six bytes without a terminator cannot hold even an OSC address.
    bridge.script("/zelk/ping", Script { .raw = QByteArray("no nul") });
    const uint64_t before = OSCClient::diagnostics().undecodableReplies;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(clientFor(bridge, 1.0).ping(), std::nullopt);
    // Half the one-second time-out: finishing sooner shows that the bad datagram itself ended the
    // call, not the wait running out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(500));
    // Counted (and logged), never taken for an answer.
    EXPECT_EQ(OSCClient::diagnostics().undecodableReplies - before, 1u);
}

TEST(OSCExchangeTest, SilenceAndClosedPortsTimeOut)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    bridge.script("/zelk/ping", Script { .silent = true });
    // The system may report a closed loopback port at once as refused; the lower bound below
    // demands that the call still waits, as it does for a silent bridge.
    for (const uint16_t port : { bridge.port(), closedPort() }) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(OSCClient("127.0.0.1", port, quick).ping(), std::nullopt);
        const auto took = std::chrono::steady_clock::now() - start;
        // The bounds surround the 200 ms time-out: 50 ms of slack below for timer rounding, and
        // much more above for a loaded machine.
        EXPECT_GE(took, milliseconds(150));
        EXPECT_LT(took, milliseconds(900));
    }
}

TEST(OSCExchangeTest, NotDottedHostGivesNoneAndSendsNothing)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // A name, an empty string, five parts and an IPv6 address: none is a dotted IPv4 address. The
    // bridge listens on a valid port, so a client that resolved "localhost" could reach it and
    // show up in the requests.
    for (const char* host : { "localhost", "", "127.0.0.1.5", "::1" })
        EXPECT_EQ(OSCClient(host, bridge.port(), quick).ping(), std::nullopt) << host;
    EXPECT_TRUE(bridge.requests().empty());
}

TEST(OSCExchangeTest, ReplyAfterItsTimeoutIsNotSeenByTheNextExchange)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    bridge.script("/zelk/undo", Script { .text = QString("late"), .delay = milliseconds(350) });
    const OSCClient client = clientFor(bridge);
    EXPECT_EQ(client.undo(), std::nullopt);
    // The call gives up at about 200 ms and this sleep ends at about 400 ms, so the reply sent at
    // 350 ms is already out when the next call starts. A client that kept reading the same socket
    // would return "late" below.
    std::this_thread::sleep_for(milliseconds(200));
    EXPECT_EQ(client.setSection(4, "Verse"), QString("ok"));
}

TEST(OSCExchangeTest, TwoRequestsInFlightAnsweredInReverse)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // The bridge holds this reply until it has seen the undo request, which forces the reversed
    // order without relying on timing.
    bridge.script("/zelk/setsection", Script { .text = QString("first"), .holdUntil = QString("/zelk/undo") });
    bridge.script("/zelk/undo", Script { .text = QString("second") });
    const OSCClient client = clientFor(bridge, 1.0);
    auto first = std::async(std::launch::async, [&] { return client.setSection(0, "A"); });
    // Without this wait undo could reach the bridge first, and the two calls would not overlap as
    // intended.
    ASSERT_TRUE(waitForRequest(bridge, "/zelk/setsection"));
    // A reply with another address is accepted, as the plain cases show, so the address cannot
    // sort these two out; mixed-up replies would show here as "first".
    EXPECT_EQ(client.undo(), QString("second"));
    EXPECT_EQ(first.get(), QString("first"));
}

// A UDP socket bound on a loopback address, on a free port unless one is given.
class LoopbackSocket {
public:
    // Port 0 lets the system choose. A failure is not thrown but kept for bound(), which callers
    // check before using the socket.
    explicit LoopbackSocket(const char* address = "127.0.0.1", uint16_t port = 0) : m_fd(::socket(AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in at {};
        at.sin_family = AF_INET;
        at.sin_port = htons(port);
        ::inet_pton(AF_INET, address, &at.sin_addr);
        m_bound = m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0;
    }
    ~LoopbackSocket() { ::close(m_fd); }
    // A copy would close the same descriptor twice.
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    bool bound() const { return m_bound; }
    // Asks the system, since the number is not known beforehand when port 0 was bound.
    uint16_t port() const
    {
        sockaddr_in at {};
        socklen_t length = sizeof at;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&at), &length);
        return ntohs(at.sin_port);
    }
    // The sender of the next datagram, waiting at most two seconds.
    std::optional<sockaddr_in> senderOfNext()
    {
        pollfd readable { m_fd, POLLIN, 0 };
        // A time-out and a poll error both give no sender.
        if (::poll(&readable, 1, 2000) != 1)
            return std::nullopt;
        // The contents are dropped; only the sender's address matters, so a longer datagram being
        // cut does no harm.
        char bytes[2048];
        sockaddr_in from {};
        socklen_t length = sizeof from;
        if (::recvfrom(m_fd, bytes, sizeof bytes, 0, reinterpret_cast<sockaddr*>(&from), &length) < 0)
            return std::nullopt;
        return from;
    }
    bool sendTo(const sockaddr_in& to, const QByteArray& bytes)
    {
        // A failed send returns -1, which cannot equal the size, so it reads as false.
        return ::sendto(m_fd, bytes.constData(), size_t(bytes.size()), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to) == bytes.size();
    }

private:
    int m_fd;
    bool m_bound = false;
};

// Uses the client's own encoder, so a stranger's datagram is a well-formed ping reply and can be
// refused only for where it came from.
QByteArray pingReply(const QString& text) { return OSCClient::encode("/zelk/ping", { OSCClient::Arg::text(text) }); }

// Any local process can send to the client's port; only the bridge's own address and port
// answer, and every other datagram is dropped and counted.
TEST(OSCExchangeTest, OnlyTheBridgeMayAnswer)
{
    struct Case {
        const char* name;
        const char* strangerAddress;
        bool strangerOnBridgePort;
        bool bridgeAnswers;
        std::optional<QString> reply;
    };
    const std::vector<Case> cases {
        { "another port on the bridge's address, then the bridge", "127.0.0.1", false, true, QString("Live 12.1.5") },
        { "another address with the bridge's port, then the bridge", "127.0.0.2", true, true, QString("Live 12.1.5") },
        { "a stranger alone: the call times out", "127.0.0.1", false, false, std::nullopt },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoopbackSocket bridge;
        ASSERT_TRUE(bridge.bound());
        // The same port can be bound twice here because the addresses differ.
        LoopbackSocket stranger(c.strangerAddress, c.strangerOnBridgePort ? bridge.port() : 0);
        ASSERT_TRUE(stranger.bound());
        const uint64_t before = OSCClient::diagnostics().foreignDatagramsDropped;
        const auto start = std::chrono::steady_clock::now();
        auto reply = std::async(std::launch::async, [&] { return OSCClient("127.0.0.1", bridge.port(), quick).ping(); });
        // The client's port is known only from its request, so the stranger cannot send before
        // this.
        const std::optional<sockaddr_in> client = bridge.senderOfNext();
        ASSERT_TRUE(client);
        // Sent before the bridge's answer, so that the client meets the stranger's datagram first.
        EXPECT_TRUE(stranger.sendTo(*client, pingReply("Live 11.0 from a stranger")));
        if (c.bridgeAnswers)
            EXPECT_TRUE(bridge.sendTo(*client, pingReply("Live 12.1.5")));
        EXPECT_EQ(reply.get(), c.reply);
        // A stranger does not stretch the call beyond its own time-out.
        EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(900));
        EXPECT_EQ(OSCClient::diagnostics().foreignDatagramsDropped - before, 1u);
    }
}

// Another local process floods the client's port the whole time: after its bound the socket
// takes only the bridge's datagrams, so all 13 answers arrive.
TEST(OSCExchangeTest, AFloodOfForeignDatagramsCostsNoAnswer)
{
    LoopbackSocket bridge;
    LoopbackSocket stranger;
    ASSERT_TRUE(bridge.bound() && stranger.bound());
    const OSCClient::Diagnostics before = OSCClient::diagnostics();
    for (int round = 0; round < 13; ++round) {
        SCOPED_TRACE(round);
        // The ten-second time-out outlasts the 9.5 seconds allowed below, so the bridge still
        // answers within the call when the waiting runs to its limit.
        auto reply = std::async(std::launch::async, [&] { return OSCClient("127.0.0.1", bridge.port(), 10.0).ping(); });
        const std::optional<sockaddr_in> client = bridge.senderOfNext();
        ASSERT_TRUE(client);
        // Read before the flood starts, so that a later change belongs to this round.
        const uint64_t flooded = OSCClient::diagnostics().floodedWaits;
        std::atomic<bool> flooding { true };
        // From here to the join only EXPECT checks are used: an ASSERT would return with the
        // thread still joinable, and destroying it then ends the program.
        std::thread flood([&] {
            const QByteArray junk = pingReply("Live 11.0 from a flood");
            while (flooding)
                stranger.sendTo(*client, junk);
        });
        // The bridge answers once the client has met its bound and read what the flood queued
        // before it (a full queue drops any datagram, the bridge's too): from then on no flood may
        // cost the answer. A loaded machine may keep the client waiting for a processor a while.
        const auto until = std::chrono::steady_clock::now() + milliseconds(9500);
        while (OSCClient::diagnostics().floodedWaits == flooded && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(milliseconds(1));
        // Ends when two readings 20 ms apart agree, meaning that the client has stopped taking
        // foreign datagrams. The starting value is the largest possible count, so the first
        // reading does not end the loop.
        for (uint64_t read = ~uint64_t(0); std::chrono::steady_clock::now() < until;) {
            const uint64_t now = OSCClient::diagnostics().foreignDatagramsDropped;
            if (now == read)
                break;
            read = now;
            std::this_thread::sleep_for(milliseconds(20));
        }
        EXPECT_TRUE(bridge.sendTo(*client, pingReply("Live 12.1.5")));
        // Taken before the flood is stopped, so the answer has to get through while junk is still
        // being sent.
        const std::optional<QString> got = reply.get();
        flooding = false;
        flood.join();
        EXPECT_EQ(got, QString("Live 12.1.5"));
    }
    const OSCClient::Diagnostics after = OSCClient::diagnostics();
    EXPECT_EQ(after.floodedWaits - before.floodedWaits, 13u);
    // A lower bound only, since datagrams already queued when the bound is met are dropped and
    // counted too.
    EXPECT_GE(after.foreignDatagramsDropped - before.foreignDatagramsDropped, 13u * uint64_t(OSCClient::foreignDatagramsPerWait));
}

// Without a part script the case expects no chunk requests; partRequests is the exact number the
// client may send.
struct JsonCase {
    const char* name;
    Script first;
    std::optional<Script> part;
    std::optional<QString> result;
    int partRequests;
};

TEST(OSCExchangeTest, ChunkedJsonReplies)
{
    FakeBridge probe(FakeBridge::fixture("sunday"));
    const QString chunked2 = R"({"chunked":2,"kind":"k"})";
    // Two chunks of {"a": must give {"a":{"a": although that is not valid JSON, so joining does
    // not depend on parsing. Zero chunks give an empty text, while a negative count gives no
    // answer. With three chunks and an error at index 1, indexes 0 and 1 are requested and 2 is
    // not. A reply that lacks a numeric count or a kind is returned as it came.
    const std::vector<JsonCase> cases {
        { "two chunks joined", Script { .text = chunked2 }, Script { .text = QString("{\"a\":") }, QString("{\"a\":{\"a\":"), 2 },
        { "zero chunks", Script { .text = QString(R"({"chunked":0,"kind":"k"})") }, std::nullopt, QString(""), 0 },
        { "chunked 2.0 counts as 2", Script { .text = QString(R"({"chunked":2.0,"kind":"k"})") }, Script { .text = QString("x") }, QString("xx"), 2 },
        { "ERR at the second chunk", Script { .text = QString(R"({"chunked":3,"kind":"k"})") }, Script { .text = QString("{"), .errAtChunk = 1 }, std::nullopt, 2 },
        { "chunked as text", Script { .text = QString(R"({"chunked":"2","kind":"k"})") }, std::nullopt, QString(R"({"chunked":"2","kind":"k"})"), 0 },
        { "no kind", Script { .text = QString(R"({"chunked":2})") }, std::nullopt, QString(R"({"chunked":2})"), 0 },
        { "negative count", Script { .text = QString(R"({"chunked":-1,"kind":"k"})") }, std::nullopt, std::nullopt, 0 },
        { "not JSON", Script { .text = QString("ok") }, std::nullopt, QString("ok"), 0 },
        { "a list", Script { .text = QString("[1]") }, std::nullopt, QString("[1]"), 0 },
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeBridge bridge(FakeBridge::fixture("sunday"));
        bridge.script("/zelk/custom", c.first);
        if (c.part)
            bridge.script("/zelk/part", *c.part);
        EXPECT_EQ(clientFor(bridge).requestJSON("/zelk/custom", QJsonObject { { "x", 1 } }), c.result);
        EXPECT_EQ(bridge.count("/zelk/part"), c.partRequests);
        if (c.partRequests > 0) {
            const auto parts = bridge.requests("/zelk/part");
            // The client repeats the announced kind and counts chunks from 0.
            EXPECT_EQ(parts.front().object(), (QJsonObject { { "kind", "k" }, { "i", 0 } }));
        }
    }
}

TEST(OSCExchangeTest, NaNPayloadSendsNothing)
{
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // JSON has no NaN and Qt would write null in its place, so the value must be refused before it
    // is serialised.
    EXPECT_EQ(clientFor(bridge).requestJSON("/zelk/custom", QJsonObject { { "x", std::nan("") } }), std::nullopt);
    EXPECT_EQ(clientFor(bridge).setSection(std::nan(""), "A"), std::nullopt);
    EXPECT_TRUE(bridge.requests().empty());
}

// Big enough to need nine chunks, with names whose characters the cuts fall inside.
QJsonObject bigScene()
{
    QJsonArray tracks;
    for (int i = 0; i < 650; ++i) {
        // The accented letters take two bytes in UTF-8 and the dash three, so cuts made by byte
        // count can split them.
        tracks.append(QJsonObject { { "i", i }, { "n", QString("Piste éèà %1 – ñ").arg(i) }, { "c", i % 70 }, { "k", "audio" },
            { "g", "Señor - D" }, { "m", i % 2 == 0 }, { "v", 0.85 }, { "s", QJsonArray { QJsonValue(QJsonArray { 0, 0.5 }) } } });
    }
    return QJsonObject { { "version", "9" }, { "live", "12.1.5" }, { "tempo", 120 }, { "tracks", tracks },
        { "returns", QJsonArray { QJsonObject { { "i", 0 }, { "n", "A-Reverb" } } } } };
}

TEST(OSCExchangeTest, SeventyKilobyteSceneInNineChunks)
{
    const QJsonObject scene = bigScene();
    const QByteArray text = compactJson(scene);
    // More than a single UDP datagram can carry over IPv4, so this scene cannot arrive unchunked.
    ASSERT_GT(text.size(), 64 * 1024);
    ASSERT_LT(text.size(), 80 * 1024);
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    bridge.setScene(scene);
    // Rounds up so that nine chunks suffice: 70000 bytes give 7778, eight full chunks hold 62224
    // and the ninth takes the last 7776. Rounding down could leave a tenth.
    bridge.setChunkSize((text.size() + 8) / 9);
    const auto read = clientFor(bridge, 1.0).scene();
    EXPECT_EQ(bridge.count("/zelk/part"), 9);
    ASSERT_TRUE(read);
    EXPECT_EQ(read, LiveScene::fromJSON(text));
    // The last track shows that the end of the text arrived with its characters whole.
    EXPECT_EQ(read->tracks.at(649).n, QString("Piste éèà 649 – ñ"));
}

TEST(OSCExchangeTest, ChunkCutInsideACharacter)
{
    const QJsonObject scene = FakeBridge::fixture("sunday").value("scene").toObject();
    const QByteArray text = compactJson(scene);
    const qsizetype at = text.indexOf("ñ");
    // Also rules out -1, the result when the letter is not found.
    ASSERT_GT(at, 0);
    FakeBridge bridge(FakeBridge::fixture("sunday"));
    // The letter takes two bytes, so with an offset of 100 the first chunk ends with byte 100 and
    // the second starts with byte 101, the letter's other half. The name below survives only if
    // the bytes are joined before they are decoded.
    bridge.setChunkSize(at + 1);
    const auto read = clientFor(bridge, 1.0).scene();
    ASSERT_TRUE(read);
    ASSERT_TRUE(read->songs);
    EXPECT_EQ(read->songs->at(1).n, QString("Señor Click"));
}

} // namespace
