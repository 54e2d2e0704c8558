// Importing a transfer zip: a guarded unpack into a hidden folder inside the songs folder, the
// songs the library lacks moved in by rename, the project placed, set and card repointed.
#include "transfer/SetTransfer.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/ZipArchive.h"
#include "library/LibraryScanner.h"
#include "sound/ClickFamilies.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <system_error>

namespace ZipArchive = tressom::ZipArchive;
using GuidePack::FileSystemError;

namespace SetTransfer {

namespace {

const QString importPrefix = QStringLiteral(".Tressom Import ");
const QString unpackWhat = QStringLiteral("unpack that zip");
// Transfers are stored, so a zip that claims more than this many times its size is a bomb.
constexpr int64_t maxExpansion = 100;

bool existsOrLink(const QString& path)
{
    std::error_code error;
    return std::filesystem::symlink_status(tressom::fsPath(path), error).type() != std::filesystem::file_type::not_found;
}

[[noreturn]] void fileSystemFailure(const QString& path, const std::error_code& error)
{
    throw FileSystemError(path, QString::fromStdString(error.message()));
}

// Inside the import folder: the lock its import holds, and the folder the zip unpacks into, so
// no entry of the zip can reach the lock.
const QString lockName = QStringLiteral("Import.lock");
const QString contentsName = QStringLiteral("Contents");

// ".Tressom Import " and a UUID: the only folders an import ever removes.
bool isImportFolderName(const QString& name)
{
    if (!name.startsWith(importPrefix))
        return false;
    const QString id = name.mid(importPrefix.size());
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

// Removes a tree; std::filesystem removes a link as a link and never descends it.
void removeTree(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::remove_all(path, error);
}

std::unique_ptr<QLockFile> importLock(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockName));
    // Only a dead holder makes a lock stale, however long an import runs.
    lock->setStaleLockTime(0);
    return lock;
}

// Import folders that no running import holds: those of an import that was killed or crashed.
// Each is emptied while its lock is held here, so an import starting meanwhile cannot take it.
void removeAbandonedImports(const QString& songsFolder)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(tressom::fsPath(songsFolder), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != fs::file_type::directory || !isImportFolderName(tressom::pathText(it->path().filename())))
            continue;
        const QString folder = tressom::pathText(it->path());
        const std::unique_ptr<QLockFile> lock = importLock(folder);
        if (!lock->tryLock(0))
            continue;
        std::error_code listError;
        for (fs::directory_iterator item(it->path(), listError), itemEnd; !listError && item != itemEnd; item.increment(listError)) {
            if (item->path().filename() != tressom::fsPath(lockName))
                removeTree(item->path());
        }
        lock->unlock();
        std::error_code rmdirError;
        fs::remove(it->path(), rmdirError);
    }
}

// The import folder, held by this import from its making and removed on every way out.
class ImportFolder {
public:
    explicit ImportFolder(const QString& songsFolder)
    {
        // Another import may take a folder just made and not yet locked for abandoned: then a
        // new one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_path = QDir(songsFolder).filePath(importPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            if (const std::optional<QString> error = tressom::makeFolderWithParents(m_path))
                throw FileSystemError(m_path, *error);
            m_lock = importLock(m_path);
            if (m_lock->tryLock(0))
                return;
            // Held, or already removed, by the import that took it.
            const bool taken = m_lock->error() == QLockFile::LockFailedError || !existsOrLink(m_path);
            m_lock.reset();
            if (!taken) {
                removeTree(tressom::fsPath(m_path));
                const std::optional<int64_t> available = availableBytes(songsFolder);
                if (available && *available == 0)
                    throw Failure::tool(unpackWhat, QStringLiteral("the drive is full"));
                throw FileSystemError(m_path, QStringLiteral("the import folder could not be locked"));
            }
        }
        throw FileSystemError(m_path, QStringLiteral("the import folder could not be locked"));
    }
    ~ImportFolder()
    {
        m_lock->unlock();
        removeTree(tressom::fsPath(m_path));
    }
    ImportFolder(const ImportFolder&) = delete;
    ImportFolder& operator=(const ImportFolder&) = delete;
    // Where the zip unpacks.
    QString contents() const { return QDir(m_path).filePath(contentsName); }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
};

// A rename; across volumes a copy to a hidden name in the target's folder, then a rename, so
// the target never holds half an item.
void moveItem(const QString& source, const QString& target)
{
    namespace fs = std::filesystem;
    std::error_code error;
    fs::rename(tressom::fsPath(source), tressom::fsPath(target), error);
    if (!error)
        return;
    if (error != std::errc::cross_device_link)
        fileSystemFailure(source, error);
    const QString temporary = QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
        + QLatin1Char('.') + QUuid::createUuid().toString(QUuid::WithoutBraces);
    fs::copy(tressom::fsPath(source), tressom::fsPath(temporary), fs::copy_options::recursive | fs::copy_options::copy_symlinks, error);
    if (!error)
        fs::rename(tressom::fsPath(temporary), tressom::fsPath(target), error);
    if (error) {
        removeItemQuietly(temporary);
        fileSystemFailure(target, error);
    }
    removeItemQuietly(source);
}

Failure unpackFailure(const ZipArchive::Error& e)
{
    using P = ZipArchive::Error::Problem;
    switch (e.problem) {
    case P::failed:
    case P::cannotCreate:
    case P::damaged:
        return Failure::tool(unpackWhat);
    case P::noRoom:
        return Failure::tool(unpackWhat, QStringLiteral("the drive is full"));
    case P::absolute:
    case P::outside:
        return Failure::tool(unpackWhat,
            QStringLiteral("the entry “") + tressom::displayText(e.entry) + QStringLiteral("” would land outside the import folder"));
    default:
        return Failure::tool(unpackWhat, e.detail);
    }
}

// Every name in the folder, sorted, byte for byte: Qt's listings leave out names that are not
// UTF-8, and a song folder must not vanish that way.
QStringList entryNames(const QString& folder)
{
    QStringList names;
    std::error_code error;
    for (std::filesystem::directory_iterator it(tressom::fsPath(folder), error), end; !error && it != end; it.increment(error))
        names.append(tressom::pathText(it->path().filename()));
    std::sort(names.begin(), names.end());
    return names;
}

// The first folder in `folder` (by name) that holds `relative`.
std::optional<QString> firstHolding(const QString& folder, const QString& relative)
{
    for (const QString& name : entryNames(folder)) {
        const QString item = QDir(folder).filePath(name);
        if (existsOrLink(QDir(item).filePath(relative)))
            return item;
    }
    return std::nullopt;
}

// The folder standing for a copy folder's name: exactly, else the longest "<name> " prefix.
std::optional<QString> folderFor(const QString& copyFolder, const QMap<QString, QString>& songFolders)
{
    if (auto exact = songFolders.constFind(copyFolder); exact != songFolders.constEnd())
        return *exact;
    std::optional<QString> best;
    qsizetype bestLength = -1;
    for (auto it = songFolders.cbegin(); it != songFolders.cend(); ++it) {
        if (copyFolder.startsWith(it.key() + QLatin1Char(' ')) && it.key().size() > bestLength) {
            best = it.value();
            bestLength = it.key().size();
        }
    }
    return best;
}

} // namespace

std::optional<int64_t> availableBytes(const QString& folder)
{
    QString existing = folder;
    while (!QFileInfo::exists(existing) && existing != QLatin1String("/") && !existing.isEmpty())
        existing = QFileInfo(existing).absolutePath();
    const QStorageInfo storage(existing);
    if (!storage.isValid())
        return std::nullopt;
    return storage.bytesAvailable();
}

int relinkImportedSet(const QString& setFile, const QString& project, const QHash<QString, QString>& index)
{
    try {
        ALSDocument document(setFile);
        XMLElement root = document.root();
        if (!root)
            return 0;
        const SetCard::Folder projectFolder(project);
        QSet<QString> missing;
        bool changed = false;
        root.forEachDescendant("FileRef", [&](XMLElement fileRef) {
            const char* value = fileRef.firstChild("Path").attributeOrNull("Value");
            if (!value || !*value)
                return;
            const QString path = QString::fromUtf8(value);
            if (QFileInfo::exists(path) || !SetCard::isAudioFile(path))
                return;
            const QString fileName = QFileInfo(path).fileName();
            if (auto found = index.constFind(fileName); found != index.constEnd()) {
                if (std::optional<QString> inProject = projectFolder.below(*found))
                    SetCard::pointFileRef(fileRef, *inProject, project);
                else
                    TemplateSongBuilder::setFileRef(fileRef, *found, TemplateSongBuilder::fileSize(*found));
                changed = true;
            } else if (path.contains(QLatin1String("/_MultiTracks/"))) {
                missing.insert(fileName);
            }
        });
        if (changed) {
            try {
                document.save(setFile);
            } catch (const std::exception&) {
            }
        }
        return int(missing.size());
    } catch (const std::exception&) {
        return 0;
    }
}

void pointCardAtLibrary(const QString& project, const QMap<QString, QString>& songFolders)
{
    std::optional<SetCard> card = SetCard::read(project);
    if (!card)
        return;
    for (SetCard::Entry& entry : card->entries) {
        if (!entry.copy || entry.copy->isEmpty())
            continue;
        const QStringList pieces = entry.copy->split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (pieces.size() < 2)
            continue;
        const std::optional<QString> folder = folderFor(pieces[pieces.size() - 2], songFolders);
        if (!folder)
            continue;
        QString set = QDir(*folder).filePath(pieces.last());
        if (!QFileInfo(set).isFile()) {
            const QStringList ranked = LibraryScanner::rankedSessions(*folder);
            if (ranked.isEmpty())
                continue;
            set = ranked.first();
        }
        entry.url = SetCard::urlText(set);
    }
    if (std::optional<QByteArray> bytes = card->encode())
        tressom::writeFileAtomically(SetCard::cardFileURL(project), *bytes);
}

Imported unpack(const QString& zip, const QString& songsFolder, const QString& destination,
    const QMap<QString, QString>& libraryFolders, const ImportOptions& options)
{
    ZipArchive::Limits limits;
    limits.maxUnpackedBytes = 0;
    limits.maxEntries = 0;
    limits.maxExpansion = maxExpansion;
    // One pass over the headers refuses hostile entries and learns the room needed.
    ZipArchive::Summary summary;
    try {
        summary = ZipArchive::inspect(zip, limits);
    } catch (const ZipArchive::Error& e) {
        throw unpackFailure(e);
    }
    const std::optional<int64_t> capacity = options.capacity ? options.capacity(songsFolder) : availableBytes(songsFolder);
    // What the entries unpack to, not the zip's own size: a deflated zip needs more.
    if (capacity && *capacity > 0 && *capacity < summary.declaredBytes)
        throw Failure::noRoom(summary.declaredBytes);

    removeAbandonedImports(songsFolder);
    const ImportFolder importFolder(songsFolder);
    const auto stopRequested = [&options] { return options.shouldStop && options.shouldStop(); };
    int64_t unpacked = 0;
    const auto afterEntry = [&](const QString& entry) {
        if (options.afterEntry)
            options.afterEntry(entry);
        if (options.progress) {
            const QFileInfo written(QDir(importFolder.contents()).filePath(entry));
            if (written.isFile() && !written.isSymLink())
                unpacked += written.size();
            options.progress(std::min(unpacked, summary.declaredBytes), summary.declaredBytes, entry);
        }
        // Leaves the extraction between two entries; the import folder goes with the unwinding.
        if (stopRequested())
            throw Failure::cancelled();
    };
    try {
        ZipArchive::extract(zip, importFolder.contents(), limits, afterEntry);
    } catch (const ZipArchive::Error& e) {
        throw unpackFailure(e);
    }

    const std::optional<QString> transfer = firstHolding(importFolder.contents(), QStringLiteral("Songs"));
    if (!transfer)
        throw Failure::notATransfer();
    const std::optional<QString> stagedProject = firstHolding(*transfer, QStringLiteral("ZelkCore/Set Card.json"));
    if (!stagedProject)
        throw Failure::notATransfer();

    // Names compared composed, as a zip made elsewhere may spell them decomposed.
    QMap<QString, QString> library;
    for (auto it = libraryFolders.cbegin(); it != libraryFolders.cend(); ++it)
        library.insert(tressom::nfc(it.key()).toLower(), it.value());
    QMap<QString, QString> present;
    for (const QString& name : entryNames(songsFolder))
        present.insert(tressom::nfc(name), QDir(songsFolder).filePath(name));

    Imported imported;
    QMap<QString, QString> songNames;
    const QString transferSongs = QDir(*transfer).filePath(QStringLiteral("Songs"));
    for (const QString& name : entryNames(transferSongs)) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString composed = tressom::nfc(name);
        if (auto known = library.constFind(composed.toLower()); known != library.constEnd()) {
            songNames.insert(name, *known);
            imported.skipped.append(name);
            continue;
        }
        if (auto there = present.constFind(composed); there != present.constEnd()) {
            songNames.insert(name, *there);
            imported.skipped.append(name);
            continue;
        }
        if (stopRequested())
            throw Failure::cancelled();
        // The import folder lies in the songs folder: one volume, so the move is one rename.
        const QString target = QDir(songsFolder).filePath(name);
        std::error_code error;
        std::filesystem::rename(tressom::fsPath(QDir(transferSongs).filePath(name)), tressom::fsPath(target), error);
        if (error)
            fileSystemFailure(target, error);
        songNames.insert(name, target);
        imported.added.append(name);
        if (options.afterSongMoved)
            options.afterSongMoved(name);
    }

    if (stopRequested())
        throw Failure::cancelled();
    const QString projectName = QFileInfo(*stagedProject).fileName();
    QString project = QDir(destination).filePath(projectName);
    for (int n = 2; existsOrLink(project); ++n)
        project = QDir(destination).filePath(projectName + QLatin1Char(' ') + QString::number(n));
    if (!QDir().mkpath(destination))
        throw FileSystemError(destination, QStringLiteral("the folder could not be created"));
    moveItem(*stagedProject, project);

    const QStringList sets = liveSetFiles(project);
    if (sets.isEmpty())
        throw Failure::notATransfer();
    QStringList indexed { project };
    for (auto it = songNames.cbegin(); it != songNames.cend(); ++it)
        indexed.append(it.value());
    imported.missing = relinkImportedSet(sets.first(), project, SetCard::audioFileIndex(indexed));
    pointCardAtLibrary(project, songNames);

    imported.project = project;
    imported.als = sets.first();
    std::sort(imported.added.begin(), imported.added.end());
    std::sort(imported.skipped.begin(), imported.skipped.end());
    return imported;
}

} // namespace SetTransfer
