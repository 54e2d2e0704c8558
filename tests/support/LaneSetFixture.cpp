/*
 * Serves one XML fixture either parsed in memory or gzipped on disk, where the stem beside it is
 * just the text RIFF, a file to be found, not played.
 */
#include "support/LaneSetFixture.h"

#include "support/TestSupport.h"

#include <QDir>

namespace lanefixture {

std::unique_ptr<ALSDocument> load()
{
    return ALSDocument::fromXMLText(testsupport::readFixture(QStringLiteral("lanes/lane-set.xml")));
}

QString write(const QString& folder)
{
    const QDir dir(folder);
    testsupport::writeBytes(dir.filePath(QStringLiteral("Audio/Bass.wav")), "RIFF");
    return testsupport::writeGzip(dir.filePath(QStringLiteral("Song/Song.als")), testsupport::readFixture(QStringLiteral("lanes/lane-set.xml")));
}

} // namespace lanefixture
