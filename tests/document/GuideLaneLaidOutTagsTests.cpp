// The tags found in one read of a text, with its CRC taken along, against zlib's crc32 and a
// plain place-by-place rule: lengths around the widths the loops step by, odd starts, a large
// buffer, and the ways a processor without the wide instructions takes.
#include "document/GuideLaneLaidOutTags.h"

#include "foundation/Crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

using namespace TemplateSongBuilder::GuideLaneScan;
namespace Crc32 = tressom::Crc32;
using tressom::PairWidth;

namespace {

// Text dense in every piece the rule looks at, across every boundary of 32 and 128 bytes.
std::string tagText(size_t size, unsigned seed)
{
    static const char* const kPieces[] = { "<Dr", "<Dx", "<D", "<Pl", "<PL", "<P", "</Pl", "</Px", "</P", "\n\t\t\t</", "\n\t\t</", "\r\n\t\t\t</",
        "\n\t\t\t<P", "<", "/", "D", "P", "l", "r", "\t", "\n", "\r\n", "x" };
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size)
        text += kPieces[random() % std::size(kPieces)];
    text.resize(size);
    return text;
}

// What findTags promises, read off the text one place at a time, after a first place of 1.
std::vector<uint32_t> plainTags(const std::string& t, size_t from, size_t to)
{
    std::vector<uint32_t> out { 1 };
    for (size_t i = from; i < to; ++i) {
        const std::string_view rest = std::string_view(t).substr(i, 4);
        if (rest.starts_with("<Dr") || rest.starts_with("<Pl") || rest.starts_with("</Pl") || (rest.starts_with("</") && t[i - 4] == '\n'))
            out.push_back(uint32_t(i));
    }
    return out;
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
// update() may take, and the search alone at every width: the slower ones are what a processor
// without the wide instructions runs. A tag whose last byte is the range's last is found.
TEST(GuideLaneLaidOutTags, FindWhatThePlainRuleFindsAndSumAsZlib)
{
    const std::string text = tagText((size_t(1) << 20) + 4096, 1);
    const std::vector<size_t> lengths { 0, 1, 31, 32, 33, 127, 128, 129, 255, 256, 257, 4095, 65536 + 77, size_t(1) << 20 };
    const std::vector<size_t> starts { 4, 5, 7, 21, 67, 100 };
    for (Crc32::Method method : methodsThisProcessorRuns()) {
        const UsingMethod using_(method);
        int failures = 0;
        for (size_t length : lengths)
            for (size_t from : starts)
                for (uint32_t start : { 0u, 0x9E3779B9u }) {
                    const size_t to = from + length;
                    std::vector<uint32_t> found { 1 };
                    const uint32_t crc = updateFindingTags(start, text.data(), from, to, found);
                    const bool crcHolds = crc == uint32_t(crc32_z(start, reinterpret_cast<const unsigned char*>(text.data()) + from, length));
                    if ((!crcHolds || found != plainTags(text, from, to)) && ++failures <= 5)
                        ADD_FAILURE() << "method " << int(method) << ", length " << length << ", from " << from
                                      << (crcHolds ? ": the places differ" : ": the CRC differs");
                }
        EXPECT_EQ(failures, 0) << "method " << int(method);
    }
    for (PairWidth width : { PairWidth::one, PairWidth::sse2, PairWidth::avx2 }) {
        if (width > tressom::widestPairWidth())
            continue;
        for (size_t from : starts)
            for (size_t length : { size_t(0), size_t(1), size_t(31), size_t(32), size_t(33), size_t(65), size_t(65000) }) {
                std::vector<uint32_t> found { 1 };
                findTagsWith(width, text.data(), from, from + length, found);
                EXPECT_EQ(found, plainTags(text, from, from + length)) << "width " << int(width) << ", from " << from << ", length " << length;
            }
    }
    std::string edge(400, 'x');
    edge.replace(253, 4, "</Pl");
    std::vector<uint32_t> found;
    updateFindingTags(0, edge.data(), 0, 256, found);
    EXPECT_EQ(found, std::vector<uint32_t> { 253 });
}
