#include "sound/SoundLibraryWatcher.h"

#include "document/UserLibrary.h"

#include <QDir>

SoundLibraryWatcher::SoundLibraryWatcher(QString userLibrary, std::function<void(const SoundLibrary&)> onChange,
    std::function<void()> onTree)
    : m_current(SoundLibrary::load(userLibrary))
    , m_userLibrary(std::move(userLibrary))
    , m_onChange(std::move(onChange))
    , m_onTree(std::move(onTree))
{
}

void SoundLibraryWatcher::start()
{
    stop();
    const QString folder = GuidePack::dataFolder(m_userLibrary);
    QDir().mkpath(folder); // a failure only means nothing is watched
    // The folder watcher is owned here and dies with this object, so no late delivery can
    // reach a watcher that is gone.
    m_watcher = std::make_unique<FolderWatcher>(folder, 0.4, [this] { folderChanged(); });
    m_watcher->start();
}

void SoundLibraryWatcher::stop() { m_watcher.reset(); }

bool SoundLibraryWatcher::reload()
{
    SoundLibrary::FileState state;
    SoundLibrary loaded = SoundLibrary::load(m_userLibrary, state, &m_resets);
    if (loaded == m_current)
        return false;
    m_current = std::move(loaded);
    if (m_onChange)
        m_onChange(m_current);
    return true;
}

void SoundLibraryWatcher::folderChanged()
{
    reload();
    if (m_onTree)
        m_onTree();
}
