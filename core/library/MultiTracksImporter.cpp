#include "library/MultiTracksImporter.h"

#include "document/ALSDocument.h"
#include "foundation/Text.h"

namespace MultiTracksImporter {

QString tracksTemplateURL()
{
    return ZelkCore::requiredResource(QStringLiteral("TracksTemplate.als"));
}

QString skeletonURL(LiveVersion version)
{
    const QString name = version == LiveVersion::live11 ? QStringLiteral("Skeleton11") : QStringLiteral("Skeleton");
    return ZelkCore::requiredResource(name + QStringLiteral(".als"));
}

void setTrackName(const XMLElement& track, const QString& name)
{
    // Names come from file names; characters XML cannot hold would make the set unreadable.
    const std::string value = tressom::ss(tressom::xmlSafe(name));
    for (const char* path : { "Name/EffectiveName", "Name/UserName" }) {
        XMLElement element = track.element(path);
        if (element)
            element.setAttribute("Value", value);
    }
}

} // namespace MultiTracksImporter
