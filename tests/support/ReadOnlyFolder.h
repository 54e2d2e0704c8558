#pragma once
// A folder that takes no writes: for a user, a folder without write permission; for root, who
// may write anywhere, a small file system mounted read-only. What `prepare` writes into it
// first stays readable. Writable again when it goes.
#include "support/SmallDisk.h"

#include <QString>
#include <functional>
#include <memory>

namespace testsupport {

class ReadOnlyFolder {
public:
    ReadOnlyFolder(const QString& folder, const std::function<void()>& prepare = {});
    ~ReadOnlyFolder();
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    bool ready() const { return m_ready; }
    // The system's words for a write refused there ("Permission denied", "Read-only file system").
    QString reason() const { return m_reason; }

private:
    QString m_folder;
    std::unique_ptr<SmallDisk> m_disk;
    bool m_ready = false;
    QString m_reason;
};

} // namespace testsupport
