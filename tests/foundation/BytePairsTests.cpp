// The search for byte pairs at every width against a plain byte-by-byte search: lengths around
// the widths the loops step by, odd starts, and the ways a processor without the wide
// instructions takes.
#include "foundation/BytePairs.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

using tressom::BytePairs;
using tressom::PairWidth;

namespace {

constexpr BytePairs kTags { '<', { 'D', 'P', '/' } };

// XML-like text dense in pairs, and pairs across every boundary of 16, 32 and 64 bytes: each
// byte one of a few, so "<" and its followers come often and in runs.
std::string pairText(size_t size, unsigned seed)
{
    static constexpr char kBytes[] = { '<', '<', 'D', 'P', '/', 'a', '\t', '\n', '"', '>' };
    std::mt19937 random(seed);
    std::string text(size, ' ');
    for (char& c : text)
        c = kBytes[random() % sizeof kBytes];
    return text;
}

std::vector<uint32_t> plainPairs(const std::string& text, size_t from, size_t to, const BytePairs& pairs)
{
    std::vector<uint32_t> out;
    for (size_t at = from; at < to; ++at) {
        const char next = text[at + 1];
        if (text[at] == pairs.lead && (next == pairs.follow[0] || next == pairs.follow[1] || next == pairs.follow[2]))
            out.push_back(uint32_t(at));
    }
    return out;
}

} // namespace

// Each width this processor runs, forced in turn, finds what the plain search finds,
// with a pair that straddles the end of the range (its follower the byte at `to`) found.
TEST(BytePairs, EveryWidthFindsThePlainSearchsPlaces)
{
    const std::string text = pairText(70000, 2);
    for (PairWidth width : { PairWidth::one, PairWidth::sse2, PairWidth::avx2 }) {
        if (width > tressom::widestPairWidth())
            continue;
        for (size_t from : { size_t(0), size_t(5), size_t(33) })
            for (size_t length : { size_t(0), size_t(1), size_t(15), size_t(16), size_t(31), size_t(32), size_t(65), size_t(65000) }) {
                std::vector<uint32_t> found;
                tressom::findBytePairsWith(width, text.data(), from, from + length, kTags, found);
                EXPECT_EQ(found, plainPairs(text, from, from + length, kTags)) << "width " << int(width) << ", from " << from << ", length " << length;
            }
    }
    std::string edge(400, 'x');
    edge[255] = '<';
    edge[256] = 'P';
    std::vector<uint32_t> found;
    tressom::findBytePairs(edge.data(), 0, 256, kTags, found);
    EXPECT_EQ(found, std::vector<uint32_t> { 255 });
}
