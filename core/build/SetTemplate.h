#pragma once
// The set templates that ship with the application: a bare base for default builds, one per Live
// version.
#include "document/LiveVersion.h"

#include <QString>

namespace SetTemplate {

// "SetTemplate" for Live 12, "SetTemplate11" for Live 11 (extension "als").
QString resourceName(LiveVersion version);
// The shipped template of the version; stops the process when the resource is missing.
QString bundledTemplateURL(LiveVersion version);

} // namespace SetTemplate
