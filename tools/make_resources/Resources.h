#pragma once
// The core package's template resources, each made from scratch.
#include "document/ALSDocument.h"
#include "document/LiveVersion.h"

#include <memory>
#include <string>

namespace resources {

// "TracksTemplate.als": every control lane the lane writers copy from, in one Live 12 set.
std::unique_ptr<ALSDocument> tracksTemplate();
// "SetTemplate.als" / "SetTemplate11.als": the bare base of a default build.
std::unique_ptr<ALSDocument> setTemplate(LiveVersion version);
// "Skeleton.als" / "Skeleton11.als": the pattern of a converted stems download, and in its
// Live 11 form the master track donor.
std::unique_ptr<ALSDocument> skeleton(LiveVersion version);
// "ClipTemplate.xml": one audio clip that serves both Live versions.
std::string clipTemplate();
// "AUPitch.xml": the AUPitch plug-in device.
std::string auPitch();

} // namespace resources
