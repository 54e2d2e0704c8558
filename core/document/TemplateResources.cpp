#include "document/TemplateResources.h"

#include "document/ALSDocument.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QtGlobal>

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

const QString& clipTemplate()
{
    // Read once, under the run-once guard of a local static.
    static const QString text = [] {
        const QString name = QStringLiteral("ClipTemplate.xml");
        const std::optional<QByteArray> bytes = tressom::readFile(ZelkCore::requiredResource(name));
        if (!bytes)
            qFatal("ZelkCore bundle is missing its %s resource.", qPrintable(name));
        return QString::fromUtf8(*bytes);
    }();
    return text;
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
