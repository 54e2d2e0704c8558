#pragma once
// The CRC-32 of text and the places of byte pairs in it, taken in one read of the text where
// the processor folds 256 or 512 bits at a time: a scan of large text that must also be summed then
// reads it from memory once, not twice.
#include "foundation/BytePairs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tressom::Crc32 {

// Crc32::update() of text[from, to) after the bytes that gave `crc`, and findBytePairs() of the
// same range into `out`. Bytes up to 32 past `to` must be readable. Unless update() takes the
// 256-bit folds, or the 512-bit ones with the processor comparing 64 bytes at a time (see
// Crc32::use), the two are taken one after the other.
uint32_t updateFindingPairs(uint32_t crc, const char* text, size_t from, size_t to, const BytePairs& pairs, std::vector<uint32_t>& out);

} // namespace tressom::Crc32
