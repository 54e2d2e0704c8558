#include "support/TestSupport.h"

#include "document/ALSDocument.h"
#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/Json.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <new>
#include <stdexcept>
#include <unistd.h>
#include <zlib.h>

namespace testsupport {

FileStamp fileStamp(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return { f.readAll(), QFileInfo(path).lastModified() };
}

QString soundFixture(const char* name)
{
    return fixturePath(QStringLiteral("sound/") + QString::fromLatin1(name));
}

QJsonObject jsonObject(const char* json)
{
    auto o = tressom::json::parseObject(QByteArray(json));
    EXPECT_TRUE(o) << json;
    return o.value_or(QJsonObject {});
}

QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    return path;
}

QString writeBytesNamed(const QByteArray& path, const QByteArray& bytes)
{
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(path.toStdString()).parent_path(), ec);
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    const bool written = fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    if (fd >= 0)
        ::close(fd);
    if (!written)
        throw std::runtime_error("cannot write " + path.toStdString());
    return tressom::decodeFileName(path);
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

std::optional<long long> peakResidentKb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6));
    return std::nullopt;
}

bool resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

QString writeGzip(const QString& path, std::string_view xml)
{
    return writeBytes(path, tressom::deflateGzip(xml.data(), xml.size()));
}

QByteArray zlibCompress(std::string_view data)
{
    uLongf size = compressBound(uLong(data.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()), uLong(data.size()), Z_DEFAULT_COMPRESSION);
    out.resize(qsizetype(size));
    return out;
}

std::string readGzip(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + path.toStdString());
    QByteArray bytes = f.readAll();
    return tressom::inflateAuto(bytes.constData(), size_t(bytes.size()));
}

QString fixturePath(const QString& relative)
{
    return QDir(QStringLiteral(TRESSOM_TEST_FIXTURES)).filePath(relative);
}

std::string readFixture(const QString& relative)
{
    QFile f(fixturePath(relative));
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("missing fixture " + relative.toStdString());
    return f.readAll().toStdString();
}

QString realSetsFolder()
{
    QString folder = QDir::cleanPath(QStringLiteral(TRESSOM_REAL_SETS));
    return QFileInfo(folder).isDir() ? folder : QString();
}

namespace {
size_t lastRequested = 0;
void failLoadAllocation(size_t bytes)
{
    lastRequested = bytes;
    throw std::bad_alloc();
}
} // namespace

LoadAllocationFailure::LoadAllocationFailure()
{
    lastRequested = 0;
    ALSDocument::setLoadAllocationHook(failLoadAllocation);
}

LoadAllocationFailure::~LoadAllocationFailure()
{
    ALSDocument::setLoadAllocationHook(nullptr);
}

size_t LoadAllocationFailure::requested()
{
    return lastRequested;
}

} // namespace testsupport
