/*
 * Gives fuzz targets a throwaway home and file helpers, and compares folder trees before and after
 * a run. The sandbox folder is made on first use and shared by the whole process; setUpSandbox
 * must run before code reads the environment or the user defaults, and it makes the scratch folder
 * the writers need. A target can take a snapshot, run its input, take another and pass
 * firstChange's answer to violated, which ends the process.
 */
#include "FuzzSupport.h"

#include "document/Compression.h"
#include "foundation/Files.h"
#include "foundation/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace fuzzing {

namespace {
QTemporaryDir& sandbox()
{
    // Made at the first call. Its folder is removed at a normal exit; abort() runs no destructors,
    // so after a broken promise it stays.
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
    // The 1 replaces a value inherited from the shell; without it the real home would stay in
    // force.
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
    // A short write counts as a failure too, not only a failed open.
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

Tree snapshot(const QString& root, const QStringList& skip)
{
    namespace fs = std::filesystem;
    Tree tree;
    const fs::path base = tressom::fsPath(root);
    std::vector<fs::path> skipped;
    for (const QString& folder : skip)
        skipped.push_back(tressom::fsPath(folder));
    std::error_code error;
    for (fs::recursive_directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
        const fs::path path = it->path();
        if (std::find(skipped.begin(), skipped.end(), path) != skipped.end()) {
            // Skipping needs both steps: without this call the iterator would still descend into
            // the folder and list its contents.
            it.disable_recursion_pending();
            continue;
        }
        const std::string name = path.lexically_relative(base).string();
        std::error_code typeError;
        // Asks about the entry itself, so a link to a folder is recorded as a link.
        switch (it->symlink_status(typeError).type()) {
        case fs::file_type::directory:
            tree[name] = "folder";
            break;
        case fs::file_type::regular: {
            std::ifstream in(path, std::ios::binary);
            // The prefix keeps a file holding the text folder apart from a real folder entry.
            tree[name] = "file:" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            break;
        }
        case fs::file_type::symlink: {
            std::error_code linkError;
            tree[name] = "link:" + fs::read_symlink(path, linkError).string();
            break;
        }
        default:
            tree[name] = "other";
        }
    }
    return tree;
}

std::string firstChange(const Tree& before, const Tree& after)
{
    // Both maps are sorted, so the answer is stable: from a, b to a, c it is that b is gone, and c
    // is not reached.
    for (const auto& [name, what] : before) {
        const auto now = after.find(name);
        if (now == after.end())
            return name + " is gone";
        if (now->second != what)
            return name + " changed";
    }
    for (const auto& [name, what] : after)
        if (!before.count(name))
            return name + " is new";
    return {};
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
