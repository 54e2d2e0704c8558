#include "support/TestResourceBundle.h"

#include "document/ALSDocument.h"
#include "support/TestSupport.h"

#include <QDir>

namespace testsupport {

TestResourceBundle::TestResourceBundle()
    : m_bundle(QDir(m_folder.path()).filePath(QStringLiteral("ZelkCore_ZelkCore.bundle")))
{
    QDir().mkpath(m_bundle);
    ZelkCore::setResourceBundleOverride(m_bundle);
}

TestResourceBundle::~TestResourceBundle()
{
    ZelkCore::setResourceBundleOverride(QString());
}

QString TestResourceBundle::addGzipped(const QString& resourceName, const QString& fixture)
{
    return writeGzip(QDir(m_bundle).filePath(resourceName), readFixture(fixture));
}

Skeleton11Bundle::Skeleton11Bundle()
    : m_skeleton(addGzipped(QStringLiteral("Skeleton11.als"), QStringLiteral("conform/Skeleton11.xml")))
    , m_live12Skeleton(addGzipped(QStringLiteral("Skeleton.als"), QStringLiteral("conform/Skeleton.xml")))
{
}

} // namespace testsupport
