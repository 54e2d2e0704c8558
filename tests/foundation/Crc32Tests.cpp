// The folded CRC-32 against zlib's crc32 on every method this processor runs, zlib's own
// included: each length around the fold widths, every alignment, running CRCs, uneven pieces.
#include "foundation/Crc32.h"

#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace Crc32 = tressom::Crc32;
using Crc32::Method;

namespace {

uint32_t zlibCrc(uint32_t crc, const unsigned char* data, size_t size) { return uint32_t(crc32_z(crc, data, size)); }

std::vector<unsigned char> randomBytes(size_t size, unsigned seed)
{
    std::mt19937 random(seed);
    std::vector<unsigned char> bytes(size);
    for (unsigned char& b : bytes)
        b = static_cast<unsigned char>(random());
    return bytes;
}

std::vector<Method> supportedMethods()
{
    std::vector<Method> methods;
    for (Method m : { Method::zlib, Method::pclmul, Method::avx2, Method::avx512 })
        if (Crc32::supported(m))
            methods.push_back(m);
    return methods;
}

std::string nameOf(Method m)
{
    switch (m) {
    case Method::zlib: return "zlib";
    case Method::pclmul: return "pclmul";
    case Method::avx2: return "avx2";
    case Method::avx512: return "avx512";
    }
    return "?";
}

// Every length up to a few fold widths, then the lengths on either side of each multiple of
// the widths the folds step by (16, 64, 128, 256 bytes) up to a few KB.
std::vector<size_t> lengths()
{
    std::vector<size_t> sizes;
    for (size_t n = 0; n <= 600; ++n)
        sizes.push_back(n);
    for (size_t n = 608; n <= 4200; n += 16)
        for (size_t d : { size_t(0), size_t(1), size_t(15) })
            sizes.push_back(n - d);
    return sizes;
}

} // namespace

TEST(Crc32, MethodsAreFoundOnce)
{
    EXPECT_TRUE(Crc32::supported(Method::zlib));
    EXPECT_TRUE(Crc32::supported(Crc32::fastest()));
    const std::string text = "123456789";
    for (Method m : supportedMethods())
        EXPECT_EQ(Crc32::updateWith(m, 0, text.data(), text.size()), 0xCBF43926u) << nameOf(m);
#if defined(__x86_64__)
    if (__builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1"))
        EXPECT_TRUE(Crc32::supported(Method::pclmul));
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq"))
        EXPECT_EQ(Crc32::fastest(), Method::avx512);
    else if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq"))
        EXPECT_EQ(Crc32::fastest(), Method::avx2);
#endif
}

// Each length at each of 16 alignments, after three different running CRCs, for random bytes
// and for runs of 0x00 and 0xFF (where a CRC not mixed into the first bytes would still pass
// for zero data).
TEST(Crc32, MatchesZlibForEveryLengthAndAlignment)
{
    const size_t most = 4200 + 16;
    std::vector<std::vector<unsigned char>> buffers { randomBytes(most, 1), std::vector<unsigned char>(most, 0),
        std::vector<unsigned char>(most, 0xFF) };
    const std::vector<size_t> sizes = lengths();
    for (Method m : supportedMethods()) {
        int failures = 0;
        for (const std::vector<unsigned char>& buffer : buffers) {
            for (size_t size : sizes) {
                for (size_t align = 0; align < 16; ++align) {
                    for (uint32_t start : { 0u, 0xFFFFFFFFu, 0x9E3779B9u }) {
                        const unsigned char* p = buffer.data() + align;
                        const uint32_t expected = zlibCrc(start, p, size);
                        const uint32_t got = Crc32::updateWith(m, start, p, size);
                        if (got != expected && ++failures <= 5)
                            ADD_FAILURE() << nameOf(m) << ": size " << size << ", alignment " << align << ", start " << start
                                          << ", first byte " << int(buffer[0]);
                    }
                }
            }
        }
        EXPECT_EQ(failures, 0) << nameOf(m);
    }
}

// A CRC carried over pieces of uneven sizes, as files arrive block by block, equals the CRC of
// the whole; the dispatching entry point agrees with the method it picks.
TEST(Crc32, RunningCrcOverUnevenPieces)
{
    const std::vector<unsigned char> bytes = randomBytes(3 << 20, 2);
    const uint32_t whole = zlibCrc(0, bytes.data(), bytes.size());
    const std::vector<size_t> steps { 1, 15, 16, 17, 63, 64, 65, 255, 256, 257, 1000, 4097, 65536 + 3, 1 << 20 };
    for (Method m : supportedMethods()) {
        uint32_t crc = 0;
        size_t at = 0;
        for (size_t i = 0; at < bytes.size(); ++i) {
            const size_t size = std::min(steps[i % steps.size()], bytes.size() - at);
            crc = Crc32::updateWith(m, crc, bytes.data() + at, size);
            at += size;
        }
        EXPECT_EQ(crc, whole) << nameOf(m);
    }
    uint32_t crc = 0;
    for (size_t at = 0; at < bytes.size(); at += 777777)
        crc = Crc32::update(crc, bytes.data() + at, std::min<size_t>(777777, bytes.size() - at));
    EXPECT_EQ(crc, whole);
    EXPECT_EQ(Crc32::of(bytes.data(), bytes.size()), whole);
}

// Large buffers run the wide loops for a long time, at an odd start and length.
TEST(Crc32, LargeBuffers)
{
    const std::vector<unsigned char> bytes = randomBytes((48 << 20) + 40, 3);
    for (size_t size : { size_t(16) << 20, (size_t(48) << 20) + 37 }) {
        const unsigned char* p = bytes.data() + 3;
        const uint32_t expected = zlibCrc(0, p, size);
        for (Method m : supportedMethods())
            EXPECT_EQ(Crc32::updateWith(m, 0, p, size), expected) << nameOf(m) << ", size " << size;
    }
}
