// The remembered running orders: the recent-sets file, remembering a built order, and turning a
// remembered entry back into an item.
#include "model/ZelkModel.h"

#include "foundation/Files.h"
#include "library/SessionName.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// The list is kept newest first, so when a 21st order comes in, the one at the end drops out.
constexpr size_t maximumRecents = 20;

// Lower case, so that two spellings differing only in case compare equal in songForDraftURL.
QString lowerSongName(const QString& setPath)
{
    return SessionName::songName(setPath).toLower();
}

QString standardFolder(const QString& setPath)
{
    // Cleaned, so that doubled slashes or dot segments do not make the same folder look like two.
    return QDir::cleanPath(SongLayout::songFolder(setPath));
}

} // namespace

// Makes the folder as well as the path, so the first save on a new machine has somewhere to go.
QString ZelkModel::recentsFileURL() const
{
    QDir().mkpath(m_applicationSupport);
    return m_applicationSupport + QStringLiteral("/RecentSets.json");
}

// A missing file simply gives an empty list. One that is there but is too large, cannot be read or
// does not decode also gives an empty list, and sets m_recentsUnreadable so that the next save
// moves it aside first.
void ZelkModel::loadRecents()
{
    const QString path = recentsFileURL();
    std::vector<Draft> drafts;
    if (QFileInfo::exists(path)) {
        std::optional<std::vector<Draft>> decoded;
        // Within the bound as it is read: a file that grows past it after a look at its size too.
        if (const std::optional<QByteArray> bytes = tressom::readFile(path, Draft::maximumFileBytes))
            decoded = Draft::decode(*bytes);
        if (decoded)
            drafts = std::move(*decoded);
        else
            m_recentsUnreadable = true;
    }
    setRecents(drafts);
}

// Puts the current order at the front of the recents and saves the list. Nothing happens for an
// empty order or while m_suppressRemember is set.
void ZelkModel::rememberRecent()
{
    if (m_suppressRemember || m_items.empty())
        return;
    Draft draft;
    draft.id = QUuid::createUuid();
    draft.setName = m_setName;
    draft.savedAt = m_environment.now();
    for (const SetItem& item : m_items) {
        Draft::Entry e;
        e.url = urlText(item.song.id);
        e.transpose = item.transpose;
        e.transition = item.transition;
        e.arrangement = item.arrangement;
        e.sections = item.sections;
        e.viaAbleSet = item.viaAbleSet;
        e.clickLoop = item.clickLoop;
        if (!item.titleOverride.isEmpty())
            e.titleOverride = item.titleOverride;
        // Holds a text only where the row's key differs from the song's own, so other rows follow
        // the library if its key changes later.
        e.key = keptRowKey(item);
        draft.entries.push_back(std::move(e));
    }

    const QString signature = draft.songSignature();
    // Older entries with the same song signature are left out, so building the same songs again
    // moves the order to the front instead of listing it twice. The new draft takes over the id of
    // the first match, which keeps references to that id valid.
    std::vector<Draft> next;
    bool idTaken = false;
    for (const Draft& old : m_recents) {
        if (old.songSignature() == signature) {
            if (!idTaken) {
                draft.id = old.id;
                idTaken = true;
            }
            continue;
        }
        next.push_back(old);
    }
    next.insert(next.begin(), std::move(draft));
    if (next.size() > maximumRecents)
        next.resize(maximumRecents);
    // Has to come before the save below, which encodes m_recents and not the local list.
    setRecents(next);

    const QString path = recentsFileURL();
    // A file that did not read at start-up is kept beside the new one instead of lost.
    if (m_recentsUnreadable) {
        const QString aside = path + QStringLiteral(".bad");
        QFile::remove(aside);
        // The flag is lowered once the old file is moved or is no longer there. If the move fails
        // it stays up, and the save below is skipped so that the unread file is not overwritten.
        if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(aside).constData()) == 0 || !QFileInfo::exists(path))
            m_recentsUnreadable = false;
    }
    if (!m_recentsUnreadable)
        tressom::writeFileAtomically(path, Draft::encode(m_recents));
}

std::optional<SetItem> ZelkModel::itemFromDraftEntry(const Draft::Entry& entry) const
{
    // Handled before the song lookup, because a click loop has no song to find. Its missing
    // transition falls back to an automatic link, a song's to a gap of 1.
    if (entry.clickLoop) {
        SetItem item = SetItem::makeClickLoop(*entry.clickLoop, QUuid::createUuid());
        item.transition = entry.transition.value_or(SongTransition::autoLink());
        return item;
    }
    const std::optional<Song> song = songForDraftURL(entry.url);
    if (!song)
        return std::nullopt;
    SetItem item(*song, entry.transpose, entry.transition.value_or(SongTransition::gap(1)), entry.arrangement.value_or(QString()),
        entry.sections.value_or(std::vector<TemplateSongBuilder::ArrangedSection> {}), entry.viaAbleSet.value_or(false), std::nullopt);
    item.titleOverride = entry.titleOverride.value_or(QString());
    // A key text that does not read leaves the song's own key.
    if (entry.key)
        if (const std::optional<MusicalKey> key = MusicalKey::parse(*entry.key))
            item.song.key = *key;
    return item;
}

// The counterpart of the key step in itemFromDraftEntry. If the library has the song in D and the
// row says E, the text for E is kept; if both say D, nothing is. A song that cannot be found keeps
// its key text.
std::optional<QString> ZelkModel::keptRowKey(const SetItem& item) const
{
    if (item.isClickLoop() || !item.song.key)
        return std::nullopt;
    const std::optional<Song> song = songForDraftURL(urlText(item.song.id));
    if (song && song->key == item.song.key)
        return std::nullopt;
    return item.song.key->description();
}

// Looks for the exact URL text in the library, then among the set card's songs, and last for a
// local song saved under another file name. Gives nothing when all three fail.
std::optional<Song> ZelkModel::songForDraftURL(const QString& text) const
{
    for (const Song& song : m_songs)
        if (urlText(song.id) == text)
            return song;
    if (m_setCard)
        for (const auto& [index, song] : m_setCard->songs)
            if (urlText(song.id) == text)
                return song;

    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || !url.isLocalFile())
        return std::nullopt;
    const QString path = tressom::localPath(url);
    // A file still at its old path was not renamed, so no other song may stand in for it.
    if (QFileInfo::exists(path))
        return std::nullopt;
    // Saved under another name inside its song folder since: the same folder and song name.
    const QString folder = standardFolder(path);
    const QString name = lowerSongName(path);
    for (const Song& song : m_songs) {
        if (!song.id.isLocalFile())
            continue;
        const QString songPath = tressom::localPath(song.id);
        if (standardFolder(songPath) == folder && lowerSongName(songPath) == name)
            return song;
    }
    return std::nullopt;
}

// Two missing songs and no missing stems give "2 songs not found". When both kinds are missing a
// comma joins the two parts, and when nothing is missing the text is empty.
QString ZelkModel::missingSummary(const SetCard::Resolved& resolved)
{
    QStringList parts;
    if (!resolved.missingSongs.isEmpty()) {
        const qsizetype n = resolved.missingSongs.size();
        parts.append(QStringLiteral("%1 song%2 not found").arg(n).arg(n == 1 ? QString() : QStringLiteral("s")));
    }
    int64_t stems = 0;
    for (int count : resolved.missingStems)
        stems += count;
    if (stems > 0)
        parts.append(QStringLiteral("%1 stem%2 not found, Collect All on the computer that built it").arg(stems).arg(stems == 1 ? QString() : QStringLiteral("s")));
    return parts.join(QStringLiteral(", "));
}
