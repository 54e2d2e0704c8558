#pragma once
// The stored (uncompressed) zip writer behind ZipArchive::write: large files go through at the
// speed of a plain copy, their CRC-32 taken on the way.
#include "foundation/ZipArchive.h"

#include <vector>

namespace tressom::ZipArchive {

// Writes the entries, in this order, to a temporary file beside the archive and renames it into
// place; the temporary file is removed on failure. Zip64 records appear only where sizes,
// offsets or the number of entries need them. Throws Error.
void writeStored(const QString& archivePath, const std::vector<Entry>& entries);

} // namespace tressom::ZipArchive
