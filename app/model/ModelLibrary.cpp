// The songs folder, its scan, and the library's filters, key matches, tags and version tags.
// The filters are computed afresh on every call.
#include "foundation/Files.h"
#include "foundation/Text.h"
#include "library/SongFolderLayout.h"
#include "model/TagFilterMenu.h"
#include "model/ZelkModel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>

namespace {

// Why the folder's entries can't be listed, in the system's words; nothing when they can.
std::optional<QString> songsFolderListingFailure(const QString& folder)
{
    // Opening the directory is the real test, since a folder can exist and still refuse to be
    // listed. On failure errno is read at once, before another call can change it.
    DIR* listing = ::opendir(QFile::encodeName(folder).constData());
    if (!listing)
        return QString::fromLocal8Bit(std::strerror(errno));
    ::closedir(listing);
    return std::nullopt;
}

} // namespace

// Gives nothing when the user cancels. Without a folder to start at, the request's directory stays
// empty, which opens the panel at home.
std::optional<QString> ZelkModel::chooseFolder(const QString& message, const std::optional<QString>& at)
{
    ZelkModelEnvironment::Panels::Request request { message, QStringLiteral("Choose"), {} };
    request.directory = at.value_or(QString());
    return m_environment.panels->chooseFolder(request);
}

// Cancelling, or choosing a folder that can't be listed, returns before the library, the stored
// setting or the folder in use is touched.
void ZelkModel::chooseSongsFolder()
{
    const std::optional<QString> folder = chooseFolder(QStringLiteral("Choose your songs folder"), m_songsFolder);
    if (!folder)
        return;
    // An absolute path keeps the stored setting independent of the working directory the
    // application starts in.
    const QString path = QFileInfo(*folder).absoluteFilePath();
    // A folder that can't be read takes nothing from the library it would replace: the line
    // names it and says why.
    if (const std::optional<QString> trouble = songsFolderTrouble(path)) {
        setStatus(QStringLiteral("⚠️ ") + *trouble);
        return;
    }
    setSongsFolderProblem(std::nullopt);
    setSongsFolder(path);
    // The plain path is stored, also when the folder holds no songs.
    writeSetting(QStringLiteral("songsFolder"));
    startScan(path, true);
}

// Unlike a refused choice, trouble here empties the library but leaves m_songsFolder as it is, so
// a later rescan works again once the folder is back.
void ZelkModel::rescanSongsFolder()
{
    if (!m_songsFolder)
        return;
    // A folder gone since its last scan leaves no songs to offer from it.
    if (const std::optional<QString> trouble = songsFolderTrouble(*m_songsFolder)) {
        // Cancelled before the list is emptied, so that songs from a scan still under way don't
        // come back into it.
        cancelSongsScan();
        setSongsFolderProblem(trouble);
        setSongs({});
        setStatus(QStringLiteral("⚠️ ") + *trouble);
        return;
    }
    setSongsFolderProblem(std::nullopt);
    startScan(*m_songsFolder, true);
}

// The tests run from missing to not a folder to not listable, so the line names the plainest
// cause. A link whose target is missing counts as gone, because QFileInfo follows links. Nothing
// is returned when the folder can be used.
std::optional<QString> ZelkModel::songsFolderTrouble(const QString& folder)
{
    const QString named = QStringLiteral("The songs folder “") + QDir::toNativeSeparators(folder) + QStringLiteral("” ");
    const QString again = QStringLiteral(": choose it again.");
    const QFileInfo info(folder);
    if (!info.exists())
        return named + QStringLiteral("is gone") + again;
    if (!info.isDir())
        return named + QStringLiteral("isn't a folder") + again;
    if (const std::optional<QString> reason = songsFolderListingFailure(folder))
        return named + QStringLiteral("can't be read (") + *reason + QLatin1Char(')') + again;
    return std::nullopt;
}

// 1 gives "Scanned 1 song" and 12 gives "Scanned 12 songs"; 0 gives the advice instead.
QString ZelkModel::scanSummary(int64_t count)
{
    if (count == 0)
        return QStringLiteral("⚠️ No Ableton projects (.als) found there. Each song needs an Ableton Live set. Direct it at the folder that holds your song folders.");
    return QStringLiteral("Scanned %1 song%2").arg(count).arg(count == 1 ? QString() : QStringLiteral("s"));
}

// The title stands in twice so that a search finds it with either sign. "Either_Or" with the tag
// "slow" and no artist or key gives "either_or either/or   #slow".
QString ZelkModel::searchText(const Song& song)
{
    // Title, title with "/" for "_", artist, key, "#"-tags: blanks stay between empty parts.
    const QStringList tags = song.tags();
    QString text;
    text.reserve(song.title.size() * 2 + 64);
    text += song.title;
    text += QLatin1Char(' ');
    // A position rather than an iterator, because the append below may move the text's storage.
    // The replacement starts here and leaves the first copy's underscores alone.
    const qsizetype slashed = text.size();
    text += song.title;
    std::replace(text.begin() + slashed, text.end(), QLatin1Char('_'), QLatin1Char('/'));
    text += QLatin1Char(' ');
    if (song.artist)
        text += *song.artist;
    text += QLatin1Char(' ');
    if (song.key)
        text += song.key->description();
    text += QLatin1Char(' ');
    for (qsizetype i = 0; i < tags.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QLatin1Char('#');
        text += tags[i];
    }
    return tressom::lowered(std::move(text));
}

std::vector<Song> ZelkModel::filteredSongs() const
{
    return filteredSongs(0);
}

// A song must pass each filter that is set. The key filter isn't applied here but in keyMatches.
// Songs before index `from` are skipped, and a `from` past the end is clamped and gives an empty
// list.
std::vector<Song> ZelkModel::filteredSongs(size_t from) const
{
    // searchText returns lower-case text, so the needle is lowered once here and compared as it
    // stands.
    const QString needle = m_search.toLower();
    std::vector<Song> out;
    out.reserve(m_songs.size() - std::min(from, m_songs.size()));
    for (auto it = m_songs.begin() + qsizetype(std::min(from, m_songs.size())); it != m_songs.end(); ++it) {
        const Song& song = *it;
        if (!needle.isEmpty() && !searchText(song).contains(needle))
            continue;
        if (!m_tagFilter.isEmpty() && !TagFilterMenu::matches(song.tags(), m_tagFilter))
            continue;
        // A song without a tempo fails while this filter is on. Both bounds are included: with a
        // target of 120 and a tolerance of 5, 115 and 125 stay and 126 goes.
        if (m_bpmFilterOn && (!song.bpm || std::abs(*song.bpm - m_targetBPM) > m_bpmTol))
            continue;
        out.push_back(song);
    }
    return out;
}

// Splits the songs that pass the other filters by their distance from the target key. Songs
// without a key are left out, as are those beyond the tolerance.
ZelkModel::KeyMatches ZelkModel::keyMatches() const
{
    // The second step brings negative values into 0 to 11, since C++ keeps the sign of a
    // remainder: -1 becomes 11, and 14 becomes 2.
    const int target = int(((m_targetPC % 12) + 12) % 12);
    KeyMatches out;
    for (const Song& song : filteredSongs()) {
        if (!song.key)
            continue;
        // Folds the difference to the shorter way round the octave, -6 to 6. Target 11 and song 0
        // give -11, which becomes 1 and counts as higher. Exactly half an octave keeps its sign,
        // so it can fall on either side.
        int offset = (song.key->pitchClass - target) % 12;
        if (offset >= 7)
            offset -= 12;
        else if (offset <= -7)
            offset += 12;
        if (std::abs(offset) > m_keyTol)
            continue;
        if (offset == 0)
            out.exact.push_back(song);
        else if (offset < 0)
            out.lower.push_back({ song, offset });
        else
            out.higher.push_back({ song, offset });
    }
    // Titles as plain texts, upper-case before lower-case.
    std::stable_sort(out.exact.begin(), out.exact.end(), [](const Song& a, const Song& b) { return a.title < b.title; });
    // Offsets are negative here, so the larger one comes first: -1 before -2. Both this list and
    // the higher one thus begin with the nearest keys, with titles deciding between equal offsets.
    std::stable_sort(out.lower.begin(), out.lower.end(), [](const OffsetSong& a, const OffsetSong& b) {
        return a.offset != b.offset ? a.offset > b.offset : a.song.title < b.song.title;
    });
    std::stable_sort(out.higher.begin(), out.higher.end(), [](const OffsetSong& a, const OffsetSong& b) {
        return a.offset != b.offset ? a.offset < b.offset : a.song.title < b.song.title;
    });
    return out;
}

// With the key filter on, the count comes from keyMatches, so it leaves out songs without a key
// and those out of tolerance.
int64_t ZelkModel::visibleSongCount() const
{
    if (m_keyFilterOn) {
        const KeyMatches matches = keyMatches();
        return int64_t(matches.exact.size() + matches.lower.size() + matches.higher.size());
    }
    return int64_t(filteredSongs().size());
}

bool ZelkModel::filtersActive() const
{
    return !m_search.isEmpty() || m_keyFilterOn || m_bpmFilterOn || !m_tagFilter.isEmpty();
}

// Collected from the whole library, not the filtered songs, so a tag stays on offer while the
// filters hide its songs.
QStringList ZelkModel::allTags() const
{
    std::vector<QStringList> lists;
    lists.reserve(m_songs.size());
    for (const Song& song : m_songs)
        lists.push_back(song.tags());
    return TagFilterMenu::uniqueTags(lists);
}

namespace {

struct VersionColor {
    const char* tag;
    ZelkModel::Rgb color;
};

// The colours of the Live-version tags; the views map them to their own colour type.
const ZelkModel::Rgb multiTracksColor { 1.0, 1.0, 1.0 };
// Matched against the whole tag, so "+12" finds no colour here although isTooNew reads it as 12.
const VersionColor versionColors[] = {
    { "12", { 0.96, 0.78, 0.29 } }, // gold
    { "11", { 0.36, 0.66, 0.92 } }, // blue
    { "10", { 0.69, 0.32, 0.87 } }, // purple
    { "9", { 1.0, 0.58, 0.0 } }, // orange
    { "8", { 1.0, 0.58, 0.0 } }, // orange
};

} // namespace

// The MT flag wins over a version tag, so a song with both shows "MT". A song with no tag, or with
// one missing from the table, gets nothing.
std::optional<ZelkModel::VersionTag> ZelkModel::versionTagColor(const Song& song) const
{
    if (mtFlag(song.songKey()))
        return VersionTag { QStringLiteral("MT"), multiTracksColor };
    const QString tag = m_versionTags.value(song.songKey());
    for (const VersionColor& entry : versionColors)
        if (tag == QLatin1String(entry.tag))
            return VersionTag { tag, entry.color };
    return std::nullopt;
}

// Can be true only in Live 11 mode. A missing tag, or one that isn't a plain number after its
// sign, never marks a song: "12" is too new, while "11" and "12b" are not.
bool ZelkModel::isTooNew(const Song& song) const
{
    if (m_liveVersion != LiveVersion::live11)
        return false;
    const QString tag = m_versionTags.value(song.songKey());
    if (tag.isEmpty())
        return false;
    // One leading sign is skipped, so "+12" is read as 12. A sign on its own has no number and
    // ends below.
    qsizetype start = (tag.startsWith(QLatin1Char('+')) || tag.startsWith(QLatin1Char('-'))) ? 1 : 0;
    if (start == tag.size())
        return false;
    for (qsizetype i = start; i < tag.size(); ++i)
        if (tag.at(i) < QLatin1Char('0') || tag.at(i) > QLatin1Char('9'))
            return false;
    // Long digit runs are far above 11 all the same.
    const QString digits = tag.mid(start);
    if (tag.startsWith(QLatin1Char('-')))
        return false;
    bool ok = false;
    // The characters were checked above, so a failed conversion can only be an overflow and counts
    // as too new.
    const qulonglong value = digits.toULongLong(&ok);
    return !ok || value > 11;
}

QString ZelkModel::tooNewHelp()
{
    return QStringLiteral("Saved by Live 12. A Live 11 set can't take it; switch to Live 12 mode to use it.");
}

QString ZelkModel::unreadableHelp(const QString& reason)
{
    return QStringLiteral("Can't be read: ") + reason + QLatin1Char('.');
}

QString ZelkModel::unreadableRefusal(const Song& song, const QString& reason)
{
    return QStringLiteral("⚠️ Song ") + song.titleWithSlashes() + QStringLiteral(" can't be read: ") + reason + QLatin1Char('.');
}

// Three names give "A, B and C" and two give "A and B". An empty list gives an empty text, because
// value(0) falls back to one.
QString ZelkModel::namesInProse(const QStringList& names)
{
    if (names.size() < 2)
        return names.value(0);
    return names.mid(0, names.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + names.last();
}

// Songs come in running-order sequence, each named once however often it is played. Repeats are
// told by song key, so two different songs with one title are both named.
QStringList ZelkModel::tooNewItemTitles() const
{
    QStringList titles;
    QSet<SongKey> named;
    for (const SetItem& item : m_items) {
        if (item.isClickLoop() || named.contains(item.song.songKey()) || !isTooNew(item.song))
            continue;
        named.insert(item.song.songKey());
        titles.append(item.song.titleWithSlashes());
    }
    return titles;
}

QString ZelkModel::tooNewItemsText(const QStringList& titles)
{
    if (titles.size() == 1)
        return QStringLiteral("⚠️ ") + titles.first()
            + QStringLiteral(" is a Live 12 song. A Live 11 set can't take it: remove it or switch to Live 12.");
    return QStringLiteral("⚠️ ") + namesInProse(titles)
        + QStringLiteral(" are Live 12 songs. A Live 11 set can't take them: remove them or switch to Live 12.");
}

// The row's action may outlive the model, so it holds a weak pointer and its own copy of the song.
// The guide kind stays unset when m_guideKinds has no entry for the song.
ZelkModel::LibraryRow ZelkModel::libraryRow(const Song& song)
{
    std::optional<GuideLaneKind> guideKind;
    if (const auto found = m_guideKinds.constFind(song.songKey()); found != m_guideKinds.cend())
        guideKind = *found;
    QPointer<ZelkModel> model(this);
    LibraryRow row { song, versionTagColor(song), m_liveVersion, guideKind, isTooNew(song), [model, song] {
                        if (model)
                            model->addSong(song);
                    } };
    // Songs whose titles clash show their folder to tell them apart. The lookup folds case, so
    // m_sharedTitles has to hold folded titles.
    if (m_sharedTitles.contains(song.title.toCaseFolded()))
        row.folder = songFolderText(song);
    if (const std::optional<ReadReason> reason = unreadableReason(song.songKey()))
        row.unreadable = reason->description();
    return row;
}

// With the root "/Music/Songs", a song in "/Music/Songs/Pop/Hello" shows "Pop/Hello"; a folder
// outside the root shows its full path. Both paths are cleaned first so that a trailing slash or
// ".." can't spoil the comparison.
QString ZelkModel::songFolderText(const Song& song) const
{
    const QString folder = QDir::cleanPath(SongLayout::songFolder(tressom::localPath(song.id)));
    if (m_songsFolder) {
        const QString root = QDir::cleanPath(*m_songsFolder);
        // The added slash keeps "/Music/Songs2" from passing as part of "/Music/Songs".
        if (folder.startsWith(root + QLatin1Char('/')))
            return folder.mid(root.size() + 1);
        // A set lying in the songs folder itself.
        if (folder == root)
            return QFileInfo(root).fileName();
    }
    return folder;
}
