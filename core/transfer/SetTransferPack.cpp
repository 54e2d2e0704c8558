// Packing a built project and its songs into a transfer zip.
#include "transfer/SetTransfer.h"

#include "card/CardLocation.h"
#include "document/ALSDocument.h"
#include "document/SampleResolver.h"
#include "document/TrackLookup.h"
#include "foundation/FileSizeText.h"
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "foundation/ZipArchive.h"
#include "library/SongFolderLayout.h"
#include "transfer/SetCard.h"
#include "transfer/TransferMap.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <filesystem>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

namespace {
const QString datedBackupPattern = QStringLiteral("* (backup [0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9][0-9][0-9]).als");
} // namespace

const QStringList& excludedPatterns()
{
    static const QStringList patterns { QStringLiteral("*/._*"), QStringLiteral("*/.DS_Store"), QStringLiteral("*/Backup/*"),
        QStringLiteral("*.als.bak"), datedBackupPattern };
    return patterns;
}

bool isDatedBackup(const QString& fileName)
{
    return ZipArchive::matchesAny(fileName, { datedBackupPattern });
}

std::optional<QString> builtSet(const QString& project)
{
    const QStringList sets = liveSetFiles(project);
    QString named = QFileInfo(project).fileName();
    if (named.endsWith(SongLayout::projectSuffix))
        named.chop(SongLayout::projectSuffix.size());
    named += QStringLiteral(".als");
    for (const QString& set : sets) {
        if (QFileInfo(set).fileName() == named)
            return set;
    }
    for (const QString& set : sets) {
        if (!isDatedBackup(QFileInfo(set).fileName()))
            return set;
    }
    return std::nullopt;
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

namespace {

struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator<(const Identity& other) const
    {
        return device != other.device ? device < other.device : inode < other.inode;
    }
};

// The file or folder the path leads to, links followed.
std::optional<Identity> identityOf(const QString& path)
{
    struct stat info {};
    if (::stat(tressom::encodeFileName(path).constData(), &info) != 0)
        return std::nullopt;
    return Identity { info.st_dev, info.st_ino };
}

bool isRegularFile(const QString& path)
{
    struct stat info {};
    return ::stat(tressom::encodeFileName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

bool liesWithin(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/'));
}

// What the output path holds that a zip must not replace; nothing for a file or no entry.
std::optional<QString> outputRefusal(const QString& zip)
{
    struct stat info {};
    if (::lstat(tressom::encodeFileName(zip).constData(), &info) != 0)
        return std::nullopt;
    const QString named = QStringLiteral("“") + zip + QStringLiteral("”");
    if (S_ISLNK(info.st_mode))
        return named + QStringLiteral(" is a link");
    if (S_ISDIR(info.st_mode))
        return named + QStringLiteral(" is a folder");
    if (!S_ISREG(info.st_mode))
        return named + QStringLiteral(" is not a file");
    return std::nullopt;
}

// A tree whose links may lead anywhere inside it, but not out of it.
struct Scope {
    // The folder with its links resolved.
    QString root;
    // For the report: "the song folder", "the project".
    QString where;
};

// A link that was not followed: its entry name and what the report calls it.
struct LeftOut {
    QString entry;
    QString shown;
    QString where;
};

// The archive's entries in memory: archive name -> source, files streamed at writing time.
// Hidden names are left out at every depth, and a link that leads out of its scope is not
// followed unless it leads to a file a set refers to.
class Staging {
public:
    explicit Staging(const QString& zip)
    {
        if (std::optional<Identity> id = identityOf(zip))
            m_skip.insert(*id);
    }

    // The files the sets refer to, which travel whatever link leads to them.
    void addReferred(const QString& path)
    {
        if (std::optional<Identity> id = identityOf(path))
            m_referred.insert(*id);
    }

    void addFolder(const QString& name)
    {
        if (!m_names.contains(name)) {
            m_names.insert(name);
            m_entries.push_back({ name, true, std::nullopt, {} });
        }
    }

    void addFile(const QString& name, const QString& source)
    {
        if (m_names.contains(name) || ZipArchive::matchesAny(name, excludedPatterns()))
            return;
        if (const std::optional<Identity> id = identityOf(source); id && m_skip.count(*id))
            return;
        m_names.insert(name);
        m_entries.push_back({ name, false, source, {} });
    }

    // A file or a folder with everything below it that stays inside the scope.
    void addItem(const QString& name, const QString& source, const QString& shown, const Scope& scope)
    {
        const QFileInfo info(source);
        if (info.isSymLink()) {
            const QString target = info.canonicalFilePath();
            if (target.isEmpty())
                return;
            if (!liesWithin(target, scope.root)) {
                if (isRegularFile(target) && identityOf(target) && m_referred.count(*identityOf(target)))
                    addFile(name, source);
                else
                    m_leftOut.push_back({ name, shown, scope.where });
                return;
            }
        }
        if (info.isDir())
            addTree(name, source, shown, scope);
        else if (isRegularFile(source))
            addFile(name, source);
    }

    // The scope's root folder itself (followed when it is a link).
    void addTree(const QString& name, const QString& folder, const QString& shown, const Scope& scope)
    {
        if (ZipArchive::matchesAny(name + QLatin1Char('/'), excludedPatterns()))
            return;
        const std::optional<Identity> id = identityOf(folder);
        // A folder already open further up the same path: a link cycle ends here.
        if (!id || !m_open.insert(*id).second)
            return;
        addFolder(name);
        const QStringList children = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& child : children) {
            if (!child.startsWith(QLatin1Char('.')))
                addItem(name + QLatin1Char('/') + child, folder + QLatin1Char('/') + child, shown + QLatin1Char('/') + child, scope);
        }
        m_open.erase(*id);
    }

    // A file a set refers to below a folder that travels: it travels too, also when hidden or
    // behind a link that was not followed.
    void addReferredBelow(const QString& name, const QString& relative, const QString& source)
    {
        const QStringList parts = relative.split(QLatin1Char('/'));
        for (const QString& part : parts) {
            if (part.isEmpty() || part == u"." || part == u"..")
                return;
        }
        const QString fileName = name + QLatin1Char('/') + relative;
        if (m_names.contains(fileName) || !isRegularFile(source) || ZipArchive::matchesAny(fileName, excludedPatterns()))
            return;
        QString folder = name;
        for (qsizetype k = 0; k + 1 < parts.size(); ++k) {
            folder += QLatin1Char('/') + parts[k];
            addFolder(folder);
        }
        addFile(fileName, source);
        m_rescued.append(fileName);
    }

    // One line per link not followed: "Song A/Stems: a link outside the song folder, not packed".
    QStringList leftOutLines() const
    {
        QStringList lines;
        for (const LeftOut& item : m_leftOut) {
            const QString prefix = item.entry + QLatin1Char('/');
            const bool some = std::any_of(m_rescued.begin(), m_rescued.end(), [&](const QString& f) { return f.startsWith(prefix); });
            lines.append(item.shown + QStringLiteral(": a link outside ") + item.where
                + (some ? QStringLiteral(", only the files a set uses packed") : QStringLiteral(", not packed")));
        }
        return lines;
    }

    // A name a later entry of data takes: nothing staged meanwhile uses it.
    void reserve(const QString& name) { m_names.insert(name); }
    void addData(const QString& name, const QByteArray& data)
    {
        m_names.insert(name);
        m_entries.push_back({ name, false, std::nullopt, data });
    }

    std::vector<ZipArchive::Entry> take() { return std::move(m_entries); }

private:
    std::set<Identity> m_skip;
    std::set<Identity> m_referred;
    std::set<Identity> m_open;
    QSet<QString> m_names;
    QStringList m_rescued;
    std::vector<LeftOut> m_leftOut;
    std::vector<ZipArchive::Entry> m_entries;
};

// What a set plays: every audio file its references resolve to, in order, and those that
// resolve nowhere.
struct PlayedAudio {
    struct Missing {
        QString fileName;
        // The reference's Path, which tells whose file it was.
        QString path;
    };
    // Each file once, in the order met.
    QStringList files;
    std::vector<Missing> missing;
};

PlayedAudio playedAudio(const QString& setFile)
{
    PlayedAudio played;
    try {
        ALSDocument document(setFile);
        XMLElement root = document.root();
        if (!root)
            return played;
        SampleResolver resolver(setFile);
        // A set plays a few files from many clips: each once.
        QSet<QString> seen;
        root.forEachDescendant("FileRef", [&](XMLElement fileRef) {
            const SampleResolver::Reference reference = SampleResolver::Reference::of(fileRef);
            const QString name = reference.fileName();
            if (name.isEmpty() || !SetCard::isAudioFile(name))
                return;
            if (const std::optional<SampleResolver::Found> found = resolver.resolve(reference)) {
                if (!seen.contains(found->path)) {
                    seen.insert(found->path);
                    played.files.append(found->path);
                }
            } else
                played.missing.push_back({ tressom::xmlSafe(name), reference.path });
        });
    } catch (const std::exception&) {
        played = {};
    }
    return played;
}

// The "_Transferred" entries: one per file, the first of a name keeping it, a different file of
// that name taking "<name>-2.<ext>", "-3"…, and a file with the same bytes sharing the entry.
class TransferredFiles {
public:
    void add(const QString& source)
    {
        if (m_sources.contains(source))
            return;
        m_sources.insert(source);
        const QString name = QFileInfo(source).fileName();
        const int64_t size = TemplateSongBuilder::fileSize(source).value_or(0);
        for (const TransferMap::Transferred& entry : m_entries) {
            if (entry.size == size && QFileInfo(entry.from).fileName() == name && tressom::haveSameContents(entry.from, source)) {
                m_shared.push_back({ entry.name, source, size });
                return;
            }
        }
        QString entryName = name;
        const QString suffix = QFileInfo(name).suffix();
        const QString stem = suffix.isEmpty() ? name : name.left(name.size() - suffix.size() - 1);
        for (int n = 2; m_names.contains(entryName); ++n)
            entryName = stem + QLatin1Char('-') + QString::number(n) + (suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix);
        m_names.insert(entryName);
        m_entries.push_back({ entryName, source, size });
    }

    // The files to carry, one per entry.
    const std::vector<TransferMap::Transferred>& entries() const { return m_entries; }
    // Every source with its entry, for the map.
    std::vector<TransferMap::Transferred> all() const
    {
        std::vector<TransferMap::Transferred> every = m_entries;
        every.insert(every.end(), m_shared.begin(), m_shared.end());
        return every;
    }

private:
    QSet<QString> m_sources;
    QSet<QString> m_names;
    std::vector<TransferMap::Transferred> m_entries;
    std::vector<TransferMap::Transferred> m_shared;
};

QString resolvedFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

// A song to stage, once by its song name.
struct StagedSong {
    QString name;
    QString setPath;
    QString folder;
    // The whole song folder travels; else only its set and card.
    bool whole = false;
    PlayedAudio audio;
};

// What the steps of a pack share.
struct PackState {
    PackState(const QString& project, const QString& zip)
        : project(project)
        , projectName(QFileInfo(project).fileName())
        , transferName(QString(projectName).remove(SongLayout::projectSuffix) + QStringLiteral(" Transfer"))
        , stagedProject(transferName + QLatin1Char('/') + projectName)
        , stagedSongs(transferName + QStringLiteral("/Songs"))
        , mapEntry(stagedProject + QLatin1Char('/') + TransferMap::relativePath)
        , projectFolder(project)
        // The zip never packs itself, nor the temporary file it is written through.
        , staging(zip)
    {
    }

    const QString project;
    const QString projectName;
    const QString transferName;
    const QString stagedProject;
    const QString stagedSongs;
    const QString mapEntry;
    const SetCard::Folder projectFolder;
    Staging staging;
    std::vector<StagedSong> songs;
    PlayedAudio builtAudio;
    TransferMap map;
    // The song folders that travel whole.
    std::vector<SetCard::Folder> wholeRoots;
    // "<song>/<file>" for audio that resolves nowhere.
    QSet<QString> missing;
};

const QString packWhat = QStringLiteral("write the transfer zip");

// The built set, refusing an output path that is no file.
QString checkedBuiltSet(const QString& project, const QString& zip)
{
    const std::optional<QString> built = SetTransfer::builtSet(project);
    if (!built)
        throw Failure::noSet();
    // Only a file is ever replaced by the zip.
    if (const std::optional<QString> refusal = outputRefusal(zip))
        throw Failure::tool(packWhat, *refusal);
    return *built;
}

std::vector<StagedSong> songsToStage(const std::vector<SetItem>& items)
{
    std::vector<StagedSong> songs;
    QSet<QString> usedNames;
    for (const SetItem& item : items) {
        if (item.isClickLoop())
            continue;
        StagedSong song;
        song.setPath = tressom::localPath(item.song.id);
        song.folder = SongLayout::songRoot(song.setPath, item.song.folderName);
        song.whole = QFileInfo(song.folder).fileName() == item.song.folderName;
        song.name = song.whole ? QFileInfo(song.folder).fileName() : QFileInfo(song.setPath).completeBaseName();
        if (usedNames.contains(song.name))
            continue;
        usedNames.insert(song.name);
        song.audio = playedAudio(song.setPath);
        songs.push_back(std::move(song));
    }
    return songs;
}

void markReferredAudio(PackState& state)
{
    for (const QString& path : state.builtAudio.files)
        state.staging.addReferred(path);
    for (const StagedSong& song : state.songs) {
        for (const QString& path : song.audio.files)
            state.staging.addReferred(path);
    }
}

bool builtSetPlaysMultiTracks(const PackState& state)
{
    return std::any_of(state.builtAudio.files.begin(), state.builtAudio.files.end(), [&](const QString& path) {
        const std::optional<QString> below = state.projectFolder.below(path);
        return below && below->startsWith(SongLayout::multiTracksName + QLatin1Char('/'));
    });
}

void stageProject(PackState& state)
{
    const bool multiTracksNeeded = builtSetPlaysMultiTracks(state);
    const auto leftOutAtTop = [&](const QString& name) {
        return name.startsWith(QLatin1Char('.')) || name == QLatin1String("Backup")
            || (name == SongLayout::multiTracksName && !multiTracksNeeded);
    };
    const Scope projectScope { resolvedFolder(state.project), QStringLiteral("the project") };
    // The map written at the end replaces any the project holds from an earlier import.
    state.staging.reserve(state.mapEntry);
    const QFileInfoList top
        = QDir(state.project).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& item : top) {
        const QString name = item.fileName();
        if (!leftOutAtTop(name))
            state.staging.addItem(state.stagedProject + QLatin1Char('/') + name, item.filePath(),
                state.projectName + QLatin1Char('/') + name, projectScope);
    }
    for (const QString& path : state.builtAudio.files) {
        const std::optional<QString> below = state.projectFolder.below(path);
        if (below && !leftOutAtTop(below->section(QLatin1Char('/'), 0, 0)))
            state.staging.addReferredBelow(state.stagedProject, *below, path);
    }
}

void stageSong(PackState& state, const StagedSong& song)
{
    const QString staged = state.stagedSongs + QLatin1Char('/') + song.name;
    state.map.songs.push_back({ song.name, song.folder, song.setPath });
    if (song.whole) {
        const SetCard::Folder songRoot(song.folder);
        state.wholeRoots.push_back(songRoot);
        state.staging.addTree(staged, song.folder, song.name, Scope { resolvedFolder(song.folder), QStringLiteral("the song folder") });
        for (const QString& path : song.audio.files) {
            if (const std::optional<QString> below = songRoot.below(path))
                state.staging.addReferredBelow(staged, *below, path);
        }
        return;
    }
    state.staging.addFolder(staged);
    state.staging.addFile(staged + QLatin1Char('/') + QFileInfo(song.setPath).fileName(), song.setPath);
    if (std::optional<QString> card = TemplateSongBuilder::cardURL(song.setPath))
        state.staging.addFile(staged + QLatin1Char('/') + QFileInfo(song.setPath).completeBaseName() + QStringLiteral(".zelkcore.json"), *card);
}

// What each set plays that no staged item carries: the songs' first, then the built set's.
TransferredFiles uncarriedAudio(const PackState& state, const QString& userLibrary)
{
    const SetCard::Folder libraryFolder(userLibrary);
    const auto carried = [&](const QString& path) {
        if (state.projectFolder.below(path) || libraryFolder.below(path))
            return true;
        return std::any_of(state.wholeRoots.begin(), state.wholeRoots.end(), [&](const SetCard::Folder& root) { return bool(root.below(path)); });
    };
    TransferredFiles transferred;
    for (const StagedSong& song : state.songs) {
        for (const QString& path : song.audio.files) {
            if (!carried(path))
                transferred.add(path);
        }
    }
    for (const QString& path : state.builtAudio.files) {
        if (!carried(path))
            transferred.add(path);
    }
    return transferred;
}

// Audio that resolves nowhere, "<song>/<file>". The built set's is named after the song whose
// folder its Path names, else after a song that misses a file of that name too.
QSet<QString> missingAudioNames(const PackState& state)
{
    QSet<QString> missing;
    for (const StagedSong& song : state.songs) {
        for (const PlayedAudio::Missing& gone : song.audio.missing)
            missing.insert(song.name + QLatin1Char('/') + gone.fileName);
    }
    const std::vector<StagedSong>& songs = state.songs;
    for (const PlayedAudio::Missing& gone : state.builtAudio.missing) {
        const auto byFolder = std::find_if(songs.begin(), songs.end(), [&](const StagedSong& song) {
            return bool(SetCard::Folder(song.folder).below(gone.path));
        });
        const auto byName = std::find_if(songs.begin(), songs.end(), [&](const StagedSong& song) {
            return std::any_of(song.audio.missing.begin(), song.audio.missing.end(),
                [&](const PlayedAudio::Missing& m) { return m.fileName == gone.fileName; });
        });
        const auto owner = byFolder != songs.end() ? byFolder : byName;
        missing.insert(owner != songs.end() ? owner->name + QLatin1Char('/') + gone.fileName : gone.fileName);
    }
    return missing;
}

// The uncarried audio in "_Transferred", and the map that says where everything came from.
void stageTransferredAndMap(PackState& state, const TransferredFiles& transferred)
{
    if (!transferred.entries().empty()) {
        const QString folder = state.stagedProject + QStringLiteral("/_Transferred");
        state.staging.addFolder(folder);
        for (const TransferMap::Transferred& entry : transferred.entries())
            state.staging.addFile(folder + QLatin1Char('/') + entry.name, entry.from);
        state.map.transferred = transferred.all();
    }
    if (const std::optional<QByteArray> bytes = state.map.encode()) {
        state.staging.addFolder(state.stagedProject + QStringLiteral("/ZelkCore"));
        state.staging.addData(state.mapEntry, *bytes);
    }
}

void writeZip(const QString& zip, std::vector<ZipArchive::Entry> entries)
{
    // A file or a link only (checked before staging): unlink never removes a folder.
    const QByteArray zipBytes = tressom::encodeFileName(zip);
    ::unlink(zipBytes.constData());
    try {
        ZipArchive::write(zip, std::move(entries), ZipArchive::Compression::store);
    } catch (const ZipArchive::Error& e) {
        ::unlink(zipBytes.constData());
        throw e.problem == ZipArchive::Error::Problem::cannotCreate ? Failure::tool(packWhat) : Failure::tool(packWhat, e.detail);
    }
}

} // namespace

Packed pack(const QString& project, const std::vector<SetItem>& items, const QString& zip, const QString& userLibrary)
{
    const QString builtSet = checkedBuiltSet(project, zip);
    PackState state(project, zip);
    state.staging.addFolder(state.transferName);
    state.staging.addFolder(state.stagedProject);
    state.staging.addFolder(state.stagedSongs);
    state.songs = songsToStage(items);
    state.builtAudio = playedAudio(builtSet);
    markReferredAudio(state);
    stageProject(state);
    for (const StagedSong& song : state.songs)
        stageSong(state, song);
    stageTransferredAndMap(state, uncarriedAudio(state, userLibrary));
    const QSet<QString> missing = missingAudioNames(state);
    const QStringList leftOut = state.staging.leftOutLines();
    writeZip(zip, state.staging.take());

    Packed packed;
    packed.zip = zip;
    packed.bytes = QFileInfo(zip).size();
    packed.songs = int(state.songs.size());
    packed.missingNames = QStringList(missing.begin(), missing.end());
    packed.missingNames.sort();
    packed.missingStems = int(packed.missingNames.size());
    packed.leftOut = leftOut;
    return packed;
}

} // namespace SetTransfer
