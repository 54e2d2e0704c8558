#pragma once
// Watching one folder and everything below it (Linux inotify), delivered on the thread that
// started it through its event loop. The first event after a quiet spell is delivered at once;
// events within the latency after a delivery are gathered into one later delivery.
#include <QString>
#include <functional>
#include <memory>

class QSocketNotifier;
class QTimer;

class FolderWatcher {
public:
    FolderWatcher(QString path, double latencySeconds, std::function<void()> onChange);
    ~FolderWatcher();
    FolderWatcher(const FolderWatcher&) = delete;
    FolderWatcher& operator=(const FolderWatcher&) = delete;

    // (Re)starts watching; an empty path or a failed start watches nothing.
    void start();
    void stop();

    bool isWatching() const { return m_fd >= 0; }
    // No delivery is due and no batch window is open.
    bool isQuiet() const;

private:
    void readEvents();
    void changed();
    void batchEnded();
    void watchTree(const QString& folder);
    void watchParent();

    QString m_path;
    int m_latencyMs;
    std::function<void()> m_onChange;
    int m_fd = -1;
    int m_parentWatch = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::unique_ptr<QTimer> m_timer;
    bool m_pending = false;
    bool m_warnedFull = false;
    // Watch descriptor -> folder, to add the folders that appear below it.
    std::unique_ptr<struct FolderWatchTable> m_watches;
};
