// Packing a built project and its songs into a transfer zip.
#include "transfer/SetTransfer.h"

#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "foundation/FileSizeText.h"
#include "foundation/Files.h"
#include "foundation/ZipArchive.h"
#include "library/SongFolderLayout.h"
#include "transfer/SetCard.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <filesystem>

namespace ZipArchive = tressom::ZipArchive;

namespace SetTransfer {

Failure::Failure(Kind kind, QString payload, QString reason, int64_t bytes)
    : m_kind(kind), m_payload(std::move(payload)), m_reason(std::move(reason)), m_bytes(bytes)
{
    m_text = description().toStdString();
}

Failure Failure::tool(const QString& what, const QString& reason) { return Failure(Kind::tool, what, reason, 0); }
Failure Failure::noRoom(int64_t bytes) { return Failure(Kind::noRoom, {}, {}, bytes); }
Failure Failure::noSet() { return Failure(Kind::noSet, {}, {}, 0); }
Failure Failure::notATransfer() { return Failure(Kind::notATransfer, {}, {}, 0); }
Failure Failure::cancelled() { return Failure(Kind::cancelled, {}, {}, 0); }

QString Failure::description() const
{
    switch (m_kind) {
    case Kind::tool:
        return QStringLiteral("Couldn't ") + m_payload + (m_reason.isEmpty() ? QString() : QStringLiteral(": ") + m_reason)
            + QLatin1Char('.');
    case Kind::noRoom:
        return QStringLiteral("Not enough room on that drive: this transfer needs ") + tressom::formattedFileSize(m_bytes)
            + QLatin1Char('.');
    case Kind::noSet:
        return QStringLiteral("The set wasn't where it should be, so nothing was packed.");
    case Kind::notATransfer:
        return QStringLiteral("That zip isn't a Tressom transfer.");
    case Kind::cancelled:
        return QStringLiteral("Import cancelled.");
    }
    return QString();
}

const QStringList& excludedPatterns()
{
    static const QStringList patterns { QStringLiteral("*/._*"), QStringLiteral("*/.DS_Store"), QStringLiteral("*/Backup/*"),
        QStringLiteral("*.als.bak") };
    return patterns;
}

bool runTool(const QString& executable, const QStringList& arguments, const std::optional<QString>& workingFolder)
{
    QProcess process;
    process.setProgram(executable);
    process.setArguments(arguments);
    if (workingFolder)
        process.setWorkingDirectory(*workingFolder);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return false;
    process.waitForFinished(-1);
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

QStringList liveSetFiles(const QString& folder)
{
    QStringList sets;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
    for (const QString& name : names) {
        if (!name.startsWith(QLatin1Char('.')) && SongLayout::isSession(name))
            sets.append(QDir(folder).filePath(name));
    }
    return sets;
}

QStringList audioPaths(const QString& setFile)
{
    QStringList paths;
    try {
        ALSDocument document(setFile);
        XMLElement root = document.root();
        if (!root)
            return paths;
        root.forEachDescendant("FileRef", [&](XMLElement fileRef) {
            const char* value = fileRef.firstChild("Path").attributeOrNull("Value");
            if (value && *value && SetCard::isAudioFile(QString::fromUtf8(value)))
                paths.append(QString::fromUtf8(value));
        });
    } catch (const std::exception&) {
        paths.clear();
    }
    return paths;
}

void removeItemQuietly(const QString& path)
{
    std::error_code error;
    std::filesystem::remove_all(tressom::fsPath(path), error);
}

namespace {

// The archive's entries in memory: archive name -> source, files streamed at writing time.
class Staging {
public:
    explicit Staging(const QStringList& skipFiles) : m_skipFiles(skipFiles) {}

    void addFolder(const QString& name) { m_entries.push_back({ name, true, std::nullopt, {} }); }

    // A file, or a folder with everything below it, following links.
    void addItem(const QString& name, const QString& source)
    {
        const QFileInfo info(source);
        if (info.isDir()) {
            if (ZipArchive::matchesAny(name + QLatin1Char('/'), excludedPatterns()))
                return;
            addFolder(name);
            std::vector<ZipArchive::Entry> below = ZipArchive::linkedEntries(source, name, excludedPatterns(), m_skipFiles);
            m_entries.insert(m_entries.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
        } else if (info.isFile()) {
            if (ZipArchive::matchesAny(name, excludedPatterns()))
                return;
            for (const QString& skip : m_skipFiles) {
                if (tressom::isSameFile(skip, source))
                    return;
            }
            m_entries.push_back({ name, false, source, {} });
        }
    }

    std::vector<ZipArchive::Entry> take() { return std::move(m_entries); }

private:
    QStringList m_skipFiles;
    std::vector<ZipArchive::Entry> m_entries;
};

} // namespace

Packed pack(const QString& project, const std::vector<SetItem>& items, const QString& zip, const QString& userLibrary)
{
    const QStringList sets = liveSetFiles(project);
    if (sets.isEmpty())
        throw Failure::noSet();
    const QString builtSet = sets.first();

    const QString projectName = QFileInfo(project).fileName();
    const QString transferName = QString(projectName).remove(SongLayout::projectSuffix) + QStringLiteral(" Transfer");
    const QString stagedProject = transferName + QLatin1Char('/') + projectName;
    const QString stagedSongs = transferName + QStringLiteral("/Songs");
    // The zip never packs itself, nor the temporary file it is written through.
    Staging staging({ zip });
    staging.addFolder(transferName);
    staging.addFolder(stagedProject);
    staging.addFolder(stagedSongs);

    const SetCard::Folder projectFolder(project);
    bool multiTracksNeeded = false;
    for (const QString& path : audioPaths(builtSet)) {
        const std::optional<QString> below = projectFolder.below(path);
        if (below && below->startsWith(SongLayout::multiTracksName + QLatin1Char('/'))) {
            multiTracksNeeded = true;
            break;
        }
    }
    QDir projectDir(project);
    const QFileInfoList top = projectDir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : top) {
        const QString name = item.fileName();
        if (name.startsWith(QLatin1Char('.')) || name == QLatin1String("Backup")
            || (name == SongLayout::multiTracksName && !multiTracksNeeded))
            continue;
        staging.addItem(stagedProject + QLatin1Char('/') + name, item.filePath());
    }

    const SetCard::Folder libraryFolder(userLibrary);
    QSet<QString> usedNames;
    QSet<QString> missingStems;
    QMap<QString, QString> outsideFiles;
    int songs = 0;
    for (const SetItem& item : items) {
        if (item.isClickLoop())
            continue;
        const QString setPath = tressom::localPath(item.song.id);
        const QString songFolder = SongLayout::songFolder(setPath);
        const bool whole = QFileInfo(songFolder).fileName() == item.song.folderName;
        const QString songName = whole ? QFileInfo(songFolder).fileName() : QFileInfo(setPath).completeBaseName();
        if (usedNames.contains(songName))
            continue;
        usedNames.insert(songName);
        ++songs;
        const QString staged = stagedSongs + QLatin1Char('/') + songName;
        if (whole) {
            staging.addItem(staged, songFolder);
        } else {
            staging.addFolder(staged);
            staging.addItem(staged + QLatin1Char('/') + QFileInfo(setPath).fileName(), setPath);
            if (std::optional<QString> card = TemplateSongBuilder::cardURL(setPath))
                staging.addItem(staged + QLatin1Char('/') + QFileInfo(setPath).completeBaseName() + QStringLiteral(".zelkcore.json"), *card);
        }
        const SetCard::Folder songRoot(songFolder);
        for (const QString& path : audioPaths(setPath)) {
            const QString fileName = QFileInfo(path).fileName();
            if (QFileInfo(path).isFile()) {
                if ((whole && songRoot.below(path)) || projectFolder.below(path) || libraryFolder.below(path))
                    continue;
                outsideFiles.insert(fileName, path);
            } else if (path.contains(QLatin1String("/_MultiTracks/"))) {
                missingStems.insert(fileName);
            }
        }
    }
    if (!outsideFiles.isEmpty()) {
        const QString transferred = stagedProject + QStringLiteral("/_Transferred");
        staging.addFolder(transferred);
        for (auto it = outsideFiles.cbegin(); it != outsideFiles.cend(); ++it)
            staging.addItem(transferred + QLatin1Char('/') + it.key(), it.value());
    }

    removeItemQuietly(zip);
    try {
        ZipArchive::write(zip, staging.take(), ZipArchive::Compression::store);
    } catch (const ZipArchive::Error& e) {
        removeItemQuietly(zip);
        const QString what = QStringLiteral("write the transfer zip");
        throw e.problem == ZipArchive::Error::Problem::cannotCreate ? Failure::tool(what) : Failure::tool(what, e.detail);
    }
    Packed packed;
    packed.zip = zip;
    packed.bytes = QFileInfo(zip).size();
    packed.songs = songs;
    packed.missingStems = int(missingStems.size());
    return packed;
}

} // namespace SetTransfer
