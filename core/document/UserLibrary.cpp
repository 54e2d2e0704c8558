#include "document/UserLibrary.h"

#include "foundation/Files.h"
#include "foundation/UserDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>
#include <array>
#include <cstdint>

namespace GuidePack {

namespace {

QMutex& overrideMutex()
{
    static QMutex mutex;
    return mutex;
}

std::optional<QString>& overrideStorage()
{
    static std::optional<QString> folder;
    return folder;
}

bool somethingExists(const QString& path)
{
    return QFileInfo::exists(path);
}

void appendBigEndian16(QByteArray& out, uint16_t v)
{
    out.append(char(v >> 8));
    out.append(char(v & 0xFF));
}

void appendBigEndian32(QByteArray& out, uint32_t v)
{
    appendBigEndian16(out, uint16_t(v >> 16));
    appendBigEndian16(out, uint16_t(v & 0xFFFF));
}

// An 80-bit IEEE 754 extended value for a positive whole number (the AIFF sample rate):
// sign and 15-bit exponent (bias 16383), then a 64-bit mantissa with an explicit leading 1.
std::array<char, 10> extended80(uint32_t whole)
{
    std::array<char, 10> bytes{};
    if (whole == 0)
        return bytes;
    int highest = 31;
    while (!(whole & (uint32_t(1) << highest)))
        --highest;
    const uint16_t exponent = uint16_t(16383 + highest);
    const uint64_t mantissa = uint64_t(whole) << (63 - highest);
    bytes[0] = char(exponent >> 8);
    bytes[1] = char(exponent & 0xFF);
    for (int i = 0; i < 8; ++i)
        bytes[2 + i] = char((mantissa >> (56 - 8 * i)) & 0xFF);
    return bytes;
}

} // namespace

void setUserLibraryOverride(const QString& folder)
{
    QMutexLocker lock(&overrideMutex());
    if (folder.isEmpty())
        overrideStorage().reset();
    else
        overrideStorage() = folder;
}

std::optional<QString> userLibraryOverride()
{
    QMutexLocker lock(&overrideMutex());
    return overrideStorage();
}

std::optional<QString> userLibraryPathSetting()
{
    auto stored = tressom::UserDefaults::standard().stringValue(QString::fromLatin1(userLibraryPathKey));
    if (!stored || stored->isEmpty())
        return std::nullopt;
    return stored;
}

bool setUserLibraryPathSetting(const std::optional<QString>& folder, QString* error)
{
    const QString key = QString::fromLatin1(userLibraryPathKey);
    if (folder)
        return tressom::UserDefaults::standard().setString(key, *folder, error);
    return tressom::UserDefaults::standard().remove(key, error);
}

QString userLibraryURL()
{
    if (auto folder = userLibraryOverride())
        return *folder;
    if (auto stored = userLibraryPathSetting(); stored && somethingExists(*stored))
        return *stored;
    return QDir(QDir::homePath()).filePath(QStringLiteral("Music/Ableton/User Library"));
}

QString dataFolder(const QString& userLibrary)
{
    const QDir base(userLibrary);
    const QString current = base.filePath(QStringLiteral("ZelkCore"));
    if (somethingExists(current))
        return current;
    const QString legacy = base.filePath(QStringLiteral("Tressom"));
    if (somethingExists(legacy))
        QDir().rename(legacy, current); // a failed move leaves the legacy folder where it was
    return current;
}

QByteArray blankTempoAiffBytes()
{
    constexpr uint16_t channels = 2;
    constexpr uint16_t bitsPerSample = 16;
    constexpr uint32_t frames = 44100;
    constexpr uint32_t sampleRate = 44100;
    constexpr uint32_t soundBytes = frames * channels * (bitsPerSample / 8);
    constexpr uint32_t commSize = 18;
    constexpr uint32_t ssndSize = 8 + soundBytes; // offset and block size, then the frames
    constexpr uint32_t formSize = 4 + (8 + commSize) + (8 + ssndSize);

    QByteArray out;
    out.reserve(int(8 + formSize));
    out.append("FORM", 4);
    appendBigEndian32(out, formSize);
    out.append("AIFF", 4);

    out.append("COMM", 4);
    appendBigEndian32(out, commSize);
    appendBigEndian16(out, channels);
    appendBigEndian32(out, frames);
    appendBigEndian16(out, bitsPerSample);
    const auto rate = extended80(sampleRate);
    out.append(rate.data(), qsizetype(rate.size()));

    out.append("SSND", 4);
    appendBigEndian32(out, ssndSize);
    appendBigEndian32(out, 0); // offset
    appendBigEndian32(out, 0); // block size
    out.append(QByteArray(qsizetype(soundBytes), '\0'));
    return out;
}

std::optional<QString> blankTempoAudioFile(const QString& userLibrary)
{
    const QString tools = QDir(dataFolder(userLibrary)).filePath(QStringLiteral("Tools"));
    const QString file = QDir(tools).filePath(QStringLiteral("Blank Audio File (Tempo).aif"));
    if (somethingExists(file))
        return file;
    if (!QDir().mkpath(tools))
        return std::nullopt;
    // Written through a temporary file so a failed write never leaves a short file behind
    // that later calls would take as the finished one.
    if (!tressom::writeFileAtomically(file, blankTempoAiffBytes()))
        return std::nullopt;
    if (!somethingExists(file))
        return std::nullopt;
    return file;
}

} // namespace GuidePack
