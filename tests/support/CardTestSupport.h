#pragma once
// A temporary tree for song-card tests: the User Library and the Cards folder point into it
// before anything runs, so no card can land under the real home folder.
#include <QString>
#include <QTemporaryDir>
#include <filesystem>
#include <gtest/gtest.h>

namespace testsupport {

class CardTree : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A path inside the tree.
    QString path(const QString& relative) const;
    // Creates the file (and its folders) with the given bytes; returns its path.
    QString touch(const QString& relative, const QByteArray& bytes = QByteArray());
    QString mkdir(const QString& relative);
    QString userLibrary() const { return path(QStringLiteral("User Library")); }
    QString cards() const { return path(QStringLiteral("Cards")); }

    QTemporaryDir tmp;
};

// Sets a file's modification time relative to another one (seconds may be fractional).
void setTimeRelative(const QString& file, const QString& reference, double seconds);
std::filesystem::file_time_type fileTime(const QString& file);

} // namespace testsupport
