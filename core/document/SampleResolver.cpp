/*
 * Finds the file a sample reference means by trying three steps in order: the relative path, the
 * absolute path, then a single match by file name among the files below the project folder.
 * resolve answers from a cache and calls lookUp only for a reference it has not met. The project
 * folder and the file index are worked out on first need and then kept, so neither the index nor
 * earlier answers follow later changes on disk.
 */
#include "document/SampleResolver.h"

#include "document/ProjectRoot.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <atomic>
#include <filesystem>
#include <sys/stat.h>

namespace {

// These totals are shared by all resolvers in the process; being atomic, they can be raised from
// several threads at once.
std::atomic<int64_t> resolverQueries { 0 };
std::atomic<int64_t> resolverIndexes { 0 };

QString resolverValue(const XMLElement& fileRef, const char* child)
{
    return tressom::qs(fileRef.firstChild(child).attributeOrNull("Value"));
}

// False when xmlSafe would alter the text; such paths and names are not looked up.
bool xmlCarries(const QString& text)
{
    return tressom::xmlSafe(text) == text;
}

// Every file below the folder by name; links to folders are not entered, so a cycle cannot trap
// the walk.
void indexSampleFolder(const std::filesystem::path& folder, QHash<QString, std::vector<std::pair<QString, int64_t>>>& index)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // An error on opening or advancing ends the walk of this folder only; files already indexed
    // stay, and the caller goes on with its next entry.
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const QString name = tressom::pathText(it->path().filename());
        // Applies at every depth, to files and folders alike.
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String("Backup"))
            continue;
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            indexSampleFolder(it->path(), index);
            continue;
        }
        std::error_code fileError;
        // Unlike links to folders, a link to a regular file is indexed, since this test follows
        // links.
        if (!it->is_regular_file(fileError) || fileError)
            continue;
        std::error_code sizeError;
        const uintmax_t size = it->file_size(sizeError);
        // A size of -1 cannot equal a recorded size above 0, but the file still counts as a
        // candidate when the name alone decides.
        index[name].emplace_back(tressom::pathText(it->path()), sizeError ? int64_t(-1) : int64_t(size));
    }
}

} // namespace

SampleResolver::Reference SampleResolver::Reference::of(const XMLElement& fileRef)
{
    Reference reference;
    reference.type = resolverValue(fileRef, "RelativePathType");
    reference.relative = resolverValue(fileRef, "RelativePath");
    reference.path = resolverValue(fileRef, "Path");
    bool ok = false;
    const qlonglong size = resolverValue(fileRef, "OriginalFileSize").toLongLong(&ok);
    // A missing, unreadable or negative size leaves the field unset, so the search goes by name
    // alone.
    if (ok && size >= 0)
        reference.size = int64_t(size);
    return reference;
}

QString SampleResolver::Reference::fileName() const
{
    // Takes what follows the last separator; a text ending in one gives an empty name. Backslashes
    // separate only in Path, so "C:\Samples\kick.wav" gives "kick.wav", while in the relative path
    // they stay part of the name.
    const auto last = [](const QString& text, bool backslashes) {
        qsizetype cut = text.lastIndexOf(QLatin1Char('/'));
        if (backslashes)
            cut = std::max(cut, text.lastIndexOf(QLatin1Char('\\')));
        const QString name = text.mid(cut + 1);
        return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
    };
    const QString fromRelative = last(relative, false);
    return fromRelative.isEmpty() ? last(path, true) : fromRelative;
}

SampleResolver::SampleResolver(const QString& setFile) : m_setFolder(QDir::cleanPath(QFileInfo(setFile).absolutePath())) { }

const QString& SampleResolver::projectFolder()
{
    // projectRoot starts from the folder of the file it is given, so a file name is appended to
    // make it start at the set's own folder. That file need not exist.
    if (!m_project)
        m_project = QDir::cleanPath(ALSMerger::projectRoot(m_setFolder + QStringLiteral("/x.als")));
    return *m_project;
}

bool SampleResolver::isFile(const QString& path)
{
    ++resolverQueries;
    // stat follows links, so a link to a regular file passes, while a folder or a broken link does
    // not.
    struct stat info {};
    return ::stat(tressom::encodeFileName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::optional<QString> SampleResolver::relativeLocation(const Reference& reference)
{
    if ((reference.type != QLatin1String("1") && reference.type != QLatin1String("3")) || reference.relative.isEmpty()
        || !xmlCarries(reference.relative))
        return std::nullopt;
    // Type "3" counts from the project folder, type "1" from the set's folder.
    const QString base = reference.type == QLatin1String("3") ? projectFolder() : m_setFolder;
    // The path is resolved as text, without following links: from "/Sets/A", "../B/kick.wav" drops
    // "A" and gives "/Sets/B/kick.wav".
    QStringList parts = base.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : reference.relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // Above "/" there is nothing to find.
            if (parts.isEmpty())
                return std::nullopt;
            parts.removeLast();
            continue;
        }
        parts.append(part);
    }
    if (parts.isEmpty())
        return std::nullopt;
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

std::optional<SampleResolver::Found> SampleResolver::resolve(const Reference& reference)
{
    // The null characters keep the fields apart, so that "ab" then "c" and "a" then "bc" give
    // different keys.
    const QString key = reference.type + QChar(0) + reference.relative + QChar(0) + reference.path + QChar(0)
        + (reference.size ? QString::number(*reference.size) : QString());
    if (const auto known = m_known.constFind(key); known != m_known.constEnd())
        return *known;
    const std::optional<Found> found = lookUp(reference);
    // A failed search is stored too, so a missing sample costs one lookup however often it is
    // referred to.
    m_known.insert(key, found);
    return found;
}

std::optional<SampleResolver::Found> SampleResolver::lookUp(const Reference& reference)
{
    // Live tries the relative path first, so a file there wins over a different one at Path.
    const std::optional<QString> relative = relativeLocation(reference);
    if (relative && isFile(*relative))
        return Found { *relative, Step::relative };
    const QString& path = reference.path;
    if (path.startsWith(QLatin1Char('/')) && xmlCarries(path) && isFile(path))
        return Found { QDir::cleanPath(path), Step::absolute };

    const QString name = reference.fileName();
    if (name.isEmpty() || !xmlCarries(name))
        return std::nullopt;
    const auto candidates = projectIndex().constFind(name);
    if (candidates == projectIndex().constEnd())
        return std::nullopt;
    // A size of 0 says nothing, so then the name alone must be unique.
    const bool bySize = reference.size && *reference.size > 0;
    // A second match makes the result ambiguous, and nothing is returned rather than a guess. With
    // two files "kick.wav" of 100 and 200 bytes, a recorded size of 200 finds the second; with no
    // size, neither is taken.
    std::optional<QString> match;
    for (const auto& [candidate, size] : *candidates) {
        if (bySize && size != *reference.size)
            continue;
        if (match)
            return std::nullopt;
        match = candidate;
    }
    if (!match)
        return std::nullopt;
    return Found { *match, Step::project };
}

const QHash<QString, std::vector<std::pair<QString, int64_t>>>& SampleResolver::projectIndex()
{
    if (!m_index) {
        ++resolverIndexes;
        // The index is put in place before the walk, so a project that yields no files is not
        // walked again.
        m_index.emplace();
        indexSampleFolder(tressom::fsPath(projectFolder()), *m_index);
    }
    return *m_index;
}

int64_t SampleResolver::queryCount()
{
    return resolverQueries.load();
}

int64_t SampleResolver::indexCount()
{
    return resolverIndexes.load();
}
