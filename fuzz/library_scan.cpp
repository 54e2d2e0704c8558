// The library scan over a folder tree made from the input, one entry per line:
//   "path/to/folder/"   a folder
//   "path/to/file"      an empty file
//   "path/link -> dest" a symbolic link to dest, relative to the link's folder
// Names are raw bytes (any but "/" and NUL); "." and ".." are dropped, depth and counts are
// capped, and nothing points outside the tree. The scan never throws, gives the same songs
// twice, and every song's set lies inside the tree.
#include "FuzzSupport.h"

#include "library/LibraryScanner.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kMaxEntries = 48;
constexpr size_t kMaxDepth = 6;
constexpr size_t kMaxName = 80;

// The components of a relative path, or nothing usable.
std::vector<std::string> components(std::string_view path)
{
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos)
            slash = path.size();
        std::string part(path.substr(start, slash - start));
        if (!part.empty() && part != "." && part != ".." && part.find('\0') == std::string::npos)
            parts.push_back(part.substr(0, kMaxName));
        start = slash + 1;
    }
    if (parts.size() > kMaxDepth)
        parts.resize(kMaxDepth);
    return parts;
}

std::string joined(const std::string& root, const std::vector<std::string>& parts, size_t count)
{
    std::string path = root;
    for (size_t i = 0; i < count; ++i)
        path += "/" + parts[i];
    return path;
}

void makeFolders(const std::string& root, const std::vector<std::string>& parts, size_t count)
{
    for (size_t i = 1; i <= count; ++i)
        ::mkdir(joined(root, parts, i).c_str(), 0755);
}

void buildTree(const std::string& root, std::string_view input)
{
    size_t entries = 0;
    size_t start = 0;
    while (start < input.size() && entries < kMaxEntries) {
        size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        std::string_view line = input.substr(start, end - start);
        start = end + 1;
        ++entries;
        std::string_view link;
        if (size_t arrow = line.find(" -> "); arrow != std::string_view::npos) {
            link = line.substr(arrow + 4);
            line = line.substr(0, arrow);
        }
        const bool folder = !line.empty() && line.back() == '/';
        std::vector<std::string> parts = components(line);
        if (parts.empty())
            continue;
        makeFolders(root, parts, parts.size() - 1);
        const std::string path = joined(root, parts, parts.size());
        if (!link.empty()) {
            // Downward only (no ".." survives), so a link can make a loop but never leave the tree.
            std::vector<std::string> dest = components(link);
            std::string target = dest.empty() ? "." : dest[0];
            for (size_t i = 1; i < dest.size(); ++i)
                target += "/" + dest[i];
            (void)::symlink(target.c_str(), path.c_str());
        } else if (folder) {
            ::mkdir(path.c_str(), 0755);
        } else {
            int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (fd >= 0)
                ::close(fd);
        }
    }
}

QStringList idsOf(const std::vector<Song>& songs)
{
    QStringList ids;
    for (const Song& song : songs)
        ids << song.id.toString();
    return ids;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzing::clearScratch();
    const QString root = QDir(fuzzing::scratch()).filePath(QStringLiteral("Songs"));
    const std::string rootBytes = QFile::encodeName(root).toStdString();
    ::mkdir(rootBytes.c_str(), 0755);
    buildTree(rootBytes, std::string_view(reinterpret_cast<const char*>(data), size));

    const std::vector<Song> songs = LibraryScanner::scanFolder(root);
    if (idsOf(LibraryScanner::scanFolder(root)) != idsOf(songs))
        fuzzing::violated("library_scan", "two scans of one tree disagree");
    const QString inside = root + QLatin1Char('/');
    for (const Song& song : songs) {
        if (!song.id.isLocalFile())
            fuzzing::violated("library_scan", "a scanned song without a set file: " + song.id.toString().toStdString());
        const QString file = song.id.toLocalFile();
        if (!file.startsWith(inside))
            fuzzing::violated("library_scan", "a song outside the tree: " + file.toStdString());
    }
    return 0;
}
