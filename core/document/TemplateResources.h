#pragma once
// The template sets that set writers start from (the stems importer first among them), and the
// track naming they share.
#include "document/LiveVersion.h"
#include "document/XMLElement.h"

#include <QString>

namespace MultiTracksImporter {

// "TracksTemplate.als" among the core resources; stops the process when it is missing.
QString tracksTemplateURL();
// "Skeleton.als" for Live 12, "Skeleton11.als" for Live 11; stops the process when missing.
QString skeletonURL(LiveVersion version);
// The text of "ClipTemplate.xml" among the core resources (one audio clip element), read once per
// process; stops the process when the resource is missing or unreadable.
const QString& clipTemplate();
// Sets Name/EffectiveName and Name/UserName Value to the name, each only where it exists.
void setTrackName(const XMLElement& track, const QString& name);

} // namespace MultiTracksImporter
