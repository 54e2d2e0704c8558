#pragma once
// The tags the look at a laid-out set's track list acts on, found in one read of its text; where
// the processor folds 256 bits at a time, the text's CRC-32 is taken along the same read, so the
// text comes from memory once.
#include "foundation/BytePairs.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace TemplateSongBuilder::GuideLaneScan {

// Appends to `out`, in order, each "<" in text[from, to) that starts "<Dr", "<Pl" or "</Pl", or
// starts "</" four bytes after a line feed: every tag the look acts on (a drum rack, a plug-in's
// start and end, a track's end three tabs deep) and few others. Bytes from 4 before `from` to 32
// past `to` must be readable; places must fit 32 bits.
void findTags(const char* text, size_t from, size_t to, std::vector<uint32_t>& out);
// The same, and Crc32::update() of text[from, to) after the bytes that gave `crc`, in one read
// where update() takes the 256- or 512-bit folds.
uint32_t updateFindingTags(uint32_t crc, const char* text, size_t from, size_t to, std::vector<uint32_t>& out);
// findTags a given number of places at a time, no wider than tressom::widestPairWidth(). For
// tests.
void findTagsWith(tressom::PairWidth width, const char* text, size_t from, size_t to, std::vector<uint32_t>& out);

} // namespace TemplateSongBuilder::GuideLaneScan
