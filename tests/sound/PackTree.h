#pragma once
// A temporary User Library for the pack tests, with the system's temporary folder moved inside
// the test's folder so that a temporary folder left behind shows; tiny recordings written
// through AudioFile and zips through the zip writer.
#include "audio/AudioFile.h"
#include "foundation/ZipArchive.h"
#include "sound/SampleTree.h"
#include "support/CardPrinters.h"

#include <QDirIterator>
#include <sndfile.h>
#include <vector>

namespace soundtest {

class PackTree : public SampleTree {
protected:
    void SetUp() override
    {
        SampleTree::SetUp();
        m_savedTmp = qgetenv("TMPDIR");
        QDir().mkpath(temporaryFolder());
        qputenv("TMPDIR", QFile::encodeName(temporaryFolder()));
    }
    void TearDown() override
    {
        if (m_savedTmp.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", m_savedTmp);
        SampleTree::TearDown();
    }

    QString temporaryFolder() const { return tmp.filePath(QStringLiteral("system-tmp")); }
    QString path(const QString& relative) const { return tmp.filePath(relative); }

    // Every path below the folder, relative and sorted; empty for a missing folder.
    static QStringList treeOf(const QString& folder)
    {
        QStringList paths;
        QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        while (it.hasNext())
            paths << QDir(folder).relativeFilePath(it.next());
        paths.sort();
        return paths;
    }

    // A recording whose sample n of channel c is n * 7 + c (in 16-bit steps), so a crop shows
    // which frames it kept.
    static QString recording(const QString& path, int64_t frames, int channels = 1, int format = SF_FORMAT_WAV | SF_FORMAT_PCM_16,
        int rate = 8000)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        std::vector<int32_t> samples;
        samples.reserve(size_t(frames * channels));
        for (int64_t n = 0; n < frames; ++n)
            for (int c = 0; c < channels; ++c)
                samples.push_back(int32_t(((n * 7 + c) % 30000) << 16));
        QString error;
        if (!AudioFile::write(path, { format, rate, channels }, samples, &error))
            ADD_FAILURE() << "cannot write " << path.toStdString() << ": " << error.toStdString();
        return path;
    }

    // Zips everything below the folder.
    static QString zipFolder(const QString& folder, const QString& zip)
    {
        QDir().mkpath(QFileInfo(zip).absolutePath());
        tressom::ZipArchive::write(zip, tressom::ZipArchive::folderEntries(folder), tressom::ZipArchive::Compression::deflate);
        return zip;
    }

private:
    QByteArray m_savedTmp;
};

} // namespace soundtest
