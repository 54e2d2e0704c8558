/*
 * Answers where a song's files belong: which folder is the song's own, where its "_MultiTracks"
 * lies and how one path looks from another. Much of it is plain text work on paths, and the
 * functions that look at the disk build on those parts. Two layouts are told apart throughout, a
 * session directly in the song folder and one in a project folder inside it, with
 * isInProjectFolder as the shared test.
 */
#include "library/SongFolderLayout.h"

#include "foundation/FileMoves.h"
#include "foundation/Files.h"
#include "foundation/Text.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <filesystem>

namespace SongLayout {

namespace {

QString withoutTrailingSlashes(const QString& path)
{
    QString p = path;
    // Stops at one character, so the root stays "/".
    while (p.size() > 1 && p.endsWith(QLatin1Char('/')))
        p.chop(1);
    return p;
}

bool exists(const QString& path)
{
    return QFileInfo::exists(path);
}

} // namespace

QString fileName(const QString& path)
{
    const QString p = withoutTrailingSlashes(path);
    if (p == QLatin1String("/"))
        return p;
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? p : p.mid(slash + 1);
}

// "/S/Blue/" gives "/S", "/S" gives "/", and a bare name such as "Blue.als" gives ".".
QString parentFolder(const QString& path)
{
    const QString p = withoutTrailingSlashes(path);
    const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return p.left(slash);
}

QString appending(const QString& folder, const QString& name)
{
    const QString f = withoutTrailingSlashes(folder);
    // After the trimming only the root can still end in a slash, and a second one would give
    // "//name".
    if (f.endsWith(QLatin1Char('/')))
        return f + name;
    return f + QLatin1Char('/') + name;
}

bool isSession(const QString& path)
{
    const QString name = fileName(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // The dot must not come first, so a file named just ".als" is no session. "Blue.ALS" is one,
    // "Blue.als.bak" is not.
    return dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("als");
}

// Goes by the path's text alone, so it also works for sessions that are gone from the disk, as
// relocatedSessionPath needs.
bool isInProjectFolder(const QString& session)
{
    const QString folder = parentFolder(session);
    if (!tressom::nfc(fileName(folder)).endsWith(projectSuffix))
        return false;
    // The project folder's own folder must not be the root.
    return parentFolder(folder) != QLatin1String("/") && folder != QLatin1String("/");
}

QString songFolder(const QString& session)
{
    const QString folder = parentFolder(session);
    return isInProjectFolder(session) ? parentFolder(folder) : folder;
}

// For "/Songs/Blue Project/a.als" with the folder name "Blue Project" this gives "/Songs/Blue
// Project", where songFolder would give "/Songs".
QString songRoot(const QString& session, const QString& folderName)
{
    const QString folder = parentFolder(session);
    // A " Project" folder standing in the songs folder is the song's own folder; the folder
    // above it is the songs folder, which belongs to every song.
    if (!folderName.isEmpty() && fileName(folder) == folderName)
        return folder;
    return songFolder(session);
}

QString multiTracksFolderIn(const QString& folder)
{
    return appending(folder, multiTracksName);
}

std::optional<QString> multiTracksBesideProject(const QString& session)
{
    if (!isInProjectFolder(session))
        return std::nullopt;
    return multiTracksFolderIn(songFolder(session));
}

// The folder beside the session wins, then an existing one in the song folder above the project.
// When neither exists the first path is returned all the same, as the place where the folder
// belongs.
QString multiTracksFolder(const QString& session)
{
    const QString beside = multiTracksFolderIn(parentFolder(session));
    if (exists(beside))
        return beside;
    if (auto older = multiTracksBesideProject(session); older && exists(*older))
        return *older;
    return beside;
}

// Gives candidates without checking that they exist: the song folder's own, then one per entry
// with the project suffix, in name order.
QStringList multiTracksFolders(const QString& songFolderPath)
{
    QStringList out { multiTracksFolderIn(songFolderPath) };
    for (const QString& entry : folderEntries(songFolderPath))
        if (tressom::nfc(fileName(entry)).endsWith(projectSuffix))
            out << multiTracksFolderIn(entry);
    return out;
}

void moveMultiTracksFolder(const QString& sourceFolder, const QString& targetFolder)
{
    if (QDir::cleanPath(sourceFolder) == QDir::cleanPath(targetFolder))
        return;
    const QString source = multiTracksFolderIn(sourceFolder);
    const QString target = multiTracksFolderIn(targetFolder);
    // An existing target is never merged into or replaced; the source then stays where it is.
    if (!exists(source) || exists(target))
        return;
    QDir().mkpath(targetFolder);
    tressom::FileMoves::move(source, target);
}

QString resolvedPath(const QString& path)
{
    std::error_code ec;
    // weakly_canonical resolves links in the part of the path that exists and keeps the rest, so a
    // path that is not there yet works too. On an error the unresolved path is used. Trailing
    // slashes go, so that two results can be compared as text, as flatten does for its link.
    std::filesystem::path p = std::filesystem::weakly_canonical(tressom::fsPath(path), ec);
    if (ec)
        p = tressom::fsPath(path);
    QString text = tressom::pathText(p.lexically_normal());
    while (text.size() > 1 && text.endsWith(QLatin1Char('/')))
        text.chop(1);
    return text;
}

QString multiTracksRelativePath(const QString& name)
{
    return multiTracksName + QLatin1Char('/') + name;
}

// From "/S/A" to "/S/B/x.wav" the shared part is "S", which leaves one ".." and gives
// "../B/x.wav". Parts are compared as text, so both paths should be absolute and already cleaned
// of ".." parts. Equal paths give an empty text.
QString relativePath(const QString& folderPath, const QString& filePath)
{
    const QStringList from = folderPath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QStringList to = filePath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    qsizetype common = 0;
    while (common < from.size() && common < to.size() && from.at(common) == to.at(common))
        ++common;
    QStringList parts;
    for (qsizetype i = common; i < from.size(); ++i)
        parts << QStringLiteral("..");
    for (qsizetype i = common; i < to.size(); ++i)
        parts << to.at(i);
    return parts.join(QLatin1Char('/'));
}

void sortByFileName(QStringList& paths)
{
    // The normalised names are worked out once per path instead of in each comparison, and
    // composed and decomposed spellings of a name sort as equal. The paths themselves are handed
    // back unchanged.
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(paths.size()));
    for (const QString& path : paths)
        keyed.emplace_back(tressom::nfc(fileName(path)), path);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return tressom::unicodeScalarLess(a.first, b.first);
    });
    paths.clear();
    for (auto& [key, path] : keyed)
        paths << path;
}

QStringList sortedFileNames(const QStringList& paths)
{
    QStringList names;
    for (const QString& path : paths)
        names << fileName(path);
    sortByFileName(names);
    return names;
}

QStringList folderEntries(const QString& folder)
{
    QStringList out;
    // The Hidden and System flags bring in dot files and broken links, which flatten has to see
    // too. Qt's own sorting is off because sortByFileName sets the order, and a missing folder
    // gives an empty list.
    const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    for (const QString& name : names)
        out << appending(folder, name);
    sortByFileName(out);
    return out;
}

// "/S/Blue/Blue Project/Blue.als" becomes "/S/Blue/Blue.als" when the first is gone and the second
// exists. In all other cases nullopt tells the caller there is no new place.
std::optional<QString> relocatedSessionPath(const QString& storedPath)
{
    if (!isInProjectFolder(storedPath))
        return std::nullopt;
    if (exists(storedPath))
        return std::nullopt;
    const QString flattened = appending(songFolder(storedPath), fileName(storedPath));
    if (exists(flattened))
        return flattened;
    return std::nullopt;
}

} // namespace SongLayout

namespace SongLayout {

// The project folder is chosen only when a session lies directly in it; a missing, unreadable or
// session-less one gives the plain folder.
QString projectFolder(const QString& folder, const QString& songName)
{
    const QString project = appending(folder, songName + projectSuffix);
    std::error_code error;
    std::filesystem::directory_iterator entries(tressom::fsPath(project), error);
    if (error)
        return folder;
    // Stepping with an error code does not throw, and an error in the middle of the listing ends
    // the search as if no session had been found.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const QString name = tressom::pathText(entries->path().filename());
        if (QFileInfo(name).suffix().toLower() == QLatin1String("als"))
            return project;
    }
    return folder;
}

} // namespace SongLayout
