#pragma once
// Which way a set carries its spoken guide (AbleSet cues plug-in, "+GUIDE" drum rack, guide
// audio track), and the same for set files.
#include "document/LaneKinds.h"
#include "document/XMLElement.h"

#include <QString>
#include <optional>
#include <string_view>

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
// The guide kind detectGuideLaneKind gives a set's XML text once parsed, found in one pass over
// the text that keeps only what the kind depends on (no tree). Text laid out as Live lays out a
// set (one tag a line, indented by tabs as deep as its element) is taken at its layout's word:
// only the tags the kind depends on are looked at, and nothing past the track list. Other text
// is read tag by tag. Nothing when the text holds what the scan does not take as the parse
// would (damaged or unusual XML, a value holding a NUL).
std::optional<GuideLaneKind> scanGuideLaneKind(std::string_view xml);
// guideLaneKindOfSet through that scan of the file's text inflated; a set the scan cannot tell,
// or that does not inflate, is read whole, which tells why it cannot be read.
GuideLaneKind scannedGuideLaneKindOfSet(const QString& path);
ClickLaneKind clickLaneKindOfSet(const QString& path);

} // namespace TemplateSongBuilder
