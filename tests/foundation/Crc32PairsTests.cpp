// The CRC-32 taken with the search for byte pairs, and the search alone at every width, against
// zlib's crc32 and a plain byte-by-byte search: lengths around the widths the loops step by, odd
// starts, a large buffer, and the ways a processor without the wide instructions takes.
#include "foundation/BytePairs.h"
#include "foundation/Crc32.h"
#include "foundation/Crc32Pairs.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace Crc32 = tressom::Crc32;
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

uint32_t zlibCrcOfRange(uint32_t crc, const std::string& text, size_t from, size_t to)
{
    return uint32_t(crc32_z(crc, reinterpret_cast<const unsigned char*>(text.data()) + from, to - from));
}

std::vector<Crc32::Method> methodsThisProcessorRuns()
{
    std::vector<Crc32::Method> methods;
    for (Crc32::Method m : { Crc32::Method::zlib, Crc32::Method::pclmul, Crc32::Method::avx2, Crc32::Method::avx512 })
        if (Crc32::supported(m))
            methods.push_back(m);
    return methods;
}

// Makes update() take a method for the life of the object, then the one it took before.
struct UsingMethod {
    explicit UsingMethod(Crc32::Method method) : before(Crc32::current()) { Crc32::use(method); }
    ~UsingMethod() { Crc32::use(before); }
    Crc32::Method before;
};

} // namespace

// Each length from the table at odd and even starts, after a running CRC, through every method
// update() may take: the slower ones are what a processor without the wide folds runs.
TEST(Crc32Pairs, MatchesZlibAndAPlainSearch)
{
    const std::string text = pairText((size_t(1) << 20) + 4096, 1);
    std::vector<size_t> lengths { 0, 1, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 255, 256, 257, 511, 512, 513, 4095, 65536, 65536 + 77, size_t(1) << 20 };
    for (Crc32::Method method : methodsThisProcessorRuns()) {
        const UsingMethod using_(method);
        int failures = 0;
        for (size_t length : lengths)
            for (size_t from : { size_t(0), size_t(1), size_t(3), size_t(17), size_t(63), size_t(100) })
                for (uint32_t start : { 0u, 0x9E3779B9u }) {
                    const size_t to = from + length;
                    std::vector<uint32_t> found { 7 };
                    const uint32_t crc = Crc32::updateFindingPairs(start, text.data(), from, to, kTags, found);
                    std::vector<uint32_t> expected { 7 };
                    const std::vector<uint32_t> plain = plainPairs(text, from, to, kTags);
                    expected.insert(expected.end(), plain.begin(), plain.end());
                    if ((crc != zlibCrcOfRange(start, text, from, to) || found != expected) && ++failures <= 5)
                        ADD_FAILURE() << "method " << int(method) << ", length " << length << ", from " << from << ", start " << start
                                      << (found != expected ? ": the places differ" : ": the CRC differs");
                }
        EXPECT_EQ(failures, 0) << "method " << int(method);
    }
}

// The search alone, each width this processor runs forced in turn, finds what the plain one
// finds, with a pair that straddles the end of the range (its follower the byte at `to`) found.
TEST(Crc32Pairs, EveryWidthFindsThePlainSearchsPlaces)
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
    Crc32::updateFindingPairs(0, edge.data(), 0, 256, kTags, found);
    EXPECT_EQ(found, std::vector<uint32_t> { 255 });
}
