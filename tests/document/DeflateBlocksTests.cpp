#include "document/DeflateBlocks.h"

#include <gtest/gtest.h>
#include <libdeflate.h>
#include <zlib.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using tressom::reopenDeflateStream;

namespace {

std::string deflated(const std::string& text, int level)
{
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(level), libdeflate_free_compressor);
    std::string out(libdeflate_deflate_compress_bound(compressor.get(), text.size()), '\0');
    out.resize(libdeflate_deflate_compress(compressor.get(), text.data(), text.size(), out.data(), out.size()));
    return out;
}

// What zlib inflates of raw deflate data, and whether it ended exactly at the data's end.
std::pair<std::string, bool> inflatedByZlib(const std::string& data, size_t most)
{
    z_stream s {};
    EXPECT_EQ(inflateInit2(&s, -15), Z_OK);
    std::string out(most + 1, '\0');
    s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    s.avail_in = uInt(data.size());
    s.next_out = reinterpret_cast<Bytef*>(out.data());
    s.avail_out = uInt(out.size());
    const int rc = inflate(&s, Z_FINISH);
    out.resize(out.size() - s.avail_out);
    const bool ended = rc == Z_STREAM_END && s.avail_in == 0;
    inflateEnd(&s);
    return { out, ended };
}

// Texts that give every kind of block: stored (random bytes), fixed codes (a few bytes),
// dynamic codes (text), and streams of many blocks; their lengths end the final block on every
// bit of a byte.
std::vector<std::string> texts()
{
    std::mt19937_64 random(11);
    std::vector<std::string> all { "", "a", "<Ableton/>\n" };
    for (size_t bytes : { 7, 100, 1000, 70000, 300000 }) {
        std::string noise(bytes, '\0');
        for (char& c : noise)
            c = char(random());
        all.push_back(noise);
    }
    for (int n = 1; n < 400; n += 7) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "<FloatEvent Time=\"" + std::to_string(random() % (n + 3)) + "\" Value=\"" + std::to_string(i % 5) + "\" />\n";
        all.push_back(text);
    }
    std::string large;
    for (int i = 0; large.size() < 2000000; ++i)
        large += "\t\t<MidiNoteEvent Time=\"" + std::to_string(random() % 9000) + "\" Duration=\"0.25\" Velocity=\"" + std::to_string(i % 127) + "\" />\n";
    all.push_back(large);
    return all;
}

} // namespace

// Streams reopened and joined, then ended by a whole one, inflate to the texts in order, at
// every level.
TEST(DeflateBlocks, ReopenedStreamsJoinIntoOne)
{
    const std::vector<std::string> all = texts();
    for (int level : { 1, 6, 12 }) {
        SCOPED_TRACE(level);
        std::string joined, expected;
        for (const std::string& text : all) {
            std::string stream = deflated(text, level);
            ASSERT_TRUE(reopenDeflateStream(stream)) << text.size() << " bytes";
            ASSERT_EQ(stream.substr(stream.size() - 4), std::string("\x00\x00\xff\xff", 4));
            // Each reopened stream is a sync-flushed one: it inflates alone to its text, without end.
            EXPECT_EQ(inflatedByZlib(stream, text.size()).first, text);
            joined += stream;
            expected += text;
        }
        joined += deflated("the end", level);
        expected += "the end";
        const auto [out, ended] = inflatedByZlib(joined, expected.size());
        EXPECT_TRUE(ended);
        EXPECT_TRUE(out == expected);
    }
}

// A stream cut short, with bytes after its end, already reopened, or with bytes changed is
// refused and left as it was, or, where a change still walks, reopened; never read past.
TEST(DeflateBlocks, BrokenStreamsAreRefusedUntouched)
{
    std::string text;
    for (int i = 0; i < 3000; ++i)
        text += "<Event Time=\"" + std::to_string(i % 97) + "\" />\n";
    const std::string whole = deflated(text, 6);
    ASSERT_GT(whole.size(), 100u);

    std::vector<std::string> refused { whole + '\0', whole + "abc" };
    for (size_t cut = 0; cut < whole.size(); cut += 1 + cut / 8)
        refused.push_back(whole.substr(0, cut));
    std::string reopened = whole;
    ASSERT_TRUE(reopenDeflateStream(reopened));
    refused.push_back(reopened);
    std::string reserved = whole;
    reserved[0] = char(reserved[0] | 6);
    refused.push_back(reserved);
    for (const std::string& stream : refused) {
        std::string copy = stream;
        EXPECT_FALSE(reopenDeflateStream(copy)) << stream.size() << " bytes";
        EXPECT_EQ(copy, stream);
    }

    std::mt19937_64 random(5);
    for (int i = 0; i < 2000; ++i) {
        std::string changed = whole;
        changed[size_t(random() % changed.size())] ^= char(1 + random() % 255);
        const std::string before = changed;
        if (!reopenDeflateStream(changed))
            EXPECT_EQ(changed, before);
    }
}
