#pragma once
// A temporary User Library for sound tests: the override points at it while a test runs, and
// trees of empty files are made by name (the index needs names only).
#include "document/UserLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <initializer_list>

namespace soundtest {

class SampleTree : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        GuidePack::setUserLibraryOverride(userLibrary());
    }
    void TearDown() override { GuidePack::setUserLibraryOverride(QString()); }

    QString userLibrary() const { return tmp.filePath(QStringLiteral("User Library")); }
    QString data(const QString& relative = QString()) const
    {
        return QDir::cleanPath(userLibrary() + QStringLiteral("/ZelkCore/") + relative);
    }
    QString guideSamples() const { return data(QStringLiteral("Guide Samples")); }
    // An empty file (and its folders) at a path relative to the given folder.
    static QString touch(const QString& folder, const QString& relative, const QByteArray& bytes = QByteArray())
    {
        const QString path = QDir(folder).filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return path;
    }
    void guides(std::initializer_list<const char*> relatives)
    {
        for (const char* r : relatives)
            touch(guideSamples(), QString::fromUtf8(r));
    }
    QString guide(const char* relative) const { return QDir(guideSamples()).filePath(QString::fromUtf8(relative)); }

    QTemporaryDir tmp;
};

} // namespace soundtest
