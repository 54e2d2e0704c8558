#include "document/Compression.h"

#include "document/ALSDocument.h"
#include "foundation/ParallelWork.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using tressom::CompressionError;
using tressom::deflateGzip;
using tressom::GzipStream;
using tressom::inflateAuto;
using tressom::inflateAutoInto;
using tressom::inflateGzipUnchecked;

namespace {

// Repetitive like a set's XML: it packs far tighter than the six to one a first buffer guesses.
std::string repetitiveText(size_t bytes)
{
    std::string text;
    for (int i = 0; text.size() < bytes; ++i)
        text += "<MidiNoteEvent Time=\"" + std::to_string(i % 64) + "\" Duration=\"0.25\" Velocity=\"100\" />\n";
    return text;
}

std::string zlibOf(const std::string& text)
{
    uLongf size = compressBound(uLong(text.size()));
    std::string out(size, '\0');
    compress(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(text.data()), uLong(text.size()));
    out.resize(size);
    return out;
}

std::string randomBytes(size_t bytes, uint64_t seed = 42)
{
    std::mt19937_64 random(seed);
    std::string text(bytes, '\0');
    for (size_t i = 0; i < bytes; i += 8) {
        const uint64_t r = random();
        for (size_t k = 0; k < 8 && i + k < bytes; ++k)
            text[i + k] = char(r >> (8 * k));
    }
    return text;
}

// Block mode even on a one-core machine.
unsigned blockThreads()
{
    return std::max(2u, GzipStream::defaultThreads());
}

std::string gzipStreamed(const std::string& text, unsigned threads, size_t piece)
{
    std::string out;
    GzipStream gzip([&](const char* data, size_t size) { out.append(data, size); }, threads);
    for (size_t at = 0; at < text.size(); at += piece)
        gzip.write(text.data() + at, std::min(piece, text.size() - at));
    gzip.finish();
    return out;
}

uint32_t littleEndian32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | uint8_t(bytes[at + size_t(i)]);
    return v;
}

// What is wrong with `packed` as exactly one gzip member holding `text`; empty when nothing.
std::string memberFault(const std::string& packed, const std::string& text)
{
    if (packed.size() < 18 || uint8_t(packed[0]) != 0x1f || uint8_t(packed[1]) != 0x8b || packed[2] != 8)
        return "no gzip header";
    if (packed[3] != 0)
        return "header with optional fields";
    // The deflate data alone: it must end exactly where the eight trailer bytes begin.
    z_stream s {};
    if (inflateInit2(&s, -15) != Z_OK)
        return "inflate would not start";
    std::string out(text.size() + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data() + 10));
    s.avail_in = uInt(packed.size() - 10);
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    const size_t left = s.avail_in;
    out.resize(out.size() - s.avail_out);
    inflateEnd(&s);
    if (rc != Z_STREAM_END)
        return "deflate data does not end (" + std::to_string(rc) + ")";
    if (left != 8)
        return std::to_string(left) + " bytes after the deflate data, not a trailer alone";
    if (out != text)
        return "inflated text differs";
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(text.data()), uInt(text.size()));
    if (littleEndian32(packed, packed.size() - 8) != uint32_t(crc))
        return "wrong CRC-32";
    if (littleEndian32(packed, packed.size() - 4) != uint32_t(text.size()))
        return "wrong length";
    return {};
}

// The threads this process runs now.
size_t processThreads()
{
    return size_t(QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
}

struct SinkFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

} // namespace

TEST(Compression, GzipOfAnyRatioComesBackWhole)
{
    for (size_t bytes : { size_t(0), size_t(10), size_t(70000), size_t(3000000) }) {
        const std::string text = repetitiveText(bytes);
        const QByteArray packed = deflateGzip(text.data(), text.size());
        EXPECT_EQ(inflateAuto(packed.constData(), size_t(packed.size())), text) << bytes;
    }
}

TEST(Compression, ZlibStreamsHaveNoStatedLengthAndStillInflate)
{
    const std::string text = repetitiveText(2000000);
    const std::string packed = zlibOf(text);
    EXPECT_EQ(inflateAuto(packed.data(), packed.size()), text);
}

// The length a gzip stream states sets no limit aside: more than the limit is refused, as too
// large to read. A set saved as plain XML is held to the same limit.
TEST(Compression, StatedLengthAboveTheLimitIsRefused)
{
    const std::string text = repetitiveText(500000);
    const QByteArray packed = deflateGzip(text.data(), text.size());
    const std::string plain = "<A>" + text + "</A>";
    const auto reasonPast = [](const char* data, size_t size, size_t limit) -> std::optional<ReadReason::Kind> {
        try {
            inflateAuto(data, size, limit);
        } catch (const CompressionError& e) {
            return e.reason;
        }
        return std::nullopt;
    };
    EXPECT_EQ(reasonPast(packed.constData(), size_t(packed.size()), 400000), ReadReason::Kind::tooLarge);
    EXPECT_EQ(inflateAuto(packed.constData(), size_t(packed.size()), text.size()), text);
    EXPECT_EQ(reasonPast(plain.data(), plain.size(), plain.size() - 1), ReadReason::Kind::tooLarge);
    EXPECT_EQ(inflateAuto(plain.data(), plain.size(), plain.size()), plain);
}

// Junk of 1 MiB whose gzip trailer claims 1,000 MiB of text: refused as damaged, with memory that
// grows with what really inflates rather than with the claim. The loader of sets goes the same way.
TEST(Compression, AClaimedLengthIsNotTakenAtItsWord)
{
    std::string junk = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) + randomBytes(size_t(1) << 20, 7) + std::string(4, '\0');
    const uint32_t claimed = uint32_t(1000) << 20;
    for (int i = 0; i < 4; ++i)
        junk.push_back(char(claimed >> (8 * i)));
    ASSERT_EQ(tressom::statedGzipLength(junk.data(), junk.size()), size_t(claimed));
    QTemporaryDir dir;
    const QString path = dir.filePath("Junk.als");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(junk.data(), qint64(junk.size())), qint64(junk.size()));
    }
    if (!testsupport::resetPeakResident())
        GTEST_SKIP() << "the system keeps no peak of resident memory to reset";
    const std::optional<long long> before = testsupport::peakResidentKb();
    ASSERT_TRUE(before);
    try {
        inflateAuto(junk.data(), junk.size());
        FAIL() << "inflated";
    } catch (const CompressionError& e) {
        EXPECT_EQ(e.reason, ReadReason::Kind::damaged);
    }
    std::string into;
    EXPECT_THROW(inflateAutoInto(into, junk.data(), junk.size()), CompressionError);
    try {
        ALSDocument::load(path);
        FAIL() << "loaded";
    } catch (const DocumentError& e) {
        EXPECT_EQ(e.kind, DocumentError::Kind::decompress) << e.what();
    }
    // The claim alone would have been a thousand MB; what inflates fits in a few.
    EXPECT_LT(*testsupport::peakResidentKb() - *before, 200 * 1024);
}

// A trailer that states a wrong length is caught by zlib's own check.
TEST(Compression, WrongStatedLengthIsCorrupt)
{
    const std::string text = repetitiveText(500000);
    QByteArray packed = deflateGzip(text.data(), text.size());
    packed[packed.size() - 1] = char(0x7f);
    EXPECT_THROW(inflateAuto(packed.constData(), size_t(packed.size())), CompressionError);
}

namespace {

// Lines of events whose numbers vary as a set's do: the text packs about as tight as a set's.
std::string setLikeText(size_t bytes)
{
    std::string text;
    uint32_t state = 12345;
    while (text.size() < bytes) {
        state = state * 1103515245u + 12345u;
        text += "<FloatEvent Time=\"" + std::to_string(state % 100000) + "\" Value=\"" + std::to_string((state >> 8) % 1000) + "\" />\n";
    }
    return text;
}

// A stream made of a gzip member, and whether it is one whole member still.
struct StreamCase {
    const char* what;
    std::string packed;
    bool whole = false;
};

// The member as it is, after other data, damaged, cut, and with headers of other fields.
std::vector<StreamCase> streamsOf(const std::string& member)
{
    const std::string other = [] {
        const std::string second = repetitiveText(1000) + "second";
        const QByteArray packed = deflateGzip(second.data(), second.size());
        return std::string(packed.constData(), size_t(packed.size()));
    }();
    auto withByte = [&](size_t at, char value) {
        std::string changed = member;
        changed[at] = value;
        return changed;
    };
    // The member with a header of other flags and its fields before the deflate data.
    auto withHeader = [&](unsigned char flags, const std::string& fields) {
        std::string header = member.substr(0, 10);
        header[3] = char(flags);
        header += fields;
        if (flags & 2) {
            const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(header.data()), uInt(header.size()));
            header += { char(crc & 0xff), char((crc >> 8) & 0xff) };
        }
        return header + member.substr(10);
    };
    return {
        { "one whole member", member, true },
        { "an empty text", [] { const QByteArray p = deflateGzip("", 0); return std::string(p.constData(), size_t(p.size())); }() },
        { "zero bytes after the member", member + std::string(8, '\0') },
        { "two members", member + other },
        { "a wrong CRC", withByte(member.size() - 8, char(member[member.size() - 8] ^ 1)), true },
        { "a stated length one short", withByte(member.size() - 4, char(member[member.size() - 4] - 1)) },
        { "a stated length one long", withByte(member.size() - 4, char(member[member.size() - 4] + 1)) },
        { "damaged deflate data", withByte(member.size() / 2, char(member[member.size() / 2] ^ 0x55)) },
        { "cut in half", member.substr(0, member.size() / 2) },
        { "a name and a comment", withHeader(8 | 16, std::string("Song.als\0a comment\0", 19)), true },
        { "extra fields and a header CRC", withHeader(4 | 2, std::string("\x04\x00" "AB\x01\x00", 6)), true },
        { "all header fields", withHeader(1 | 2 | 4 | 8 | 16, std::string("\x00\x00name\0note\0", 12)), true },
        { "a name that runs to the end", withHeader(8, std::string(member.size(), 'n')).substr(0, member.size()) },
        { "a reserved flag", withHeader(0x20, "") },
    };
}

// Unchecked, a whole member gives zlib's text, or a text that fails the CRC it states; anything
// else may be left to the checked inflate.
void checkUnchecked(const std::string& packed, const std::optional<std::string>& expected, bool mustInflate)
{
    std::string unchecked(10, 'z');
    const std::optional<uint32_t> stated = inflateGzipUnchecked(unchecked, packed.data(), packed.size());
    EXPECT_TRUE(stated || !mustInflate);
    if (!stated)
        return;
    const uint32_t sum = uint32_t(crc32(0, reinterpret_cast<const Bytef*>(unchecked.data()), uInt(unchecked.size())));
    EXPECT_EQ(sum == *stated, expected.has_value());
    if (expected)
        EXPECT_TRUE(unchecked == *expected);
}

// Every stream made of the text's gzip member, inflated as zlib's stream alone inflates it. A
// text that packs as a set's does is inflated at once, unchecked too, when its member is whole.
template <class ZlibAlone>
void everyStreamOf(const std::string& text, const ZlibAlone& zlibAlone, bool packsAsASet)
{
    SCOPED_TRACE(text.size());
    const QByteArray made = deflateGzip(text.data(), text.size());
    const std::string member(made.constData(), size_t(made.size()));
    if (packsAsASet)
        EXPECT_LT(text.size(), member.size() * 16);
    for (const auto& [what, packed, whole] : streamsOf(member)) {
        SCOPED_TRACE(what);
        const std::optional<std::string> expected = zlibAlone(packed);
        std::optional<std::string> inflated;
        try {
            inflated = inflateAuto(packed.data(), packed.size());
        } catch (const CompressionError&) {
        }
        ASSERT_EQ(inflated.has_value(), expected.has_value());
        if (expected)
            EXPECT_TRUE(*inflated == *expected);
        // Into memory used before, of any size and content: the same text or the same refusal.
        for (const std::string& before : { std::string(), std::string(10, 'x'), std::string(text.size() * 2, 'y') }) {
            std::string into = before;
            bool refused = false;
            try {
                inflateAutoInto(into, packed.data(), packed.size());
            } catch (const CompressionError&) {
                refused = true;
            }
            EXPECT_EQ(refused, !expected.has_value()) << before.size();
            if (expected && !refused)
                EXPECT_TRUE(into == *expected) << before.size();
        }
        checkUnchecked(packed, expected, whole && packsAsASet);
    }
}

} // namespace

// A whole member is inflated at once; anything else about the stream goes zlib's way. Both give
// what zlib's stream alone gives: the first member's text, or a refusal.
TEST(Compression, EveryStreamInflatesAsZlibReadsIt)
{
    const auto zlibAlone = [](const std::string& packed) -> std::optional<std::string> {
        z_stream s {};
        inflateInit2(&s, 15 + 32);
        std::string out(packed.size() * 1100 + 64, '\0');
        s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
        s.avail_in = uInt(packed.size());
        s.next_out = reinterpret_cast<Bytef*>(out.data());
        s.avail_out = uInt(out.size());
        const int rc = inflate(&s, Z_FINISH);
        out.resize(out.size() - s.avail_out);
        inflateEnd(&s);
        return rc == Z_STREAM_END ? std::optional<std::string>(out) : std::nullopt;
    };
    // Text that packs far tighter than a set's, and text that packs as a set's does.
    everyStreamOf(repetitiveText(300000), zlibAlone, false);
    everyStreamOf(setLikeText(300000), zlibAlone, true);
}

// Streamed input of any size gives one gzip member that inflates to it, whether it is cut into
// blocks or not, and whatever the pieces it is written in.
TEST(GzipStream, OneMemberForAnySize)
{
    constexpr size_t B = GzipStream::kBlockBytes;
    struct Case {
        const char* what;
        size_t bytes;
        bool random;
        size_t piece;
    };
    const Case cases[] = {
        { "empty", 0, false, 1000 },
        { "one byte", 1, false, 1000 },
        { "a block less one", B - 1, false, 4093 },
        { "a block", B, false, B },
        { "a block and one", B + 1, false, 4093 },
        { "a block and one, in one write", B + 1, true, B + 1 },
        { "two blocks", 2 * B, true, 65536 },
        { "several blocks and a bit", 7 * B + 12345, false, 100003 },
        { "several blocks, byte by byte", 3 * B + 3, false, 1 },
        { "50 MB compressible", 50000000, false, 1 << 20 },
        { "50 MB incompressible", 50000000, true, 1 << 20 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string text = c.random ? randomBytes(c.bytes) : repetitiveText(c.bytes).substr(0, c.bytes);
        ASSERT_EQ(text.size(), c.bytes);
        const std::string packed = gzipStreamed(text, blockThreads(), c.piece);
        EXPECT_EQ(memberFault(packed, text), "");
        EXPECT_EQ(inflateAuto(packed.data(), packed.size()), text);
        if (c.bytes > 20000000)
            continue;
        // The bytes do not depend on how many workers made them, two (the fewest in blocks) or more.
        EXPECT_EQ(gzipStreamed(text, blockThreads() + 3, c.piece), packed);
        EXPECT_EQ(gzipStreamed(text, 2, c.piece), packed);
    }
}

// A set's text packs in blocks as tightly as in one stream: each block starts its window afresh,
// which costs little where the same elements come back every few lines.
TEST(GzipStream, BlocksPackASetsTextAsOneStreamDoes)
{
    std::mt19937_64 random(7);
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Ableton>\n";
    for (int id = 0; text.size() < 6 * GzipStream::kBlockBytes; ++id) {
        text += "\t\t\t\t\t\t<FloatEvent Id=\"" + std::to_string(id) + "\" Time=\"" + std::to_string(random() % 4096)
            + "\" Value=\"" + std::to_string(double(random() % 100000) / 1000) + "\" />\n";
        if (id % 16 == 0)
            text += "\t\t\t\t\t<AutomationTarget Id=\"" + std::to_string(id) + "\">\n\t\t\t\t\t\t<LockEnvelope Value=\"0\" />\n"
                "\t\t\t\t\t</AutomationTarget>\n";
    }
    text += "</Ableton>\n";
    const std::string blocks = gzipStreamed(text, blockThreads(), 1 << 16);
    const std::string single = gzipStreamed(text, 1, 1 << 16);
    EXPECT_EQ(memberFault(blocks, text), "");
    EXPECT_EQ(memberFault(single, text), "");
    EXPECT_LE(double(blocks.size()), double(single.size()) * 1.01);
}

// The sink failing at any point stops the stream with its own error, and the stream goes
// away cleanly with its workers; the sink hears nothing more once it has failed.
TEST(GzipStream, SinkFailureStopsTheStream)
{
    const std::string text = randomBytes(12 * GzipStream::kBlockBytes + 77);
    size_t calls = 0;
    {
        std::string out;
        GzipStream counting([&](const char* d, size_t n) { out.append(d, n), ++calls; }, blockThreads());
        counting.write(text.data(), text.size());
        counting.finish();
    }
    ASSERT_GT(calls, 4u);
    for (size_t failAt : { size_t(1), size_t(2), calls / 2, calls - 1, calls }) {
        SCOPED_TRACE(failAt);
        size_t seen = 0;
        size_t afterFailure = 0;
        bool threw = false;
        try {
            GzipStream gzip(
                [&](const char*, size_t) {
                    if (++seen > failAt)
                        ++afterFailure;
                    if (seen >= failAt)
                        throw SinkFailure("No space left on device");
                },
                blockThreads());
            for (size_t at = 0; at < text.size(); at += 50000)
                gzip.write(text.data() + at, std::min<size_t>(50000, text.size() - at));
            gzip.finish();
        } catch (const SinkFailure& e) {
            threw = true;
            EXPECT_STREQ(e.what(), "No space left on device");
        }
        EXPECT_TRUE(threw);
        EXPECT_EQ(afterFailure, 0u);
    }
}

// A stream given up half way (the serialiser threw) ends without a trailer and without waiting
// on work nobody wants.
TEST(GzipStream, AbandonedStreamEndsCleanly)
{
    const std::string text = randomBytes(20 * GzipStream::kBlockBytes);
    std::string out;
    {
        GzipStream gzip([&](const char* d, size_t n) { out.append(d, n); }, blockThreads());
        gzip.write(text.data(), text.size());
    }
    EXPECT_LT(out.size(), text.size());
    EXPECT_NE(memberFault(out, text), "");
}

// Saves deflate on the process's one pool: a stream starts no thread of its own, however many
// blocks it has under way, and many streams at once on several threads each come out whole.
TEST(GzipStream, DeflatesOnTheProcesssPoolWithoutThreadsOfItsOwn)
{
    if (!QDir(QStringLiteral("/proc/self/task")).exists())
        GTEST_SKIP() << "no /proc to count threads in";
    // The pool is made once, by its first use.
    tressom::forEachIndexInParallel(16, 16, [](size_t) {});
    const size_t before = processThreads();
    const std::string text = randomBytes(12 * GzipStream::kBlockBytes + 77);
    size_t most = 0;
    std::string out;
    GzipStream gzip(
        [&](const char* d, size_t n) {
            out.append(d, n);
            most = std::max(most, processThreads());
        },
        blockThreads());
    for (size_t at = 0; at < text.size(); at += 50000) {
        gzip.write(text.data() + at, std::min<size_t>(50000, text.size() - at));
        most = std::max(most, processThreads());
    }
    gzip.finish();
    EXPECT_EQ(memberFault(out, text), "");
    EXPECT_LE(most, before) << "threads started for one stream";

    const std::string expected = gzipStreamed(text, blockThreads(), 1 << 16);
    std::vector<std::string> results(6);
    std::vector<std::thread> savers;
    for (std::string& result : results)
        savers.emplace_back([&] { result = gzipStreamed(text, blockThreads(), 1 << 16); });
    for (std::thread& saver : savers)
        saver.join();
    for (const std::string& result : results)
        EXPECT_TRUE(result == expected);
}

// A stream made inside the pool's own work (a save among saves) deflates its blocks on its own
// thread, into the same bytes.
TEST(GzipStream, AStreamInsidePoolWorkGivesTheSameBytes)
{
    const std::string text = repetitiveText(5 * GzipStream::kBlockBytes + 999);
    const std::string expected = gzipStreamed(text, blockThreads(), 100003);
    std::vector<std::string> results(4);
    tressom::forEachIndexInParallel(results.size(), results.size(), [&](size_t i) {
        results[i] = gzipStreamed(text, blockThreads(), 100003);
    });
    for (const std::string& result : results)
        EXPECT_TRUE(result == expected);
}
