#include "foundation/Crc32.h"

#include "foundation/Crc32Fold.h"

#include <atomic>
#include <zlib.h>

namespace tressom::Crc32 {

namespace {

uint32_t zlibUpdate(uint32_t crc, const unsigned char* data, size_t size)
{
    return uint32_t(crc32_z(crc, data, size));
}

#if defined(__x86_64__)

using namespace Fold;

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

// The same with four 256-bit registers of two lanes each; `size` is at least 128.
TRESSOM_CRC_AVX2 uint32_t foldAvx2(uint32_t crc, const unsigned char* p, size_t size)
{
    Fold256 fold(crc, load256(p), load256(p + 32), load256(p + 64), load256(p + 96));
    p += 128;
    size -= 128;
    for (; size >= 128; p += 128, size -= 128)
        fold.add(load256(p), load256(p + 32), load256(p + 64), load256(p + 96));
    return fold.finish(p, size);
}

// The same with four 512-bit registers of four lanes each; `size` is at least 256.
TRESSOM_CRC_AVX512 uint32_t foldAvx512(uint32_t crc, const unsigned char* p, size_t size)
{
    Fold512 fold(crc, load512(p), load512(p + 64), load512(p + 128), load512(p + 192));
    p += 256;
    size -= 256;
    for (; size >= 256; p += 256, size -= 256)
        fold.add(load512(p), load512(p + 64), load512(p + 128), load512(p + 192));
    return fold.finish(p, size);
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
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("vpclmulqdq"))
        return Method::avx2;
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
    if (method == Method::avx2 && size >= 128)
        return folded(foldAvx2, crc, bytes, size);
    if (method != Method::zlib && size >= 64)
        return folded(foldPclmul, crc, bytes, size);
#else
    (void)method;
#endif
    return zlibUpdate(crc, bytes, size);
}

uint32_t update(uint32_t crc, const void* data, size_t size) { return updateWith(current(), crc, data, size); }

} // namespace tressom::Crc32
