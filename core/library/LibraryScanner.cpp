#include "library/LibraryScanner.h"

#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/ParallelWork.h"
#include "foundation/Text.h"
#include "library/NameText.h"
#include "library/SessionName.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace fs = std::filesystem;

namespace LibraryScanner {

namespace {

// Names keep the file system's bytes (tressom::decodeFileName), so every path the scan returns
// exists, whatever the name; texts for display go through tressom::displayText.
QString decoded(const fs::path& name)
{
    return tressom::pathText(name);
}

QString baseName(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? fileName.left(dot) : fileName;
}

bool endsWithAls(const QString& name)
{
    return name.toLower().endsWith(QLatin1String(".als"));
}

// Folders the walk of the songs folder passes over.
const QSet<QString>& walkSkippedFolders()
{
    static const QSet<QString> words { "ableset", "backup" };
    return words;
}

// Folders the session collection inside a song folder passes over.
const QSet<QString>& collectionSkippedFolders()
{
    static const QSet<QString> words { "backup", "ableset", "ableton project info", "_multitracks", "zelkcore" };
    return words;
}

// Seconds since 1970 of a file's modification time, as the file clock gives them.
double secondsSince1970(const struct stat& st)
{
#if defined(__APPLE__)
    const struct timespec& time = st.st_mtimespec;
#else
    const struct timespec& time = st.st_mtim;
#endif
    const std::chrono::nanoseconds since { int64_t(time.tv_sec) * 1'000'000'000 + int64_t(time.tv_nsec) };
    return std::chrono::duration<double>(since).count();
}

struct Entry {
    std::string name;
    // The listing's type of the entry itself (DT_DIR, DT_LNK...; DT_UNKNOWN when not given).
    unsigned char type = DT_UNKNOWN;
};

// A folder open for its listing; its entries are looked at and opened relative to it, so the
// system does not walk the whole path again for each of them.
class OpenFolder {
public:
    // The folder at `path`, or the entry `name` of `parent` when there is one.
    OpenFolder(const OpenFolder* parent, const QString& path, const std::string& name = {})
        : m_fd(parent ? ::openat(parent->m_fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                      : ::open(tressom::encodeFileName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
    }
    ~OpenFolder()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    explicit operator bool() const { return m_fd >= 0; }

    // The entries sorted by name, so results do not depend on the file system's order; a
    // listing that fails part way keeps what it read.
    std::vector<Entry> entries() const
    {
        std::vector<Entry> out;
        const auto add = [&out](const char* name, unsigned char type) {
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
                return;
            out.push_back({ name, type });
        };
#if defined(__linux__)
        // The system's listing straight into one buffer a thread: no stream of its own to set
        // up and free for each of the many small folders.
        alignas(8) static thread_local char buffer[32768];
        for (;;) {
            const long bytes = ::syscall(SYS_getdents64, m_fd, buffer, sizeof buffer);
            if (bytes <= 0)
                break;
            for (long at = 0; at < bytes;) {
                const auto* record = reinterpret_cast<const LinuxDirent*>(buffer + at);
                add(record->name, record->type);
                at += record->length;
            }
        }
#else
        const int copy = ::dup(m_fd);
        DIR* dir = copy < 0 ? nullptr : ::fdopendir(copy);
        if (!dir && copy >= 0)
            ::close(copy);
        if (dir) {
            while (const dirent* e = ::readdir(dir))
                add(e->d_name, e->d_type);
            ::closedir(dir);
        }
#endif
        std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
        return out;
    }

    // The entry's status, through a link when `follow`; false when it can't be had.
    bool status(const std::string& name, struct stat& st, bool follow) const
    {
        return ::fstatat(m_fd, name.c_str(), &st, follow ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    }

    // The entry's own kind: whether it is a link, whether it is a folder (a link is none);
    // nothing when the listing gave no kind and the entry can't be looked at.
    std::optional<std::pair<bool, bool>> ownKind(const Entry& e) const
    {
        if (e.type != DT_UNKNOWN)
            return std::pair { e.type == DT_LNK, e.type == DT_DIR };
        struct stat st {};
        if (!status(e.name, st, false))
            return std::nullopt;
        return std::pair { S_ISLNK(st.st_mode), S_ISDIR(st.st_mode) };
    }

private:
#if defined(__linux__)
    struct LinuxDirent {
        uint64_t inode;
        int64_t offset;
        unsigned short length;
        unsigned char type;
        char name[1];
    };
#endif
    const int m_fd;
};

struct Candidate {
    SessionRank rank;
    QString path;
};

void collect(const OpenFolder* parent, const std::string& entryName, const QString& folder, int depth, const QString& hint,
    std::vector<Candidate>& out)
{
    const OpenFolder dir(parent, folder, entryName);
    if (!dir)
        return;
    const std::vector<Entry> entries = dir.entries();

    const QString folderName = SongLayout::fileName(folder);
    bool inProject = folderName.toLower().endsWith(QLatin1String("project"));
    if (!inProject) {
        for (const Entry& e : entries) {
            if (e.name != "Ableton Project Info")
                continue;
            struct stat st {};
            inProject = dir.status(e.name, st, true);
            break;
        }
    }

    for (const Entry& e : entries) {
        if (!e.name.empty() && e.name.front() == '.')
            continue;
        // The entry's own directory flag (a link to a folder counts as a file), from the
        // listing's type when it gives one.
        const std::optional<std::pair<bool, bool>> kind = dir.ownKind(e);
        const bool isFolder = kind && !kind->first && kind->second;
        const QString name = tressom::decodeFileName(QByteArray::fromStdString(e.name));
        if (isFolder) {
            if (collectionSkippedFolders().contains(name.toLower()))
                continue;
            if (depth <= 2)
                collect(&dir, e.name, SongLayout::appending(folder, name), depth + 1, hint, out);
            continue;
        }
        if (!endsWithAls(name))
            continue;
        Candidate c;
        c.path = SongLayout::appending(folder, name);
        c.rank.notInProject = inProject ? 0 : 1;
        const QString stem = tressom::nfc(sessionStem(name));
        const bool matches = !hint.isEmpty() && !stem.isEmpty() && (stem.contains(hint) || hint.contains(stem));
        c.rank.titleMismatch = matches ? 0 : 1;
        c.rank.depth = depth;
        struct stat st {};
        c.rank.negatedModificationTime = dir.status(e.name, st, true) ? -secondsSince1970(st) : 0.0;
        out.push_back(std::move(c));
    }
}

// The sessions of a song folder, best first; the folder is the entry `entryName` of `parent`
// when there is one.
QStringList rankedSessionsIn(const OpenFolder* parent, const std::string& entryName, const QString& folder)
{
    const QString hint = tressom::nfc(titleHint(SongLayout::fileName(folder)));
    std::vector<Candidate> candidates;
    collect(parent, entryName, folder, 0, hint, candidates);
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank < b.rank;
    });
    QStringList out;
    out.reserve(qsizetype(candidates.size()));
    for (const Candidate& c : candidates)
        out << c.path;
    return out;
}

std::vector<Song> songsOfSessions(const QString& folder, const QStringList& sessions);

std::optional<MusicalKey> keyOf(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    return MusicalKey::parse(text);
}

Song songFromParsed(const QString& session, const QString& folderName, const ParsedName& parsed)
{
    Song song(tressom::fileUrl(session), folderName, parsed.title);
    if (!parsed.artist.isEmpty())
        song.artist = parsed.artist;
    song.key = keyOf(parsed.key);
    song.endKey = keyOf(parsed.endKey);
    if (!parsed.bpm.isEmpty())
        song.bpm = tressom::parseDouble(parsed.bpm);
    if (!parsed.timesig.isEmpty())
        song.timeSignature = TimeSignature::parse(parsed.timesig);
    song.nameAttributes = parsed.attributes;
    song.tagsInTitle = true;
    return song;
}

} // namespace

QString titleHint(const QString& folderName)
{
    QString hint = folderName.toLower();
    const qsizetype dash = hint.indexOf(QLatin1String(" - "));
    if (dash >= 0)
        hint = hint.left(dash);
    const qsizetype bar = hint.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        hint = hint.left(bar);
    return tressom::trimSpacesTabs(hint);
}

QString sessionStem(const QString& fileName)
{
    return extractAttributes(extractHashtags(baseName(fileName).toLower()).rest).rest;
}

QStringList rankedSessions(const QString& folder)
{
    return rankedSessionsIn(nullptr, {}, folder);
}

std::optional<QString> bestSession(const QString& folder)
{
    const QStringList ranked = rankedSessions(folder);
    if (ranked.isEmpty())
        return std::nullopt;
    return ranked.first();
}

Song songFromFolder(const QString& folder, const QString& session)
{
    // Names are read as shown; the song keeps the session's own path.
    const QString shownFolder = tressom::displayText(folder);
    const QString shownSession = tressom::displayText(session);
    const ParsedName parsed = parseSongFolder(shownFolder, shownSession);
    Song song = songFromParsed(session, SongLayout::fileName(shownFolder), parsed);
    song.nameTags = SessionName::mergedTags({ parsed.tags, SessionName::sessionTags(shownSession) });
    if (song.nameAttributes.isEmpty()) {
        const QString base = baseName(SongLayout::fileName(shownSession));
        song.nameAttributes = extractAttributes(extractHashtags(base).rest).items;
    }
    return song;
}

Song songFromSession(const QString& session)
{
    const QString base = baseName(SongLayout::fileName(tressom::displayText(session)));
    const ParsedName parsed = parseSessionName(base);
    Song song = songFromParsed(session, base, parsed);
    song.nameTags = parsed.tags;
    return song;
}

std::vector<Song> songsOfFolder(const QString& folder)
{
    return songsOfSessions(folder, rankedSessions(folder));
}

namespace {

// The songs of a song folder's sessions, best first.
std::vector<Song> songsOfSessions(const QString& folder, const QStringList& sessions)
{
    std::vector<Song> songs;
    if (sessions.isEmpty())
        return songs;
    songs.reserve(size_t(sessions.size()));
    songs.push_back(songFromFolder(folder, sessions.first()));
    for (qsizetype i = 1; i < sessions.size(); ++i)
        songs.push_back(songFromSession(sessions.at(i)));
    if (sessions.size() >= 2)
        for (Song& song : songs)
            song.coLocatedProjectCount = sessions.size();
    return songs;
}

} // namespace

std::vector<Song> scanFolder(const QString& folder, const ScanProgress& progress)
{
    const QString ownName = tressom::displayText(SongLayout::fileName(folder));
    if (isSongFolderName(ownName)) {
        std::vector<Song> songs = songsOfFolder(folder);
        if (!songs.empty())
            return songs;
    }

    const OpenFolder top(nullptr, folder);
    if (!top)
        return {};
    const std::vector<Entry> entries = top.entries();

    struct Named {
        const Entry* entry;
        QString name;
        QString order;
    };
    std::vector<Named> named;
    named.reserve(entries.size());
    for (const Entry& e : entries) {
        const QString name = tressom::decodeFileName(QByteArray::fromStdString(e.name));
        named.push_back({ &e, name, tressom::nfc(name.toLower()) });
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return tressom::unicodeScalarLess(a.order, b.order);
    });

    // What an entry holds: a session of its own, or a song folder and its sessions, best first.
    struct Found {
        QString path;
        bool folder = false;
        QStringList sessions;
    };
    const auto look = [&](const Named& n) -> std::optional<Found> {
        if (n.name.startsWith(QLatin1Char('.')) || n.name.startsWith(QLatin1Char('_')))
            return std::nullopt;
        // Existence and the directory flag through links; only a link needs a further call.
        bool isFolder = false;
        const std::optional<std::pair<bool, bool>> kind = top.ownKind(*n.entry);
        if (!kind || kind->first) {
            struct stat st {};
            if (!top.status(n.entry->name, st, true))
                return std::nullopt;
            isFolder = S_ISDIR(st.st_mode);
        } else {
            isFolder = kind->second;
        }
        if (!isFolder) {
            if (endsWithAls(n.name))
                return Found { SongLayout::appending(folder, n.name), false, {} };
            return std::nullopt;
        }
        if (walkSkippedFolders().contains(n.name.toLower()))
            return std::nullopt;
        const QString path = SongLayout::appending(folder, n.name);
        return Found { path, true, rankedSessionsIn(&top, n.entry->name, path) };
    };
    // The folders are walked side by side, a slice at a time; their songs are made and told in
    // the entries' order, so a scan stopped after an entry returns the songs up to it. (The
    // names are read on this thread alone: their many small allocations would only queue for
    // the one heap the threads share.)
    std::vector<Song> songs;
    const int total = int(named.size());
    constexpr size_t slice = 512;
    std::vector<std::optional<Found>> found;
    for (size_t from = 0; from < named.size(); from += slice) {
        const size_t count = std::min(slice, named.size() - from);
        found.assign(count, std::nullopt);
        tressom::forEachIndexInParallel(count, tressom::treeWalkThreads(), [&](size_t i) { found[i] = look(named[from + i]); });
        for (size_t i = 0; i < count; ++i) {
            if (const std::optional<Found>& f = found[i]) {
                if (!f->folder) {
                    songs.push_back(songFromSession(f->path));
                } else {
                    std::vector<Song> inner = songsOfSessions(f->path, f->sessions);
                    std::move(inner.begin(), inner.end(), std::back_inserter(songs));
                }
            }
            if (progress && !progress(int(from + i) + 1, total, named[from + i].name))
                return songs;
        }
    }
    if (!songs.empty())
        return songs;
    return songsOfFolder(folder);
}

std::optional<Song> songOfSession(const QString& session)
{
    const QString wanted = QDir::cleanPath(session);
    const auto pick = [&](const std::vector<Song>& songs) -> std::optional<Song> {
        for (const Song& song : songs) {
            if (QDir::cleanPath(tressom::localPath(song.id)) == wanted)
                return song;
        }
        return std::nullopt;
    };
    const QString folder = SongLayout::songFolder(session);
    if (SongLayout::isInProjectFolder(session) && !isSongFolderName(tressom::displayText(SongLayout::fileName(folder)))) {
        // The walk of the folder meets the session only through its project folder's entry.
        const QString project = SongLayout::parentFolder(session);
        const QString name = tressom::displayText(SongLayout::fileName(project));
        const bool walked = !name.startsWith(QLatin1Char('.')) && !name.startsWith(QLatin1Char('_'))
            && !walkSkippedFolders().contains(name.toLower());
        if (walked) {
            if (std::optional<Song> song = pick(songsOfFolder(project)))
                return song;
        }
    }
    return pick(scanFolder(folder));
}

QStringList expandSessions(const QStringList& items)
{
    QStringList found;
    for (const QString& item : items) {
        std::error_code ec;
        const fs::path p = tressom::fsPath(item);
        const fs::file_status status = fs::status(p, ec);
        if (ec || !fs::exists(status))
            continue;
        if (!fs::is_directory(status)) {
            found << item;
            continue;
        }
        fs::recursive_directory_iterator it(p, ec);
        if (ec)
            continue;
        for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            const QString name = decoded(it->path().filename());
            std::error_code dirError;
            if (it->is_directory(dirError) && (name == QLatin1String("Backup") || name == QLatin1String("ZelkCore")))
                it.disable_recursion_pending();
            // Only the "._" entry itself is passed over; a folder so named is still entered.
            if (name.startsWith(QLatin1String("._")))
                continue;
            const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
            if (dot > 0 && name.mid(dot + 1).toLower() == QLatin1String("als"))
                found << decoded(it->path());
        }
    }
    std::vector<std::pair<QString, QString>> keyed;
    keyed.reserve(size_t(found.size()));
    for (const QString& path : found)
        keyed.emplace_back(tressom::nfc(path), path);
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return tressom::unicodeScalarLess(a.first, b.first);
    });
    QStringList out;
    for (auto& [key, path] : keyed)
        out << path;
    return out;
}

std::optional<QString> keyFromPath(const QString& path)
{
    QStringList components = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (path.startsWith(QLatin1Char('/')))
        components.prepend(QStringLiteral("/"));
    for (qsizetype i = components.size() - 1; i >= 0; --i) {
        const QString& component = components.at(i);
        if (auto key = keyText(component))
            return key;
        // A key at the end of a set's file name sits against the extension ("Song - C.als"):
        // the file name's key wins over its folder's, so read the name without it first.
        if (i == components.size() - 1 && endsWithAls(component)) {
            if (auto key = keyText(baseName(component)))
                return key;
        }
    }
    return std::nullopt;
}

std::optional<QString> colorAttribute(const QString& name)
{
    const Extracted attributes = extractAttributes(extractHashtags(name).rest);
    for (const QString& attribute : attributes.items) {
        if (isColorAttribute(attribute)) {
            const QList<uint> cs = attribute.toUcs4();
            const QString inner = QString::fromUcs4(reinterpret_cast<const char32_t*>(cs.constData()) + 1, cs.size() - 2);
            return tressom::trimSpacesTabs(inner).toLower();
        }
    }
    return std::nullopt;
}

bool isColorAttribute(const QString& attribute)
{
    return Song::isColorAttribute(attribute);
}

QString nameStem(const QString& name)
{
    return extractAttributes(extractHashtags(name).rest).rest;
}

} // namespace LibraryScanner
