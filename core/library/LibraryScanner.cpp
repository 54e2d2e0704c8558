#include "library/LibraryScanner.h"

#include "foundation/Files.h"
#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "library/NameText.h"
#include "library/SessionName.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QSet>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>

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

double secondsSince1970(fs::file_time_type time)
{
    const auto sys = std::chrono::file_clock::to_sys(time);
    return std::chrono::duration<double>(sys.time_since_epoch()).count();
}

struct Entry {
    fs::directory_entry entry;
    std::string name;
};

// One folder's entries sorted by name, so results do not depend on the file system's order.
std::optional<std::vector<Entry>> listFolder(const QString& folder)
{
    std::error_code ec;
    fs::directory_iterator it(tressom::fsPath(folder), ec);
    if (ec)
        return std::nullopt;
    std::vector<Entry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        entries.push_back({ *it, it->path().filename().native() });
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
    return entries;
}

struct Candidate {
    SessionRank rank;
    QString path;
};

void collect(const QString& folder, int depth, const QString& hint, std::vector<Candidate>& out)
{
    const auto entries = listFolder(folder);
    if (!entries)
        return;

    const QString folderName = SongLayout::fileName(folder);
    bool inProject = folderName.toLower().endsWith(QLatin1String("project"));
    if (!inProject) {
        for (const Entry& e : *entries) {
            if (e.name != "Ableton Project Info")
                continue;
            std::error_code ec;
            inProject = fs::exists(e.entry.status(ec));
            break;
        }
    }

    for (const Entry& e : *entries) {
        if (!e.name.empty() && e.name.front() == '.')
            continue;
        // The entry's own directory flag (a link to a folder counts as a file); the listing's
        // cached type answers without another file-system call.
        std::error_code linkError;
        std::error_code dirError;
        const bool isLink = e.entry.is_symlink(linkError);
        const bool isFolder = !linkError && !isLink && e.entry.is_directory(dirError) && !dirError;
        const QString name = decoded(e.entry.path().filename());
        const QString path = SongLayout::appending(folder, name);
        if (isFolder) {
            if (collectionSkippedFolders().contains(name.toLower()))
                continue;
            if (depth <= 2)
                collect(path, depth + 1, hint, out);
            continue;
        }
        if (!endsWithAls(name))
            continue;
        Candidate c;
        c.path = path;
        c.rank.notInProject = inProject ? 0 : 1;
        const QString stem = tressom::nfc(sessionStem(name));
        const bool matches = !hint.isEmpty() && !stem.isEmpty() && (stem.contains(hint) || hint.contains(stem));
        c.rank.titleMismatch = matches ? 0 : 1;
        c.rank.depth = depth;
        std::error_code timeError;
        const fs::file_time_type time = e.entry.last_write_time(timeError);
        c.rank.negatedModificationTime = timeError ? 0.0 : -secondsSince1970(time);
        out.push_back(std::move(c));
    }
}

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
    const QString hint = tressom::nfc(titleHint(SongLayout::fileName(folder)));
    std::vector<Candidate> candidates;
    collect(folder, 0, hint, candidates);
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.rank < b.rank;
    });
    QStringList out;
    out.reserve(qsizetype(candidates.size()));
    for (const Candidate& c : candidates)
        out << c.path;
    return out;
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
    const QStringList sessions = rankedSessions(folder);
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

std::vector<Song> scanFolder(const QString& folder, const ScanProgress& progress)
{
    const QString ownName = tressom::displayText(SongLayout::fileName(folder));
    if (isSongFolderName(ownName)) {
        std::vector<Song> songs = songsOfFolder(folder);
        if (!songs.empty())
            return songs;
    }

    const auto entries = listFolder(folder);
    if (!entries)
        return {};

    struct Named {
        const Entry* entry;
        QString name;
        QString order;
    };
    std::vector<Named> named;
    named.reserve(entries->size());
    for (const Entry& e : *entries) {
        const QString name = decoded(e.entry.path().filename());
        named.push_back({ &e, name, tressom::nfc(name.toLower()) });
    }
    std::stable_sort(named.begin(), named.end(), [](const Named& a, const Named& b) {
        return tressom::unicodeScalarLess(a.order, b.order);
    });

    std::vector<Song> songs;
    auto scanEntry = [&](const Named& n) {
        if (n.name.startsWith(QLatin1Char('.')) || n.name.startsWith(QLatin1Char('_')))
            return;
        // Existence and the directory flag through links; only a link needs a further call.
        std::error_code ec;
        bool isFolder = false;
        if (n.entry->entry.is_symlink(ec) || ec) {
            std::error_code statusError;
            const fs::file_status status = fs::status(n.entry->entry.path(), statusError);
            if (statusError || !fs::exists(status))
                return;
            isFolder = fs::is_directory(status);
        } else {
            isFolder = n.entry->entry.is_directory(ec) && !ec;
        }
        const QString path = SongLayout::appending(folder, n.name);
        if (!isFolder) {
            if (endsWithAls(n.name))
                songs.push_back(songFromSession(path));
            return;
        }
        if (walkSkippedFolders().contains(n.name.toLower()))
            return;
        std::vector<Song> inner = songsOfFolder(path);
        std::move(inner.begin(), inner.end(), std::back_inserter(songs));
    };
    const int total = int(named.size());
    int done = 0;
    for (const Named& n : named) {
        scanEntry(n);
        if (progress && !progress(++done, total, n.name))
            return songs;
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
