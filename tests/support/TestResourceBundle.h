#pragma once
// A temporary core resource folder for tests: resources are written into it from readable
// fixtures, and the core's resource lookup points at it while the object lives.
#include <QString>
#include <QTemporaryDir>

namespace testsupport {

class TestResourceBundle {
public:
    TestResourceBundle();
    ~TestResourceBundle();
    TestResourceBundle(const TestResourceBundle&) = delete;
    TestResourceBundle& operator=(const TestResourceBundle&) = delete;

    // The bundle folder ("ZelkCore_ZelkCore.bundle" inside a temporary folder).
    QString path() const { return m_bundle; }
    // Gzips a fixture (path below tests/fixtures) into the bundle as `resourceName`; returns its path.
    QString addGzipped(const QString& resourceName, const QString& fixture);

private:
    QTemporaryDir m_folder;
    QString m_bundle;
};

// A bundle holding the hand-written skeletons: Live 11's as "Skeleton11.als" and Live 12's as
// "Skeleton.als".
class Skeleton11Bundle : public TestResourceBundle {
public:
    Skeleton11Bundle();
    QString skeleton() const { return m_skeleton; }
    QString live12Skeleton() const { return m_live12Skeleton; }

private:
    QString m_skeleton;
    QString m_live12Skeleton;
};

} // namespace testsupport
