#pragma once
// Sizes shown to people.
#include <QString>
#include <cstdint>

namespace tressom {

// A byte count in decimal units as a file manager shows it ("1.5 MB").
QString formattedFileSize(int64_t bytes);

} // namespace tressom
