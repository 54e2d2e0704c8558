#pragma once
// Which way a set carries its spoken guide (AbleSet cues plug-in, "+GUIDE" drum rack, guide
// audio track), and the same for set files.
#include "document/LaneKinds.h"
#include "document/XMLElement.h"

#include <QString>

namespace TemplateSongBuilder {

// Whether some PluginDevice within the element names the AbleSet cues plug-in.
bool hasAbleSetCuesPlugin(const XMLElement& element);
GuideLaneKind detectGuideLaneKind(const XMLElement& root);
// The kinds of a set file; none when the file cannot be loaded.
GuideLaneKind guideLaneKindOfSet(const QString& path);
ClickLaneKind clickLaneKindOfSet(const QString& path);

} // namespace TemplateSongBuilder
