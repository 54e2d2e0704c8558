#pragma once
// Keeps the last loaded sound library and tells its owner, on the owner's thread, when the
// library on disk changed and when anything in the data folder changed.
#include "sound/FolderWatcher.h"
#include "sound/SoundLibrary.h"

#include <functional>
#include <memory>

class SoundLibraryWatcher {
public:
    SoundLibraryWatcher(QString userLibrary, std::function<void(const SoundLibrary&)> onChange,
        std::function<void()> onTree = {});

    // Watches the data folder (made when missing); starting again replaces the watch.
    void start();
    void stop();
    // Loads the library; when it differs from current, stores it and calls onChange.
    bool reload();

    // The owner sets it to a library it saved itself, so its own write reports no change.
    const SoundLibrary& current() const { return m_current; }
    void setCurrent(const SoundLibrary& library) { m_current = library; }
    // The values the last reload found wrong and reset (SoundLibrary::load).
    const QStringList& resets() const { return m_resets; }

    const FolderWatcher* folderWatcher() const { return m_watcher.get(); }

    // The notification name the owner posts when the guide family folders changed.
    static const char* guideFamiliesChanged() { return "ZelkGuideFamiliesChanged"; }

private:
    void folderChanged();

    SoundLibrary m_current;
    QStringList m_resets;
    QString m_userLibrary;
    std::unique_ptr<FolderWatcher> m_watcher;
    std::function<void(const SoundLibrary&)> m_onChange;
    std::function<void()> m_onTree;
};
