// The running order: adding, inserting, moving and removing items, and the observer that runs
// after every write of `items`.
#include "model/ZelkModel.h"

#include "foundation/Files.h"
#include "songbuilder/BuilderUtilities.h"

#include <algorithm>

namespace {

// Edits a copy of `m_items` and hands the whole list to `setItems`, so `itemsDidSet` sees each
// change as one finished list. That observer first turns overlaps beside click loops into gaps,
// then starts peak warming for songs not yet warmed. Songs that were added get their probes
// requested after the list is written. Dropped text is either a song's encoded URL or this prefix
// with an item id, and each drop method returns false for text it does not recognise, leaving the
// list untouched.
const QString itemPayloadPrefix = QStringLiteral("tressom-item:");

} // namespace

// Fully encoded, because the drop methods compare this text exactly: a space has to arrive as %20
// to match.
QString ZelkModel::urlText(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

QString ZelkModel::itemPayload(const QUuid& id)
{
    return itemPayloadPrefix + tressom::uuidText(id);
}

SetItem ZelkModel::newSongItem(const Song& song) const
{
    return SetItem(song, 0, SongTransition::gap(m_defaultGapBars), QString(), {}, false, std::nullopt);
}

void ZelkModel::requestProbes(const Song& song)
{
    queueSongProbe(song.id);
    probeGuideProfile(song.id);
}

// Refusals go to the status line and leave the list as it was. A song that is already in the
// running order is accepted again here, unlike in `addSongs`.
void ZelkModel::addSong(const Song& song)
{
    if (isTooNew(song)) {
        setStatus(QStringLiteral("⚠️ ") + song.titleWithSlashes() + QStringLiteral(" is a Live 12 song. A Live 11 set can't take it."));
        return;
    }
    if (const std::optional<ReadReason> reason = unreadableReason(song.songKey())) {
        setStatus(unreadableRefusal(song, reason->description()));
        return;
    }
    std::vector<SetItem> next = m_items;
    next.push_back(newSongItem(song));
    setItems(next);
    requestProbes(song);
}

// Skips without a status message what `addSong` would refuse, plus songs already in the running
// order. `present` is built from `m_items` alone, so it does not compare the entries of `songs`
// with each other.
std::vector<Song> ZelkModel::songsToAdd(const std::vector<Song>& songs) const
{
    QSet<SongKey> present;
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            present.insert(item.song.songKey());
    std::vector<Song> out;
    for (const Song& song : songs)
        if (!present.contains(song.songKey()) && !isTooNew(song) && !unreadableReason(song.songKey()))
            out.push_back(song);
    return out;
}

void ZelkModel::addSongs(const std::vector<Song>& songs)
{
    const std::vector<Song> adding = songsToAdd(songs);
    if (adding.empty())
        return;
    std::vector<SetItem> next = m_items;
    next.reserve(next.size() + adding.size());
    for (const Song& song : adding)
        next.push_back(newSongItem(song));
    // One write for the whole batch, so the observer runs once and not once per song.
    setItems(next);
    for (const Song& song : adding)
        requestProbes(song);
}

void ZelkModel::insertSong(const Song& song, int64_t position)
{
    std::vector<SetItem> next = m_items;
    // Out-of-range positions are pulled in: with 4 items, -2 inserts at the front and 9 appends.
    const int64_t at = std::clamp<int64_t>(position, 0, int64_t(next.size()));
    next.insert(next.begin() + at, newSongItem(song));
    setItems(next);
    requestProbes(song);
}

// True means the text named a known song, even when `addSong` then refused it and only set the
// status.
bool ZelkModel::insertDroppedSong(const QString& text)
{
    for (const Song& song : m_songs)
        if (urlText(song.id) == text) {
            addSong(song);
            return true;
        }
    return false;
}

bool ZelkModel::insertDroppedSongURL(const QString& text, int64_t position)
{
    for (const Song& song : m_songs)
        if (urlText(song.id) == text) {
            // A set that can't be read is not dropped in.
            if (const std::optional<ReadReason> reason = unreadableReason(song.songKey()))
                setStatus(unreadableRefusal(song, reason->description()));
            else
                insertSong(song, position);
            return true;
        }
    return false;
}

bool ZelkModel::dropItemPayload(const QString& text, int64_t targetIndex)
{
    if (!text.startsWith(itemPayloadPrefix, Qt::CaseSensitive))
        return false;
    // Upper-cased before parsing, so the letter case of the id does not matter, while the prefix
    // must match exactly.
    const std::optional<QUuid> id = tressom::parseUuidText(text.mid(itemPayloadPrefix.size()).toUpper());
    if (!id)
        return false;
    const auto found = std::find_if(m_items.begin(), m_items.end(), [&](const SetItem& item) { return item.id == *id; });
    if (found == m_items.end())
        return false;
    const int64_t from = found - m_items.begin();
    const int64_t count = int64_t(m_items.size());
    // A negative index counts as the front.
    const int64_t offset = std::clamp<int64_t>(targetIndex, 0, count);
    std::vector<SetItem> next = m_items;
    // The target is a gap counted before the removal, so the gaps on either side of the item leave
    // it where it is. Moving B in A B C D to gap 3: erasing B gives A C D, the target drops to 2,
    // and the result is A C B D.
    if (offset != from && offset != from + 1) {
        SetItem moving = next[size_t(from)];
        next.erase(next.begin() + from);
        const int64_t to = offset > from ? offset - 1 : offset;
        next.insert(next.begin() + to, moving);
    }
    setItems(next);
    return true;
}

void ZelkModel::removeItem(const QUuid& id)
{
    std::vector<SetItem> next = m_items;
    next.erase(std::remove_if(next.begin(), next.end(), [&](const SetItem& item) { return item.id == id; }), next.end());
    setItems(next);
}

std::vector<SetItem> ZelkModel::songItems() const
{
    std::vector<SetItem> out;
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            out.push_back(item);
    return out;
}

ZelkModel::RowContext ZelkModel::rowContext() const
{
    return { m_liveVersion, SongTransition::gap(m_defaultGapBars), ownTemplateHasGroups() && m_templateSharesTracks };
}

void ZelkModel::itemsDidSet()
{
    // An overlap into or out of a click loop cannot be played: it becomes the default gap.
    std::vector<SetItem> repaired = m_items;
    bool changed = false;
    // A transition describes the way in from the item before, so the check starts at 1; the first
    // item has no predecessor to overlap. In song, click loop, song, an overlap on either of the
    // last two becomes a gap.
    for (size_t i = 1; i < repaired.size(); ++i) {
        if (repaired[i].transition.kind() != SongTransition::Kind::overlap)
            continue;
        if (repaired[i].isClickLoop() || repaired[i - 1].isClickLoop()) {
            repaired[i].transition = SongTransition::gap(m_defaultGapBars);
            changed = true;
        }
    }
    if (changed) {
        // The repaired list runs this observer again; it finds nothing more to repair.
        setItems(repaired);
        return;
    }
    warmPeaks();
}

void ZelkModel::warmPeaks()
{
    for (const SetItem& item : m_items) {
        if (item.isClickLoop() || m_peaksWarmed.contains(item.song.songKey()))
            continue;
        // Marked before the prefetch is queued, so a song that occurs twice, or stays through
        // later list changes, is requested once.
        m_peaksWarmed.insert(item.song.songKey());
        const QString setPath = tressom::localPath(item.song.id);
        // The stem list is worked out when the warmer gets to the song.
        m_environment.warmer->prefetch(setPath, [setPath] { return TemplateSongBuilder::songStems(setPath); });
    }
}
