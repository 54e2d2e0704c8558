#include "support/SmallDisk.h"

#include "foundation/Files.h"

#include <QDir>
#include <cerrno>
#include <sys/mount.h>

namespace testsupport {

SmallDisk::SmallDisk(const QString& folder, const char* size)
    : m_point(tressom::encodeFileName(folder))
{
    QDir().mkpath(folder);
    const QByteArray options = QByteArray("size=") + size;
    m_mounted = ::mount("tmpfs", m_point.constData(), "tmpfs", 0, options.constData()) == 0;
    if (!m_mounted)
        m_error = tressom::errnoText(errno);
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_point.constData(), MNT_DETACH);
}

} // namespace testsupport
