#include "library/StemProbe.h"

#include "audio/AudioFile.h"

#include <QDir>
#include <QFileInfo>

#include <cmath>

namespace StemProbe {

std::optional<Info> info(const QString& path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    if (!file)
        return std::nullopt;
    std::optional<double> seconds = file->duration();
    if (!seconds || !std::isfinite(*seconds) || !(*seconds > 0))
        return std::nullopt;
    return Info { *seconds, file->format().sampleRate };
}

std::optional<double> duration(const QString& path)
{
    std::unique_ptr<AudioFile> file = AudioFile::open(path);
    return file ? file->duration() : std::nullopt;
}

std::optional<double> DurationCache::duration(const QString& path)
{
    const QFileInfo file(path);
    QString key = file.canonicalFilePath();
    // A file that is not there has no canonical path; its own spelling keeps it apart.
    if (key.isEmpty())
        key = QDir::cleanPath(file.absoluteFilePath());
    auto known = m_lengths.constFind(key);
    if (known != m_lengths.constEnd())
        return *known;
    ++m_opened;
    const std::optional<double> length = StemProbe::duration(path);
    m_lengths.insert(key, length);
    return length;
}

} // namespace StemProbe
