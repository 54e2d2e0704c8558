#pragma once
// The CRC-32 of zip and gzip, with the same results as zlib's crc32, folded with carry-less
// multiplication where the processor has it: zlib's own runs at a fraction of the speed a large
// file is read and written at.
#include <cstddef>
#include <cstdint>

namespace tressom::Crc32 {

// The ways of taking it, slowest first.
enum class Method {
    // zlib's crc32_z: on every processor.
    zlib,
    // 128-bit folds (PCLMULQDQ).
    pclmul,
    // 256-bit folds (VPCLMULQDQ on AVX2).
    avx2,
    // 512-bit folds (VPCLMULQDQ on AVX-512).
    avx512,
};

// The fastest method this processor and system can run, found once.
Method fastest();
// Whether this processor and system can run the method.
bool supported(Method method);

// The method update() takes: fastest() unless use() chose another.
Method current();
// Makes update() take this method from now on, in every thread; it must be supported. For
// tests and benchmarks that run the zip code through the slower methods.
void use(Method method);

// The CRC of `size` more bytes after those that gave `crc` (0 to start), as zlib's crc32_z.
uint32_t update(uint32_t crc, const void* data, size_t size);
inline uint32_t of(const void* data, size_t size) { return update(0, data, size); }

// The same through one given method; it must be supported. For tests and benchmarks.
uint32_t updateWith(Method method, uint32_t crc, const void* data, size_t size);

} // namespace tressom::Crc32
