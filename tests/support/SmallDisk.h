#pragma once
// A small tmpfs mounted for one test (the tests run as root): a full disk, or a second file
// system to move across. Unmounted when it goes.
#include <QByteArray>
#include <QString>

namespace testsupport {

class SmallDisk {
public:
    // Creates the folder and mounts a tmpfs of that size ("320k", "4m") on it.
    SmallDisk(const QString& folder, const char* size);
    ~SmallDisk();
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }
    // Why it could not be mounted.
    QString error() const { return m_error; }

private:
    QByteArray m_point;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testsupport
