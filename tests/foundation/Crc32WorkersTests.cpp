// CRC-32 on worker threads: runs of pieces, split or taken at once, give zlib's CRC of their
// bytes in one go, whatever the number of threads.
#include "foundation/Crc32Workers.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <zlib.h>

using tressom::Crc32Workers;

namespace {

uint32_t wholeCrc(const std::string& bytes)
{
    return uint32_t(crc32_z(0, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::string pattern(size_t size, unsigned seed)
{
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i)
        bytes[i] = char(((i + seed) * 2654435761u) >> 13);
    return bytes;
}

} // namespace

// Each run is a list of piece sizes; small pieces are taken at once, large ones split over the
// threads, and runs follow each other without a gap.
TEST(Crc32Workers, RunsOfPiecesGiveTheCrcOfTheirBytes)
{
    const std::vector<std::vector<std::vector<size_t>>> cases {
        { {} },
        { { 0 }, { 1 } },
        { { 100, 70000, 5 } },
        { { 1 << 20 }, { (1 << 20) - 3, 3 }, {} },
        { { 10, 1 << 20, 10, 600000, 64 << 10, (64 << 10) - 1 } },
        { { 3 << 20 }, { 1 }, { 300000, 300000 } },
    };
    for (unsigned threads : { 0u, 1u, 2u, 3u }) {
        for (const std::vector<std::vector<size_t>>& runs : cases) {
            Crc32Workers crcs(threads);
            // All bytes first: pieces are read until they are taken.
            std::vector<std::vector<std::string>> bytes;
            unsigned seed = 0;
            for (const std::vector<size_t>& run : runs) {
                bytes.emplace_back();
                for (size_t size : run)
                    bytes.back().push_back(pattern(size, ++seed));
            }
            std::vector<std::pair<Crc32Workers::Ticket, Crc32Workers::Ticket>> tickets;
            for (const std::vector<std::string>& run : bytes) {
                const Crc32Workers::Ticket first = crcs.next();
                for (const std::string& piece : run)
                    crcs.add(piece.data(), piece.size());
                tickets.emplace_back(first, crcs.next());
            }
            for (size_t r = 0; r < runs.size(); ++r) {
                std::string joined;
                for (const std::string& piece : bytes[r])
                    joined += piece;
                EXPECT_EQ(crcs.take(tickets[r].first, tickets[r].second), wholeCrc(joined))
                    << "threads " << threads << ", run " << r << " of " << runs.size() << ", " << joined.size() << " bytes";
            }
        }
    }
}

// A caller reuses memory once the pieces read from it are done.
TEST(Crc32Workers, WaitingForPiecesLeavesThemDone)
{
    Crc32Workers crcs(2);
    std::string block = pattern(1 << 20, 1);
    std::string joined;
    const Crc32Workers::Ticket first = crcs.next();
    for (int i = 0; i < 20; ++i) {
        const Crc32Workers::Ticket end = crcs.add(block.data(), block.size());
        joined += block;
        crcs.waitBefore(end);
        EXPECT_TRUE(crcs.doneBefore(end));
        block = pattern(block.size(), unsigned(i + 2));
    }
    EXPECT_EQ(crcs.take(first, crcs.next()), wholeCrc(joined));
}
