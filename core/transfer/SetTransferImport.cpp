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

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>
#include <QUuid>
#include <algorithm>
#include <filesystem>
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

// Removes the import folder on every way out.
class ImportFolder {
public:
    explicit ImportFolder(const QString& path) : m_path(path) {}
    ~ImportFolder() { removeItemQuietly(m_path); }
    ImportFolder(const ImportFolder&) = delete;
    ImportFolder& operator=(const ImportFolder&) = delete;
    const QString& path() const { return m_path; }

private:
    QString m_path;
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

// Import folders a crashed import left behind, unchanged for over a day.
void removeLeftovers(const QString& songsFolder)
{
    const QDateTime dayAgo = QDateTime::currentDateTimeUtc().addDays(-1);
    const QFileInfoList items = QDir(songsFolder).entryInfoList(QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo& item : items) {
        if (item.fileName().startsWith(importPrefix) && !item.isSymLink() && item.lastModified().toUTC() < dayAgo)
            removeItemQuietly(item.filePath());
    }
}

Failure unpackFailure(const ZipArchive::Error& e)
{
    using P = ZipArchive::Error::Problem;
    switch (e.problem) {
    case P::failed:
    case P::cannotCreate:
    case P::damaged:
        return Failure::tool(unpackWhat);
    case P::absolute:
    case P::outside:
        return Failure::tool(unpackWhat,
            QStringLiteral("the entry “") + tressom::displayText(e.entry) + QStringLiteral("” would land outside the import folder"));
    default:
        return Failure::tool(unpackWhat, e.detail);
    }
}

// The first folder in `folder` (by name) that holds `relative`.
std::optional<QString> firstHolding(const QString& folder, const QString& relative)
{
    const QFileInfoList items = QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : items) {
        if (existsOrLink(QDir(item.filePath()).filePath(relative)))
            return item.filePath();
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

    removeLeftovers(songsFolder);
    const ImportFolder importFolder(QDir(songsFolder).filePath(importPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
    if (!QDir().mkpath(importFolder.path()))
        throw FileSystemError(importFolder.path(), QStringLiteral("the folder could not be created"));
    const auto stopRequested = [&options] { return options.shouldStop && options.shouldStop(); };
    int64_t unpacked = 0;
    const auto afterEntry = [&](const QString& entry) {
        if (options.afterEntry)
            options.afterEntry(entry);
        if (options.progress) {
            const QFileInfo written(QDir(importFolder.path()).filePath(entry));
            if (written.isFile() && !written.isSymLink())
                unpacked += written.size();
            options.progress(std::min(unpacked, summary.declaredBytes), summary.declaredBytes, entry);
        }
        // Leaves the extraction between two entries; the import folder goes with the unwinding.
        if (stopRequested())
            throw Failure::cancelled();
    };
    try {
        ZipArchive::extract(zip, importFolder.path(), limits, afterEntry);
    } catch (const ZipArchive::Error& e) {
        throw unpackFailure(e);
    }

    const std::optional<QString> transfer = firstHolding(importFolder.path(), QStringLiteral("Songs"));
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
    for (const QString& name : QDir(songsFolder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        present.insert(tressom::nfc(name), QDir(songsFolder).filePath(name));

    Imported imported;
    QMap<QString, QString> songNames;
    const QString transferSongs = QDir(*transfer).filePath(QStringLiteral("Songs"));
    for (const QString& name : QDir(transferSongs).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name)) {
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
