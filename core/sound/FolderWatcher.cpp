/*
 * Turns the inotify events of a folder tree into callbacks spaced by the latency. start() opens
 * one descriptor and watches the parent and then the tree; the socket notifier calls readEvents()
 * from the event loop, which drains the queue, adds watches for new folders and ends in changed().
 * changed() and batchEnded() share the single-shot timer and m_pending: a running timer is the
 * open batch window, the flag an event seen inside it.
 */
#include "sound/FolderWatcher.h"

#include "foundation/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTimer>
#include <QtDebug>
#include <cerrno>
#include <sys/inotify.h>
#include <unistd.h>
#include <unordered_map>

struct FolderWatchTable {
    std::unordered_map<int, QString> folders;
};

namespace {

constexpr uint32_t treeEvents = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO
    | IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW;
// The parent is watched only to see the folder itself made again after it was removed.
constexpr uint32_t parentEvents = IN_CREATE | IN_MOVED_TO | IN_ONLYDIR | IN_DONT_FOLLOW;

} // namespace

FolderWatcher::FolderWatcher(QString path, double latencySeconds, std::function<void()> onChange)
    : m_path(std::move(path))
    , m_latencyMs(int(latencySeconds * 1000))
    , m_onChange(std::move(onChange))
    , m_watches(std::make_unique<FolderWatchTable>())
{
}

// Defined here because the unique_ptr members can only delete FolderWatchTable, QTimer and
// QSocketNotifier where those types are complete.
FolderWatcher::~FolderWatcher() { stop(); }

void FolderWatcher::start()
{
    stop();
    if (m_path.isEmpty())
        return;
    m_fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0)
        return;
    m_timer = std::make_unique<QTimer>();
    m_timer->setSingleShot(true);
    m_timer->setInterval(m_latencyMs);
    m_timer->callOnTimeout([this] { batchEnded(); });
    m_notifier = std::make_unique<QSocketNotifier>(qintptr(m_fd), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { readEvents(); });
    watchParent();
    watchTree(m_path);
}

void FolderWatcher::stop()
{
    // The notifier goes before its descriptor is closed, so it never listens on a closed or reused
    // number. Closing the inotify descriptor drops all its watches, so none is removed singly.
    m_notifier.reset();
    m_timer.reset();
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_parentWatch = -1;
    m_pending = false;
    m_watches->folders.clear();
}

bool FolderWatcher::isQuiet() const { return !m_pending && !(m_timer && m_timer->isActive()); }

void FolderWatcher::watchParent()
{
    const QString parent = QFileInfo(QDir::cleanPath(m_path)).absolutePath();
    m_parentWatch = inotify_add_watch(m_fd, tressom::encodeFileName(parent).constData(), parentEvents);
}

void FolderWatcher::watchTree(const QString& folder)
{
    QStringList folders { folder };
    QDirIterator it(folder, QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    for (const QString& f : folders) {
        const int wd = inotify_add_watch(m_fd, tressom::encodeFileName(f).constData(), treeEvents);
        if (wd >= 0) {
            // Watching a folder that is already watched returns its existing descriptor, so
            // walking the tree again overwrites entries instead of doubling them.
            m_watches->folders[wd] = f;
            continue;
        }
        // Any other failure, such as a folder deleted since it was listed, skips just that folder.
        if (errno == ENOSPC) {
            // Out of watches: keep the ones made, say so once.
            if (!m_warnedFull)
                qWarning("Watching %s: the system's limit of folder watches is reached; changes in further folders go unseen.",
                    qUtf8Printable(m_path));
            m_warnedFull = true;
            return;
        }
    }
}

void FolderWatcher::readEvents()
{
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool any = false;
    bool rescan = false;
    const QString leaf = QFileInfo(QDir::cleanPath(m_path)).fileName();
    // The descriptor is non-blocking, so read fails once the queue is empty and the loop ends.
    while (true) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length <= 0)
            break;
        for (ssize_t at = 0; at < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            const QString name = event->len ? tressom::decodeFileName(QByteArray(event->name)) : QString();
            // Tested before the parent: an overflow event carries descriptor -1, which would equal
            // m_parentWatch when the parent could not be watched. Events were lost, so the whole
            // tree is walked again for folders that appeared unseen.
            if (event->mask & IN_Q_OVERFLOW) {
                any = rescan = true;
                continue;
            }
            if (event->wd == m_parentWatch) {
                // The watched folder made again (or moved in) after it went away.
                if (name == leaf) {
                    any = true;
                    watchTree(m_path);
                }
                continue;
            }
            // The kernel has dropped this watch and may follow a deletion already reported, so
            // only the table entry goes; it is no change in itself.
            if (event->mask & IN_IGNORED) {
                m_watches->folders.erase(event->wd);
                continue;
            }
            any = true;
            if ((event->mask & IN_ISDIR) && (event->mask & (IN_CREATE | IN_MOVED_TO))) {
                auto folder = m_watches->folders.find(event->wd);
                if (folder != m_watches->folders.end())
                    watchTree(QDir(folder->second).filePath(name)); // with whatever it already holds
            }
        }
    }
    if (rescan)
        watchTree(m_path);
    if (any)
        changed();
}

void FolderWatcher::changed()
{
    if (m_timer->isActive()) {
        m_pending = true;
        return;
    }
    m_timer->start();
    m_onChange(); // last: the owner may stop this watcher from inside
}

void FolderWatcher::batchEnded()
{
    if (!m_pending)
        return;
    // Cleared and the timer restarted before the callback, so steady changes give one delivery per
    // latency. At 500 ms, events at 0, 100 and 300 ms deliver at 0 and 500 ms.
    m_pending = false;
    m_timer->start();
    m_onChange();
}
