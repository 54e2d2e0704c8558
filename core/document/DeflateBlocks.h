#pragma once
// Joining whole deflate streams into one: a compressor that only makes whole streams (libdeflate)
// can deflate the blocks of one gzip member side by side.
#include <string>

namespace tressom {

// Makes a whole raw deflate stream one that more deflate data may follow, as a sync flush leaves
// it: its final block is marked not final and an empty stored block follows, so that it ends on
// a byte boundary. False, and the stream untouched, when it does not walk as deflate data ending
// with its final block at its last byte.
bool reopenDeflateStream(std::string& stream);

} // namespace tressom
