#pragma once
// The media a set refers to that cannot be found on disk.
#include "document/XMLElement.h"

#include <QStringList>

namespace TemplateSongBuilder {

// File names (with extension) of missing audio references, each once, in document order.
// Relative paths are resolved against the set's folder.
QStringList sampleFileRefs(const XMLElement& root, const QString& setFolder);

} // namespace TemplateSongBuilder
