/*
 * Picks the bundled set template for a Live version; versions other than `live11` get the plain
 * `SetTemplate`.
 */
#include "build/SetTemplate.h"

#include "document/ALSDocument.h"

namespace SetTemplate {

QString resourceName(LiveVersion version)
{
    return version == LiveVersion::live11 ? QStringLiteral("SetTemplate11") : QStringLiteral("SetTemplate");
}

QString bundledTemplateURL(LiveVersion version)
{
    return ZelkCore::requiredResource(resourceName(version) + QStringLiteral(".als"));
}

} // namespace SetTemplate
