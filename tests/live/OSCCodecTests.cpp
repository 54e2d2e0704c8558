// The OSC message codec, checked byte for byte and against liblo's own encoder and decoder.
#include "live/FakeBridge.h"
#include "live/OSCClient.h"

#include <cmath>
#include <gtest/gtest.h>
#include <lo/lo.h>

namespace {

using Arg = OSCClient::Arg;

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Takes a copy because liblo wants a writable pointer. It returns null for a malformed message,
// and a parsed one must be freed here.
bool libloAccepts(QByteArray bytes)
{
    int result = 0;
    lo_message m = lo_message_deserialise(bytes.data(), size_t(bytes.size()), &result);
    if (!m)
        return false;
    lo_message_free(m);
    return true;
}

// Pairs bytes written out by hand with liblo's output. An empty expected skips the first
// comparison; the one with liblo runs for each case.
struct EncodeCase {
    const char* name;
    QString address;
    std::vector<Arg> args;
    QByteArray expected;
    // The same message as liblo writes it.
    QByteArray liblo;
};

TEST(OSCCodecTest, EncodesByteForByteAsLibloDoes)
{
    // The address has 10 characters and is filled with NULs to 12; the lone comma is filled to 4.
    // That makes the 16 bytes checked at the end of this test.
    const QByteArray ping = hex("2f7a656c6b2f70696e6700002c000000");
    // The sizes are given because the literals contain NULs, where a plain constructor would stop.
    // Text always gets at least one NUL and is then filled to a multiple of four: "/zelk/dialog"
    // has 12 characters and so takes 16 bytes, which with 4 for the tags and 4 for "{}" makes 24.
    const std::vector<EncodeCase> cases {
        { "ping without arguments", "/zelk/ping", {}, ping, libloMessage("/zelk/ping", "", {}) },
        { "dialog with {}", "/zelk/dialog", { Arg::text("{}") },
            QByteArray("/zelk/dialog\0\0\0\0,s\0\0{}\0\0", 24), libloMessage("/zelk/dialog", "s", { "{}" }) },
        { "empty text is four NULs", "/a", { Arg::text("") }, QByteArray("/a\0\0,s\0\0\0\0\0\0", 12),
            libloMessage("/a", "s", { "" }) },
        { "int 1", "/a", { Arg::integer(1) }, QByteArray("/a\0\0,i\0\0", 8) + hex("00000001"),
            libloMessage("/a", "i", {}, { 1 }) },
        { "float 1.0", "/a", { Arg::real(1.0f) }, QByteArray("/a\0\0,f\0\0", 8) + hex("3F800000"),
            libloMessage("/a", "f", {}, {}, { 1.0f }) },
        { "ping reply", "/zelk/ping", { Arg::text("Live 12.1.5") },
            QByteArray("/zelk/ping\0\0,s\0\0Live 12.1.5\0", 28), libloMessage("/zelk/ping", "s", { "Live 12.1.5" }) },
        { "mixed", "/zelk/mix", { Arg::integer(-2), Arg::text("twelve bytes"), Arg::real(-0.5f) }, QByteArray(),
            libloMessage("/zelk/mix", "isf", { "twelve bytes" }, { -2 }, { -0.5f }) },
    };
    for (const EncodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray encoded = OSCClient::encode(c.address, c.args);
        if (!c.expected.isEmpty())
            EXPECT_EQ(encoded.toHex(), c.expected.toHex());
        EXPECT_EQ(encoded.toHex(), c.liblo.toHex());
        // Decoding the result must give back the same address and arguments, which also covers the
        // mixed case that has no handwritten bytes.
        const auto decoded = OSCClient::decode(encoded);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(decoded->address, c.address);
        EXPECT_EQ(decoded->args, c.args);
    }
    EXPECT_EQ(OSCClient::encode("/zelk/ping", {}).size(), 16);
}

struct DecodeCase {
    const char* name;
    QByteArray bytes;
    // Nothing when the datagram is rejected.
    std::optional<std::vector<Arg>> args;
    // Matters only for datagrams that decode accepts: false marks those liblo refuses. Where args
    // is empty, liblo has to refuse the bytes whatever this says.
    bool libloAgrees;
};

TEST(OSCCodecTest, DecodesWhatTheBridgeMaySend)
{
    // Broken argument data rejects the whole datagram: text without its NUL, or an integer with
    // two of its four bytes. A missing or malformed tag text is milder and gives a message without
    // arguments. An unknown tag ends the reading, so the "12" after the blob is not returned. In
    // the invalid UTF-8 case each of the two bad bytes becomes its own replacement character.
    const std::vector<DecodeCase> cases {
        { "the ping reply", QByteArray("/zelk/ping\0\0,s\0\0Live 12.1.5\0", 28), std::vector<Arg> { Arg::text("Live 12.1.5") }, true },
        { "address only", QByteArray("/zelk/ping\0\0", 12), std::vector<Arg> {}, false },
        { "a lone int", libloMessage("/r", "i", {}, { 7 }), std::vector<Arg> { Arg::integer(7) }, true },
        { "int then text", libloMessage("/r", "is", { "12" }, { 7 }), std::vector<Arg> { Arg::integer(7), Arg::text("12") }, true },
        { "float", QByteArray("/r\0\0,f\0\0", 8) + hex("3F800000"), std::vector<Arg> { Arg::real(1.0f) }, true },
        { "an unknown tag stops there", QByteArray("/r\0\0,bs\0", 8) + hex("00000001ff000000") + QByteArray("12\0\0", 4),
            std::vector<Arg> {}, true },
        { "a text without its NUL", QByteArray("/r\0\0,s\0\0abcd", 12), std::nullopt, false },
        { "an int with two data bytes", QByteArray("/r\0\0,i\0\0\0\1", 10), std::nullopt, false },
        { "no NUL at all", QByteArray("/zelk/ping"), std::nullopt, false },
        { "tag text without a comma", QByteArray("/r\0\0s\0\0\0hi\0\0", 12), std::vector<Arg> {}, false },
        { "tag text ends the datagram", QByteArray("/zelk/p\0", 8), std::vector<Arg> {}, false },
        { "tag text without its NUL", QByteArray("/r\0\0,sss", 8), std::vector<Arg> {}, false },
        { "non-NUL address padding", QByteArray("/r\0x,s\0\0hi\0\0", 12), std::vector<Arg> { Arg::text("hi") }, false },
        { "trailing bytes", QByteArray("/r\0\0,s\0\0hi\0\0\1\2\3\4", 16), std::vector<Arg> { Arg::text("hi") }, false },
        { "invalid UTF-8", QByteArray("/r\0\0,s\0\0\xff\xfe\0\0", 12), std::vector<Arg> { Arg::text(QString(2, QChar(0xFFFD))) }, true },
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const auto decoded = OSCClient::decode(c.bytes);
        // Asserted rather than expected, because the comparison below reads both optionals.
        ASSERT_EQ(decoded.has_value(), c.args.has_value());
        if (decoded)
            EXPECT_EQ(decoded->args, *c.args);
        // liblo refuses every datagram we reject, and some we accept on purpose.
        if (!c.args || !c.libloAgrees)
            EXPECT_FALSE(libloAccepts(c.bytes));
        else
            EXPECT_TRUE(libloAccepts(c.bytes));
    }
}

TEST(OSCCodecTest, AddressReadWithReplacement)
{
    // The byte c3 opens a two-byte UTF-8 sequence, but "(" cannot continue it. Only the broken
    // byte is replaced and "(" survives, so a damaged address does not reject the message.
    const auto decoded = OSCClient::decode(QByteArray("/\xc3(\0,\0\0\0", 8));
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->address, QString("/") + QChar(0xFFFD) + "(");
}

TEST(OSCCodecTest, LiveMajorVersion)
{
    // The number must directly follow "Live " with a capital L, though other words may come first,
    // as in "Ableton Live 11.3.13". Reading stops at the dot. A number too long for an int gives
    // nothing instead of a wrapped value.
    const std::vector<std::pair<QString, std::optional<int>>> cases {
        { "Live 12.1.5", 12 },
        { "Ableton Live 11.3.13", 11 },
        { "Live 12", 12 },
        { "live 12", std::nullopt },
        { "Live x1", std::nullopt },
        { "Live ", std::nullopt },
        { "Live 1234567890123456789012345", std::nullopt },
        { "", std::nullopt },
    };
    for (const auto& [text, major] : cases)
        EXPECT_EQ(OSCClient::liveMajorVersion(text), major) << text.toStdString();
}

TEST(OSCCodecTest, ReceiveTimeouts)
{
    using std::chrono::milliseconds;
    // 1.2 seconds becomes 1000 ms, losing its fraction, while 0.2 keeps its 200 ms. Zero, negative
    // and NaN values fall back to one second, so no call ends up with a zero or endless wait.
    const std::vector<std::pair<double, milliseconds>> cases {
        { 1.2, milliseconds(1000) }, { 2.0, milliseconds(2000) }, { 8.0, milliseconds(8000) }, { 0.2, milliseconds(200) },
        { 0.0, milliseconds(1000) }, { -1.0, milliseconds(1000) }, { std::nan(""), milliseconds(1000) },
    };
    for (const auto& [seconds, wait] : cases)
        EXPECT_EQ(OSCClient::receiveTimeout(seconds), wait) << seconds;
}

TEST(OSCCodecTest, BridgePorts)
{
    // Compared as a vector, so the order of the ports is fixed too.
    EXPECT_EQ(OSCClient::bridgePorts(), (std::vector<uint16_t> { 9800, 9801 }));
}

} // namespace
