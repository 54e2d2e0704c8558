#pragma once
// The carry-less folds the CRC-32 routines share, for the files that take the CRC; not for
// other callers. They follow Intel's "Fast CRC Computation for Generic Polynomials Using
// PCLMULQDQ": the data is kept as a few 128-bit remainders, each moved forward over the bytes that
// follow by a carry-less multiplication with x^n mod P, then reduced to 32 bits. The bit order is
// reflected, as zip's CRC is; each constant is bit-reflected (x^n mod P) shifted left by one, for
// the n that moves the low and the high half of a 128-bit lane forward by the distance of the
// fold. Only these functions are compiled for the instructions they use; the rest of the program
// stays generic, and they run only once the processor is known to have them.
#include <cstddef>
#include <cstdint>

#if defined(__x86_64__)
#include <immintrin.h>

namespace tressom::Crc32::Fold {

// Moves each 128-bit lane forward by 512 bits (64 bytes), 128 bits, (256-bit registers) 1024
// bits or (512-bit registers) 2048 bits: x^(n+32) for the low half, x^(n-32) for the high half.
constexpr long long kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr long long kFold1024Low = 0x1e88ef372, kFold1024High = 0x14a7fe880;
constexpr long long kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr long long kFold2048Low = 0x11542778a, kFold2048High = 0x1322d1430;
// 96 bits to 64: x^64 mod P.
constexpr long long kFold64 = 0x163cd6124;
// Barrett reduction: P and floor(x^64 / P), both reflected.
constexpr long long kPolynomial = 0x1db710641, kMu = 0x1f7011641;

#define TRESSOM_CRC_PCLMUL __attribute__((target("pclmul,sse4.1")))
#define TRESSOM_CRC_AVX2 __attribute__((target("avx2,vpclmulqdq,pclmul,sse4.1")))
#define TRESSOM_CRC_AVX512 __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

TRESSOM_CRC_PCLMUL inline __m128i load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
TRESSOM_CRC_AVX2 inline __m256i load256(const unsigned char* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
TRESSOM_CRC_AVX512 inline __m512i load512(const unsigned char* at) { return _mm512_loadu_si512(at); }

TRESSOM_CRC_PCLMUL inline __m128i fold128(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four remainders of consecutive 16 bytes, then `size` more bytes (a multiple of 16) to one
// 32-bit remainder.
TRESSOM_CRC_PCLMUL inline uint32_t finish(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const unsigned char* p, size_t size)
{
    const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
    x1 = fold128(x1, k128, x2);
    x1 = fold128(x1, k128, x3);
    x1 = fold128(x1, k128, x4);
    for (; size >= 16; p += 16, size -= 16)
        x1 = fold128(x1, k128, load(p));

    // 128 bits to 96, then to 64.
    const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), _mm_clmulepi64_si128(x1, k128, 0x10));
    const __m128i k64 = _mm_set_epi64x(0, kFold64);
    x1 = _mm_xor_si128(_mm_srli_si128(x1, 4), _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k64, 0x00));

    // Barrett reduction to 32 bits.
    const __m128i barrett = _mm_set_epi64x(kMu, kPolynomial);
    __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), barrett, 0x10);
    t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), barrett, 0x00);
    return uint32_t(_mm_extract_epi32(_mm_xor_si128(x1, t), 1));
}

TRESSOM_CRC_AVX2 inline __m256i fold256(__m256i x, __m256i k, __m256i next)
{
    return _mm256_xor_si256(_mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x00), _mm256_clmulepi64_epi128(x, k, 0x11)), next);
}

// Four 256-bit remainders of 128 bytes at a time: the widest folds of a processor with
// VPCLMULQDQ but without AVX-512 (most laptops of recent years).
struct Fold256 {
    __m256i y0, y1, y2, y3;

    // The first 128 bytes, loaded, after those that gave the inverted remainder `crc`.
    TRESSOM_CRC_AVX2 Fold256(uint32_t crc, __m256i first0, __m256i first1, __m256i first2, __m256i first3)
        : y0(_mm256_xor_si256(first0, _mm256_zextsi128_si256(_mm_cvtsi32_si128(int(crc)))))
        , y1(first1)
        , y2(first2)
        , y3(first3)
    {
    }

    // The next 128 bytes, loaded.
    TRESSOM_CRC_AVX2 void add(__m256i next0, __m256i next1, __m256i next2, __m256i next3)
    {
        const __m256i k1024 = _mm256_set_epi64x(kFold1024High, kFold1024Low, kFold1024High, kFold1024Low);
        y0 = fold256(y0, k1024, next0);
        y1 = fold256(y1, k1024, next1);
        y2 = fold256(y2, k1024, next2);
        y3 = fold256(y3, k1024, next3);
    }

    // The inverted remainder after `size` more bytes (a multiple of 16).
    TRESSOM_CRC_AVX2 uint32_t finish(const unsigned char* p, size_t size)
    {
        // The first two registers moved 64 bytes on, onto the last two: four lanes in a row.
        const __m256i k512 = _mm256_set_epi64x(kFold512High, kFold512Low, kFold512High, kFold512Low);
        const __m256i low = fold256(y0, k512, y2);
        const __m256i high = fold256(y1, k512, y3);
        return Fold::finish(_mm256_castsi256_si128(low), _mm256_extracti128_si256(low, 1), _mm256_castsi256_si128(high),
            _mm256_extracti128_si256(high, 1), p, size);
    }
};

TRESSOM_CRC_AVX512 inline __m512i fold512(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// Four 512-bit remainders of 256 bytes at a time, the CRC's running state in the widest loop.
struct Fold512 {
    __m512i z0, z1, z2, z3;

    // The first 256 bytes, loaded, after those that gave the inverted remainder `crc`.
    TRESSOM_CRC_AVX512 Fold512(uint32_t crc, __m512i first0, __m512i first1, __m512i first2, __m512i first3)
        : z0(_mm512_xor_si512(first0, _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc)))))
        , z1(first1)
        , z2(first2)
        , z3(first3)
    {
    }

    // The next 256 bytes, loaded.
    TRESSOM_CRC_AVX512 void add(__m512i next0, __m512i next1, __m512i next2, __m512i next3)
    {
        const __m512i k2048 = _mm512_set_epi64(kFold2048High, kFold2048Low, kFold2048High, kFold2048Low, kFold2048High, kFold2048Low, kFold2048High, kFold2048Low);
        z0 = fold512(z0, k2048, next0);
        z1 = fold512(z1, k2048, next1);
        z2 = fold512(z2, k2048, next2);
        z3 = fold512(z3, k2048, next3);
    }

    // The inverted remainder after `size` more bytes (a multiple of 16).
    TRESSOM_CRC_AVX512 uint32_t finish(const unsigned char* p, size_t size)
    {
        const __m512i k512 = _mm512_set_epi64(kFold512High, kFold512Low, kFold512High, kFold512Low, kFold512High, kFold512Low, kFold512High, kFold512Low);
        __m512i z = fold512(fold512(fold512(z0, k512, z1), k512, z2), k512, z3);
        for (; size >= 64; p += 64, size -= 64)
            z = fold512(z, k512, load512(p));
        // Masked extracts: the plain ones start from an undefined register GCC warns about.
        return Fold::finish(_mm512_maskz_extracti32x4_epi32(0xF, z, 0), _mm512_maskz_extracti32x4_epi32(0xF, z, 1),
            _mm512_maskz_extracti32x4_epi32(0xF, z, 2), _mm512_maskz_extracti32x4_epi32(0xF, z, 3), p, size);
    }
};

} // namespace tressom::Crc32::Fold

#endif
