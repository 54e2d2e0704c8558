#pragma once
// Sample file references: a song's relative references turned into absolute ones while it is
// still known where the song's own set lies, so they survive being moved into another set.
#include "document/ProjectRoot.h"
#include "document/XMLElement.h"

#include <QString>
#include <vector>

namespace ALSMerger {

// Rewrites every FileRef below the element for the set file it was written for: current-layout
// references of path type "1" (set folder) and "3" (project folder) that resolve to an existing
// file get that absolute Path, a "3" one also becomes type "0" with an empty relative path;
// older-layout references are rebuilt in the current layout.
void rewriteFileRefs(const XMLElement& element, const QString& setFilePath);
// The same for references already found, in document order. Returns whether an older-layout
// reference was rebuilt: only that replaces elements (and so perhaps Ids) of the set.
bool rewriteFileRefs(const std::vector<XMLElement>& fileRefs, const QString& setFilePath);

} // namespace ALSMerger
