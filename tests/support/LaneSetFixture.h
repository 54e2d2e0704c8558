#pragma once
// The lane set (tests/fixtures/lanes/lane-set.xml): one Live 12 song set carrying every control
// lane, three audio stems and references to missing media.
#include "document/ALSDocument.h"

#include <QString>
#include <memory>

namespace lanefixture {

// The lane set parsed.
std::unique_ptr<ALSDocument> load();
// Writes it gzipped as "<folder>/Song/Song.als", with the stem its Bass track finds by relative
// path at "<folder>/Audio/Bass.wav"; returns the set's path.
QString write(const QString& folder);

} // namespace lanefixture
