#pragma once
// Where a byte stands followed by one of a few others (the tags of a few kinds in XML text),
// found many places at a time: a scan of large text reads it at the speed of memory.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tressom {

struct BytePairs {
    char lead;
    // The bytes that may follow it; a pair with fewer repeats one.
    char follow[3];
};

// How many places a search looks at a time, widest last.
enum class PairWidth { one, sse2, avx2 };

// The widest this processor runs, found once.
PairWidth widestPairWidth();

// Appends to `out` each place in text[from, to) where `pairs.lead` stands followed by one of
// `pairs.follow`, in order. The byte at `to` is read as the follower of the last; bytes up to 32
// past `to` must be readable. Places must fit 32 bits.
void findBytePairs(const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out);
// The same a given number of places at a time, no wider than widestPairWidth(). For tests.
void findBytePairsWith(PairWidth width, const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out);

} // namespace tressom
