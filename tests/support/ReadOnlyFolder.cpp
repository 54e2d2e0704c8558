/*
 * Write refusal rests on a different mechanism for root, since permission bits do not bind it.
 * Either way `prepare` runs before the folder is locked, and `m_ready` stays false if a step
 * fails.
 */
#include "support/ReadOnlyFolder.h"

#include "foundation/Files.h"

#include <QDir>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testsupport {

ReadOnlyFolder::ReadOnlyFolder(const QString& folder, const std::function<void()>& prepare) : m_folder(folder)
{
    const QByteArray path = tressom::encodeFileName(folder);
    if (::geteuid() != 0) {
        QDir().mkpath(folder);
        if (prepare)
            prepare();
        m_ready = ::chmod(path.constData(), 0500) == 0;
        m_reason = tressom::errnoText(EACCES);
        return;
    }
    m_disk = std::make_unique<SmallDisk>(folder, "1m");
    if (!m_disk->mounted())
        return;
    if (prepare)
        prepare();
    // MS_REMOUNT changes the flags of the mounted disk in place, so what `prepare` wrote stays
    // there.
    m_ready = ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    m_reason = tressom::errnoText(EROFS);
}

ReadOnlyFolder::~ReadOnlyFolder()
{
    if (!m_disk)
        ::chmod(tressom::encodeFileName(m_folder).constData(), 0700);
}

} // namespace testsupport
