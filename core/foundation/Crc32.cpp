#include "foundation/Crc32.h"

#include <atomic>
#include <zlib.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// The folds follow Intel's "Fast CRC Computation for Generic Polynomials Using PCLMULQDQ": the
// data is kept as a few 128-bit remainders, each moved forward over the bytes that follow by a
// carry-less multiplication with x^n mod P, then reduced to 32 bits. The bit order is reflected,
// as zip's CRC is; each constant is bit-reflected (x^n mod P) shifted left by one, for the n that
// moves the low and the high half of a 128-bit lane forward by the distance of the fold.
// Only these functions are compiled for the instructions they use; the rest of the program stays
// generic, and they run only once the processor is known to have them.

namespace tressom::Crc32 {

namespace {

uint32_t zlibUpdate(uint32_t crc, const unsigned char* data, size_t size)
{
    return uint32_t(crc32_z(crc, data, size));
}

#if defined(__x86_64__)

// Moves each 128-bit lane forward by 512 bits (64 bytes), 128 bits, or (512-bit registers)
// 2048 bits: x^(n+32) for the low half, x^(n-32) for the high half.
constexpr long long kFold512Low = 0x154442bd4, kFold512High = 0x1c6e41596;
constexpr long long kFold128Low = 0x1751997d0, kFold128High = 0x0ccaa009e;
constexpr long long kFold2048Low = 0x11542778a, kFold2048High = 0x1322d1430;
// 96 bits to 64: x^64 mod P.
constexpr long long kFold64 = 0x163cd6124;
// Barrett reduction: P and floor(x^64 / P), both reflected.
constexpr long long kPolynomial = 0x1db710641, kMu = 0x1f7011641;

#define TRESSOM_CRC_PCLMUL __attribute__((target("pclmul,sse4.1")))
#define TRESSOM_CRC_AVX512 __attribute__((target("avx512f,vpclmulqdq,pclmul,sse4.1")))

TRESSOM_CRC_PCLMUL inline __m128i load(const unsigned char* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
TRESSOM_CRC_AVX512 inline __m512i load512(const unsigned char* at) { return _mm512_loadu_si512(at); }

TRESSOM_CRC_PCLMUL inline __m128i fold128(__m128i x, __m128i k, __m128i next)
{
    return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00), _mm_clmulepi64_si128(x, k, 0x11)), next);
}

// Four remainders of consecutive 16 bytes, then `size` more bytes (a multiple of 16) to one
// 32-bit remainder.
TRESSOM_CRC_PCLMUL uint32_t finish(__m128i x1, __m128i x2, __m128i x3, __m128i x4, const unsigned char* p, size_t size)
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

// `crc` is the inverted remainder, as zlib keeps it inside; `size` is at least 64 and a
// multiple of 16.
TRESSOM_CRC_PCLMUL uint32_t foldPclmul(uint32_t crc, const unsigned char* p, size_t size)
{
    __m128i x1 = _mm_xor_si128(load(p), _mm_cvtsi32_si128(int(crc)));
    __m128i x2 = load(p + 16);
    __m128i x3 = load(p + 32);
    __m128i x4 = load(p + 48);
    p += 64;
    size -= 64;
    const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
    for (; size >= 64; p += 64, size -= 64) {
        x1 = fold128(x1, k512, load(p));
        x2 = fold128(x2, k512, load(p + 16));
        x3 = fold128(x3, k512, load(p + 32));
        x4 = fold128(x4, k512, load(p + 48));
    }
    return finish(x1, x2, x3, x4, p, size);
}

TRESSOM_CRC_AVX512 inline __m512i fold512(__m512i x, __m512i k, __m512i next)
{
    return _mm512_ternarylogic_epi64(_mm512_clmulepi64_epi128(x, k, 0x00), _mm512_clmulepi64_epi128(x, k, 0x11), next, 0x96);
}

// The same with four 512-bit registers of four lanes each; `size` is at least 256.
TRESSOM_CRC_AVX512 uint32_t foldAvx512(uint32_t crc, const unsigned char* p, size_t size)
{
    __m512i z0 = _mm512_xor_si512(load512(p), _mm512_zextsi128_si512(_mm_cvtsi32_si128(int(crc))));
    __m512i z1 = load512(p + 64);
    __m512i z2 = load512(p + 128);
    __m512i z3 = load512(p + 192);
    p += 256;
    size -= 256;
    const __m512i k2048 = _mm512_set_epi64(kFold2048High, kFold2048Low, kFold2048High, kFold2048Low, kFold2048High, kFold2048Low, kFold2048High, kFold2048Low);
    for (; size >= 256; p += 256, size -= 256) {
        z0 = fold512(z0, k2048, load512(p));
        z1 = fold512(z1, k2048, load512(p + 64));
        z2 = fold512(z2, k2048, load512(p + 128));
        z3 = fold512(z3, k2048, load512(p + 192));
    }
    const __m512i k512 = _mm512_set_epi64(kFold512High, kFold512Low, kFold512High, kFold512Low, kFold512High, kFold512Low, kFold512High, kFold512Low);
    z1 = fold512(z0, k512, z1);
    z2 = fold512(z1, k512, z2);
    z3 = fold512(z2, k512, z3);
    for (; size >= 64; p += 64, size -= 64)
        z3 = fold512(z3, k512, load512(p));
    // Masked extracts: the plain ones start from an undefined register GCC warns about.
    return finish(_mm512_maskz_extracti32x4_epi32(0xF, z3, 0), _mm512_maskz_extracti32x4_epi32(0xF, z3, 1), _mm512_maskz_extracti32x4_epi32(0xF, z3, 2),
        _mm512_maskz_extracti32x4_epi32(0xF, z3, 3), p, size);
}

// The folded part through `fold`, the last bytes (fewer than 16) through zlib.
uint32_t folded(uint32_t (*fold)(uint32_t, const unsigned char*, size_t), uint32_t crc, const unsigned char* data, size_t size)
{
    const size_t whole = size & ~size_t(15);
    crc = ~fold(~crc, data, whole);
    return zlibUpdate(crc, data + whole, size - whole);
}

#endif

Method detect()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    if (!__builtin_cpu_supports("pclmul") || !__builtin_cpu_supports("sse4.1"))
        return Method::zlib;
    // The processor's flags for AVX-512 are set only where the system saves its registers.
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq"))
        return Method::avx512;
    return Method::pclmul;
#else
    return Method::zlib;
#endif
}

} // namespace

Method fastest()
{
    static const Method method = detect();
    return method;
}

bool supported(Method method) { return method <= fastest(); }

namespace {

std::atomic<Method>& chosen()
{
    static std::atomic<Method> method { fastest() };
    return method;
}

} // namespace

Method current() { return chosen().load(std::memory_order_relaxed); }

void use(Method method) { chosen().store(supported(method) ? method : Method::zlib, std::memory_order_relaxed); }

uint32_t updateWith(Method method, uint32_t crc, const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
#if defined(__x86_64__)
    // Below these sizes the set-up of a fold costs more than it saves.
    if (method == Method::avx512 && size >= 256)
        return folded(foldAvx512, crc, bytes, size);
    if (method != Method::zlib && size >= 64)
        return folded(foldPclmul, crc, bytes, size);
#else
    (void)method;
#endif
    return zlibUpdate(crc, bytes, size);
}

uint32_t update(uint32_t crc, const void* data, size_t size) { return updateWith(current(), crc, data, size); }

} // namespace tressom::Crc32
