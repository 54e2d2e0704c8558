// Importing a transfer zip: a guarded unpack into a hidden folder inside the songs folder, the
// songs the library lacks moved in by rename, the project placed, set and card repointed.
#include "transfer/SetTransfer.h"

#include "document/ALSDocument.h"
#include "document/TrackLookup.h"
#include "foundation/Files.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "foundation/ZipArchive.h"
#include "library/LibraryScanner.h"
#include "sound/ClickFamilies.h"
#include "library/SongFolderLayout.h"
#include "transfer/AudioRelinker.h"
#include "transfer/SetCard.h"
#include "transfer/TransferMap.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>
#include <QUuid>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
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

// Inside the import folder: the lock its import holds, the folder the zip unpacks into, and the
// folder items are copied into on their way across drives, so no entry of the zip can reach
// the lock.
const QString lockName = QStringLiteral("Import.lock");
const QString contentsName = QStringLiteral("Contents");
const QString copiesName = QStringLiteral("Copies");

// ".Tressom Import " and a UUID: the only folders an import ever removes.
bool isImportFolderName(const QString& name)
{
    if (!name.startsWith(importPrefix))
        return false;
    const QString id = name.mid(importPrefix.size());
    return id.size() == 36 && !QUuid::fromString(id).isNull();
}

std::unique_ptr<QLockFile> importLock(const QString& folder)
{
    auto lock = std::make_unique<QLockFile>(QDir(folder).filePath(lockName));
    // Only a dead holder makes a lock stale, however long an import runs.
    lock->setStaleLockTime(0);
    return lock;
}

// Import folders in the folder that no running import holds: those of an import that was killed
// or crashed. Each is emptied while its lock is held here, so an import starting meanwhile
// cannot take it.
void removeAbandonedImports(const QString& parent)
{
    namespace fs = std::filesystem;
    std::error_code error;
    for (fs::directory_iterator it(tressom::fsPath(parent), error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() != fs::file_type::directory || !isImportFolderName(tressom::pathText(it->path().filename())))
            continue;
        const QString folder = tressom::pathText(it->path());
        const std::unique_ptr<QLockFile> lock = importLock(folder);
        if (!lock->tryLock(0))
            continue;
        // Named as an import folder and no symbolic link: one of the program's own.
        const tressom::OwnedFolder owned = tressom::OwnedFolder::workFolder(folder);
        std::error_code listError;
        for (fs::directory_iterator item(it->path(), listError), itemEnd; !listError && item != itemEnd; item.increment(listError)) {
            if (item->path().filename() != tressom::fsPath(lockName))
                tressom::removeTree(tressom::pathText(item->path()), owned);
        }
        lock->unlock();
        std::error_code rmdirError;
        fs::remove(it->path(), rmdirError);
    }
}

// An import folder in the songs folder (or beside another target of the import), held by this
// import from its making and removed on every way out.
class ImportFolder {
public:
    explicit ImportFolder(const QString& parent)
    {
        // Another import may take a folder just made and not yet locked for abandoned: then a
        // new one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            m_path = QDir(parent).filePath(importPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
            if (const std::optional<QString> error = tressom::makeFolderWithParents(m_path))
                throw FileSystemError(m_path, *error);
            m_lock = importLock(m_path);
            if (m_lock->tryLock(0)) {
                m_owned.emplace(tressom::OwnedFolder::workFolder(m_path));
                return;
            }
            // Held, or already removed, by the import that took it.
            const bool taken = m_lock->error() == QLockFile::LockFailedError || !existsOrLink(m_path);
            m_lock.reset();
            if (!taken) {
                tressom::removeWorkFolder(tressom::OwnedFolder::workFolder(m_path));
                const std::optional<int64_t> available = availableBytes(parent);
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
        tressom::removeWorkFolder(*m_owned);
    }
    ImportFolder(const ImportFolder&) = delete;
    ImportFolder& operator=(const ImportFolder&) = delete;
    QString path() const { return m_path; }
    // The folder as the program's own, for the removals inside it.
    const tressom::OwnedFolder& owned() const { return *m_owned; }
    // Where the zip unpacks.
    QString contents() const { return QDir(m_path).filePath(contentsName); }
    // Where items are copied on their way across drives.
    QString copies() const { return QDir(m_path).filePath(copiesName); }

private:
    QString m_path;
    std::unique_ptr<QLockFile> m_lock;
    std::optional<tressom::OwnedFolder> m_owned;
};

// Copies a folder of the import (files and folders only: the zip holds nothing else) to a new
// name, calling `afterFile` after each file.
void copyImportedItem(const std::filesystem::path& from, const std::filesystem::path& to,
    const std::function<void(const QString&)>& afterFile, std::error_code& error)
{
    namespace fs = std::filesystem;
    const fs::file_type type = fs::symlink_status(from, error).type();
    if (error)
        return;
    if (type == fs::file_type::regular) {
        fs::copy_file(from, to, fs::copy_options::none, error);
        if (!error && afterFile)
            afterFile(tressom::pathText(to));
        return;
    }
    if (type != fs::file_type::directory) {
        error = std::make_error_code(std::errc::not_supported);
        return;
    }
    if (!fs::create_directory(to, error) && !error)
        error = std::make_error_code(std::errc::file_exists);
    fs::directory_iterator it(from, error);
    while (!error && it != fs::directory_iterator()) {
        copyImportedItem(it->path(), to / it->path().filename(), afterFile, error);
        if (!error)
            it.increment(error);
    }
}

// Moves what the import brings to its place in the songs folder or the destination: one rename
// on one drive. Across drives (or wherever the rename says EXDEV) the item is copied into an
// import folder beside the target, made and locked like the songs folder's, then renamed from
// there: the target's folder never shows half an item under its real name, and a copy cut
// short by a kill stays hidden, held by nobody, for the next import to remove.
class Placing {
public:
    Placing(const QString& songsFolder, const ImportFolder& songsImport, const ImportOptions& options)
        : m_songsFolder(songsFolder), m_songsImport(songsImport), m_options(options)
    {
    }

    void move(const QString& source, const QString& target)
    {
        namespace fs = std::filesystem;
        std::error_code error;
        if (!m_options.copyEveryMove) {
            fs::rename(tressom::fsPath(source), tressom::fsPath(target), error);
            if (!error)
                return;
            if (error != std::errc::cross_device_link)
                fileSystemFailure(source, error);
            error.clear();
        }
        const ImportFolder& beside = besideOf(QFileInfo(target).absolutePath());
        const QString copy = QDir(beside.copies()).filePath(QUuid::createUuid().toString(QUuid::WithoutBraces));
        fs::create_directories(tressom::fsPath(beside.copies()), error);
        if (!error)
            copyImportedItem(tressom::fsPath(source), tressom::fsPath(copy), m_options.afterFileCopied, error);
        if (!error)
            fs::rename(tressom::fsPath(copy), tressom::fsPath(target), error);
        if (error) {
            tressom::removeTree(copy, beside.owned());
            fileSystemFailure(target, error);
        }
        // The source lies in the songs folder's import folder, which goes at the end; its room
        // goes now.
        tressom::removeTree(source, m_songsImport.owned());
    }

private:
    const ImportFolder& besideOf(const QString& folder)
    {
        if (tressom::isSameFile(folder, m_songsFolder))
            return m_songsImport;
        for (const auto& [where, importFolder] : m_elsewhere) {
            if (where == folder)
                return *importFolder;
        }
        m_elsewhere.emplace_back(folder, std::make_unique<ImportFolder>(folder));
        return *m_elsewhere.back().second;
    }

    const QString m_songsFolder;
    const ImportFolder& m_songsImport;
    const ImportOptions& m_options;
    std::vector<std::pair<QString, std::unique_ptr<ImportFolder>>> m_elsewhere;
};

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

// The set here standing for the set a card entry named where the transfer was packed: the same
// path below the folder standing for its song, else that folder's best set.
std::optional<QString> setByMap(const TransferMap& map, const QString& url, const QMap<QString, QString>& songFolders)
{
    const std::optional<QString> path = SetCard::pathOfUrlText(url);
    if (!path)
        return std::nullopt;
    for (const TransferMap::Song& song : map.songs) {
        const auto folder = songFolders.constFind(song.name);
        if (song.set != *path || folder == songFolders.constEnd())
            continue;
        const std::optional<QString> below = SetCard::Folder(song.from).below(song.set);
        if (below && !below->split(QLatin1Char('/')).contains(QStringLiteral(".."))) {
            const QString set = QDir::cleanPath(*folder + QLatin1Char('/') + *below);
            if (QFileInfo(set).isFile())
                return set;
        }
        const QStringList ranked = LibraryScanner::rankedSessions(*folder);
        return ranked.isEmpty() ? std::nullopt : std::optional<QString>(ranked.first());
    }
    return std::nullopt;
}

// The library's own folder for a song of a transfer packed from this songs folder: only when
// the map's set for it is a set inside the songs folder. Its folder then is the map's song
// folder when that holds the set inside the songs folder, else the set's song folder.
std::optional<QString> ownSong(const TransferMap& map, const QString& name, const QString& songsFolder)
{
    const TransferMap::Song* song = map.song(name);
    if (!song || song->set.isEmpty())
        return std::nullopt;
    const QString set = QDir::cleanPath(song->set);
    const SetCard::Folder songs(QDir::cleanPath(songsFolder));
    const std::optional<QString> inSongs = songs.below(set);
    if (!inSongs || inSongs->split(QLatin1Char('/')).contains(QStringLiteral("..")) || !SongLayout::isSession(set)
        || !QFileInfo(set).isFile())
        return std::nullopt;
    const QString from = QDir::cleanPath(song->from);
    if (songs.below(from) && SetCard::Folder(from).below(set))
        return from;
    return SongLayout::songFolder(set);
}

// Asked at the import's safe points: a stop ends it there, the import folder going with the
// unwinding.
void stopIfAsked(const ImportOptions& options)
{
    if (options.shouldStop && options.shouldStop())
        throw Failure::cancelled();
}

ZipArchive::Limits importLimits()
{
    ZipArchive::Limits limits;
    limits.maxUnpackedBytes = 0;
    limits.maxEntries = 0;
    limits.maxExpansion = maxExpansion;
    return limits;
}

// One pass over the headers refuses hostile entries and learns the room needed, which the songs
// folder's drive must have.
ZipArchive::Summary inspectZip(const QString& zip, const ZipArchive::Limits& limits, const QString& songsFolder,
    const ImportOptions& options)
{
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
    return summary;
}

// Unpacks into the import folder, telling the progress and stopping when asked between entries.
void extractZip(const QString& zip, const ZipArchive::Limits& limits, const ZipArchive::Summary& summary,
    const ImportFolder& importFolder, const ImportOptions& options)
{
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
        stopIfAsked(options);
    };
    try {
        ZipArchive::extract(zip, importFolder.contents(), limits, afterEntry);
    } catch (const ZipArchive::Error& e) {
        throw unpackFailure(e);
    }
}

// What the steps of an import share once the zip is unpacked.
struct ImportRun {
    ImportRun(const QString& songsFolder, const ImportOptions& options, const QString& contents)
        : songsFolder(songsFolder)
        , options(options)
        , contents(contents)
    {
    }

    const QString& songsFolder;
    const ImportOptions& options;
    // The unpacked zip, the transfer folder in it, its project and its songs.
    QString contents;
    QString transfer;
    QString stagedProject;
    QString transferSongs;
    // The transfer's map: which song each folder was, and where each file came from.
    std::optional<TransferMap> map;
    // Each song folder of the zip -> the folder standing for it here.
    QMap<QString, QString> songNames;
    Imported imported;
};

// The transfer in the unpacked zip: the first folder holding "Songs", and in it the first
// holding a set card; else the zip is no transfer.
void findTransfer(ImportRun& run)
{
    const std::optional<QString> transfer = firstHolding(run.contents, QStringLiteral("Songs"));
    if (!transfer)
        throw Failure::notATransfer();
    const std::optional<QString> stagedProject = firstHolding(*transfer, QStringLiteral("ZelkCore/Set Card.json"));
    if (!stagedProject)
        throw Failure::notATransfer();
    run.transfer = *transfer;
    run.stagedProject = *stagedProject;
    run.transferSongs = QDir(*transfer).filePath(QStringLiteral("Songs"));
}

// Named as in the zip, from its top.
void leaveOut(ImportRun& run, const QString& path, const QString& why)
{
    run.imported.leftOut.append(QDir(run.contents).relativeFilePath(path) + QStringLiteral(": ") + why + QStringLiteral(", not imported"));
}

// What the zip holds beside the transfer's songs and project.
void listLeftOutBeside(ImportRun& run, const ZipArchive::Summary& summary)
{
    if (summary.macEntries > 0)
        run.imported.leftOut.append(QStringLiteral("__MACOSX: the Mac's own file data, not imported"));
    for (const QString& name : entryNames(run.contents)) {
        if (const QString item = QDir(run.contents).filePath(name); item != run.transfer)
            leaveOut(run, item, QStringLiteral("outside the transfer's songs and project"));
    }
    for (const QString& name : entryNames(run.transfer)) {
        const QString item = QDir(run.transfer).filePath(name);
        if (item == run.stagedProject)
            continue;
        if (item == run.transferSongs) {
            if (!QFileInfo(item).isDir())
                leaveOut(run, item, QStringLiteral("not a folder"));
            continue;
        }
        leaveOut(run, item, existsOrLink(QDir(item).filePath(QStringLiteral("ZelkCore/Set Card.json"))) ? QStringLiteral("a second project")
                                                                                                       : QStringLiteral("outside the transfer's songs and project"));
    }
}

// The songs this computer has: the library's by lower-cased name, the songs folder's items by
// name; both composed, as a zip made elsewhere may spell names decomposed.
struct SongsHere {
    QMap<QString, QString> library;
    QMap<QString, QString> present;
};

SongsHere songsHere(const QMap<QString, QString>& libraryFolders, const QString& songsFolder)
{
    SongsHere here;
    for (auto it = libraryFolders.cbegin(); it != libraryFolders.cend(); ++it)
        here.library.insert(tressom::nfc(it.key()).toLower(), it.value());
    for (const QString& name : entryNames(songsFolder))
        here.present.insert(tressom::nfc(name), QDir(songsFolder).filePath(name));
    return here;
}

// Why an item of the zip's songs is no song folder to bring; nothing for a song folder.
std::optional<QString> notASongFolder(const QString& name, const QString& source)
{
    if (name.startsWith(QLatin1Char('.')))
        return QStringLiteral("a hidden name");
    std::error_code typeError;
    if (std::filesystem::symlink_status(tressom::fsPath(source), typeError).type() != std::filesystem::file_type::directory)
        return QStringLiteral("not a song folder");
    return std::nullopt;
}

// The folder here that already stands for a song of the zip: the library's, the song of a
// transfer packed from this songs folder, or an item of the songs folder of its name.
std::optional<QString> songAlreadyHere(const ImportRun& run, const SongsHere& here, const QString& name, const QString& target)
{
    const QString composed = tressom::nfc(name);
    if (auto known = here.library.constFind(composed.toLower()); known != here.library.constEnd())
        return *known;
    if (const std::optional<QString> own = run.map ? ownSong(*run.map, name, run.songsFolder) : std::nullopt)
        return own;
    if (auto there = here.present.constFind(composed); there != here.present.constEnd())
        return *there;
    if (existsOrLink(target))
        return target;
    return std::nullopt;
}

// Each song folder of the zip comes in unless a song of its name is here already.
void placeSongs(ImportRun& run, Placing& placing, const SongsHere& here)
{
    // Each song folder's name composed and lower-cased, as the library tells songs apart, with
    // the first name of the zip that had it.
    QMap<QString, QString> songKeys;
    for (const QString& name : entryNames(run.transferSongs)) {
        const QString source = QDir(run.transferSongs).filePath(name);
        if (const std::optional<QString> why = notASongFolder(name, source)) {
            leaveOut(run, source, *why);
            continue;
        }
        const QString key = tressom::nfc(name).toLower();
        if (auto first = songKeys.constFind(key); first != songKeys.constEnd()) {
            leaveOut(run, source, QStringLiteral("the same name as the song folder “") + tressom::displayText(*first) + QStringLiteral("”"));
            run.songNames.insert(name, run.songNames.value(*first));
            continue;
        }
        songKeys.insert(key, name);
        const QString target = QDir(run.songsFolder).filePath(name);
        if (const std::optional<QString> folder = songAlreadyHere(run, here, name, target)) {
            run.songNames.insert(name, *folder);
            run.imported.skipped.append(name);
            continue;
        }
        stopIfAsked(run.options);
        placing.move(source, target);
        run.songNames.insert(name, target);
        run.imported.added.append(name);
        if (run.options.afterSongMoved)
            run.options.afterSongMoved(name);
    }
}

// The project goes into the destination under its name, else the first free "<name> N".
QString placeProject(const ImportRun& run, Placing& placing, const QString& destination)
{
    const QString projectName = QFileInfo(run.stagedProject).fileName();
    QString project = QDir(destination).filePath(projectName);
    for (int n = 2; existsOrLink(project); ++n)
        project = QDir(destination).filePath(projectName + QLatin1Char(' ') + QString::number(n));
    if (!QDir().mkpath(destination))
        throw FileSystemError(destination, QStringLiteral("the folder could not be created"));
    placing.move(run.stagedProject, project);
    return project;
}

// The placed project's set and card pointed at this computer's files.
void repointProject(ImportRun& run, const QString& project)
{
    const std::optional<QString> built = builtSet(project);
    if (!built)
        throw Failure::notATransfer();
    QHash<QString, QStringList> index;
    // Without a map the files are found by name, in the project and the songs' folders.
    if (!run.map) {
        QStringList indexed { project };
        for (auto it = run.songNames.cbegin(); it != run.songNames.cend(); ++it)
            indexed.append(it.value());
        index = SetCard::audioFileIndex(indexed);
    }
    run.imported.missingNames = relinkImportedSet(*built, project, index, run.map, run.songNames);
    run.imported.missing = int(run.imported.missingNames.size());
    pointCardAtLibrary(project, run.songNames, run.map);
    run.imported.project = project;
    run.imported.als = *built;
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

QStringList relinkImportedSet(const QString& setFile, const QString& project, const QHash<QString, QStringList>& index,
    const std::optional<TransferMap>& map, const QMap<QString, QString>& songFolders)
{
    try {
        ALSDocument document(setFile);
        XMLElement root = document.root();
        if (!root)
            return {};
        const AudioRelinker relinker(project, map, songFolders, index);
        const AudioRelinker::Result result = relinker.relink(root, setFile);
        if (result.changed) {
            try {
                document.save(setFile);
            } catch (const std::exception&) {
            }
        }
        return result.missing;
    } catch (const std::exception&) {
        return {};
    }
}

void pointCardAtLibrary(const QString& project, const QMap<QString, QString>& songFolders, const std::optional<TransferMap>& map)
{
    std::optional<SetCard> card = SetCard::read(project);
    if (!card)
        return;
    for (SetCard::Entry& entry : card->entries) {
        if (!entry.copy || entry.copy->isEmpty())
            continue;
        // The map knows which song folder of the zip a set was packed in, whatever the copy's name.
        if (std::optional<QString> set = map && entry.url ? setByMap(*map, *entry.url, songFolders) : std::nullopt) {
            entry.url = SetCard::urlText(*set);
            continue;
        }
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
    const ZipArchive::Limits limits = importLimits();
    const ZipArchive::Summary summary = inspectZip(zip, limits, songsFolder, options);
    removeAbandonedImports(songsFolder);
    // Copies across drives cut short by a kill wait there.
    if (!tressom::isSameFile(destination, songsFolder))
        removeAbandonedImports(destination);
    const ImportFolder importFolder(songsFolder);
    extractZip(zip, limits, summary, importFolder, options);

    ImportRun run(songsFolder, options, importFolder.contents());
    findTransfer(run);
    listLeftOutBeside(run, summary);
    run.map = TransferMap::read(run.stagedProject);
    Placing placing(songsFolder, importFolder, options);
    placeSongs(run, placing, songsHere(libraryFolders, songsFolder));
    stopIfAsked(options);
    repointProject(run, placeProject(run, placing, destination));

    std::sort(run.imported.added.begin(), run.imported.added.end());
    std::sort(run.imported.skipped.begin(), run.imported.skipped.end());
    std::sort(run.imported.leftOut.begin(), run.imported.leftOut.end());
    return std::move(run.imported);
}

} // namespace SetTransfer
