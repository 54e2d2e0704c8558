#pragma once
// Which way a set carries its spoken guide (AbleSet cues plug-in, "+GUIDE" drum rack, guide
// audio track), and the same for set files.
#include "document/LaneKinds.h"
#include "document/XMLElement.h"

#include <QString>
#include <optional>

namespace TemplateSongBuilder {

// The guide-lane tag a track name begins with ("+LOOPGUIDE", "+JUMPGUIDE", "+GUIDE", tried in
// that order): the upper-cased name equals the tag or starts with the tag and a blank. Nothing
// for any other name, also one with a blank before the tag.
std::optional<QString> guideLaneTag(const QString& name);

// Whether some PluginDevice within the element names the AbleSet cues plug-in.
bool hasAbleSetCuesPlugin(const XMLElement& element);
GuideLaneKind detectGuideLaneKind(const XMLElement& root);
// The kinds of a set file; none when the file cannot be loaded.
GuideLaneKind guideLaneKindOfSet(const QString& path);
ClickLaneKind clickLaneKindOfSet(const QString& path);

} // namespace TemplateSongBuilder
