#include "FuzzSupport.h"

#include "document/Compression.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzzing {

namespace {
QTemporaryDir& sandbox()
{
    static QTemporaryDir dir;
    return dir;
}
} // namespace

void setUpSandbox()
{
    if (!sandbox().isValid()) {
        std::fprintf(stderr, "no temporary folder for the fuzz sandbox\n");
        std::abort();
    }
    const QByteArray home = sandbox().path().toUtf8();
    setenv("HOME", home.constData(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").constData(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").constData(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").constData(), 1);
    tressom::UserDefaults::setStandardPath(sandbox().path() + QStringLiteral("/.config/tressom/user-defaults.json"));
    QDir().mkpath(scratch());
}

QString scratch()
{
    return sandbox().path() + QStringLiteral("/scratch");
}

void clearScratch()
{
    QDir(scratch()).removeRecursively();
    QDir().mkpath(scratch());
}

QString writeScratchFile(const QString& name, const QByteArray& bytes)
{
    const QString path = QDir(scratch()).filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::abort();
    }
    return path;
}

QByteArray bytesOf(const uint8_t* data, size_t size)
{
    return QByteArray(reinterpret_cast<const char*>(data), qsizetype(size));
}

QString writeScratchGzip(const QString& name, std::string_view xml)
{
    return writeScratchFile(name, tressom::deflateGzip(xml.data(), xml.size()));
}

void violated(const char* target, const std::string& what)
{
    std::fprintf(stderr, "\n%s: %s\n", target, what.c_str());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzzing

// libFuzzer calls this once before the first input of every target.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzzing::setUpSandbox();
    return 0;
}
