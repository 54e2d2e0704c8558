// Per-song caches: the song cards' tags and colours (kept with the card file's date, so a
// refresh reads dates only for unchanged cards), the Live version and MultiTracks mark, and the
// guide kind, each read once per song per run. Also the lyric-source choices.
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/NamedArrangements.h"
#include "foundation/Files.h"
#include "library/MultiTracksDetector.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct VersionResults {
    QHash<QUrl, QString> tags;
    QHash<QUrl, bool> flags;
    QHash<QUrl, TemplateSongBuilder::GuideLaneKind> kinds;
};

// The values a song shows for a cache entry or its absence.
struct Shown {
    QStringList tags;
    bool inTitle = true;
    std::optional<QString> color;
};

Shown shown(const ZelkModel::CardTags* entry)
{
    if (!entry)
        return {};
    return { entry->tags, entry->inTitle, entry->color };
}

// True when the song changed.
bool takeShown(Song& song, const Shown& values)
{
    bool changed = false;
    if (song.cardTags != values.tags) {
        song.cardTags = values.tags;
        changed = true;
    }
    if (song.tagsInTitle != values.inTitle) {
        song.tagsInTitle = values.inTitle;
        changed = true;
    }
    if (song.cardColor != values.color) {
        song.cardColor = values.color;
        changed = true;
    }
    return changed;
}

} // namespace

// ---- Card values ----------------------------------------------------------------------------

void ZelkModel::refreshCardTags()
{
    // The songs are brought in line first and published once: a publication per change would
    // nest a refresh inside another for each of them.
    std::vector<Song> next = m_songs;
    bool changed = false;
    for (Song& song : next) {
        const auto found = m_cardTagCache.constFind(song.id);
        changed |= takeShown(song, shown(found == m_cardTagCache.cend() ? nullptr : &*found));
    }
    if (changed)
        setSongs(next);
}

void ZelkModel::refreshSongFlags()
{
    std::vector<QUrl> urls;
    urls.reserve(m_songs.size());
    for (const Song& song : m_songs)
        if (song.id.isLocalFile())
            urls.push_back(song.id);
    // Without songs on disk no entry can be read or dropped.
    if (urls.empty())
        return;
    const CardTagResults snapshot = m_cardTagCache;
    auto* watcher = new QFutureWatcher<CardTagResults>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, urls] {
        --m_workUnderWay;
        watcher->deleteLater();
        applyCardTagResults(urls, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [urls, snapshot] {
        CardTagResults results;
        for (const QUrl& url : urls) {
            const std::optional<QString> card = TemplateSongBuilder::cardURL(tressom::localPath(url));
            if (!card)
                continue;
            const std::optional<std::filesystem::file_time_type> date = tressom::modificationTime(*card);
            if (!date)
                continue;
            const auto cached = snapshot.constFind(url);
            if (cached != snapshot.cend() && cached->date == *date) {
                results.insert(url, *cached);
                continue;
            }
            const TemplateSongBuilder::CardTags read = TemplateSongBuilder::readTagsFile(*card);
            results.insert(url, CardTags { *date, read.tags, read.tagsInTitle, read.color });
        }
        return results;
    }));
}

bool ZelkModel::cardTagsChanged(const QUrl& url, const CardTagResults& results) const
{
    const auto old = m_cardTagCache.constFind(url);
    const auto fresh = results.constFind(url);
    const Shown a = shown(old == m_cardTagCache.cend() ? nullptr : &*old);
    const Shown b = shown(fresh == results.cend() ? nullptr : &*fresh);
    return a.tags != b.tags || a.inTitle != b.inTitle || a.color != b.color;
}

void ZelkModel::applyCardTagResults(const std::vector<QUrl>& urls, const CardTagResults& results)
{
    bool changed = false;
    for (const QUrl& url : urls)
        if (cardTagsChanged(url, results)) {
            changed = true;
            break;
        }
    for (const QUrl& url : urls) {
        const auto found = results.constFind(url);
        if (found == results.cend())
            m_cardTagCache.remove(url);
        else
            m_cardTagCache.insert(url, *found);
    }
    if (changed)
        applyCardTagsToLibrary();
}

void ZelkModel::applyCardTagsToLibrary()
{
    std::vector<Song> songs = m_songs;
    bool songsChanged = false;
    for (Song& song : songs) {
        const auto found = m_cardTagCache.constFind(song.id);
        songsChanged |= takeShown(song, shown(found == m_cardTagCache.cend() ? nullptr : &*found));
    }
    if (songsChanged)
        setSongs(songs);

    // An item keeps its values when its song has no card any more.
    std::vector<SetItem> items = m_items;
    bool itemsChanged = false;
    for (SetItem& item : items) {
        if (item.isClickLoop())
            continue;
        const auto found = m_cardTagCache.constFind(item.song.id);
        if (found != m_cardTagCache.cend())
            itemsChanged |= takeShown(item.song, shown(&*found));
    }
    if (itemsChanged)
        setItems(items);
}

// ---- Live versions, MultiTracks marks and guide kinds -----------------------------------------

void ZelkModel::refreshVersionTags()
{
    std::vector<QUrl> versions;
    std::vector<QUrl> kinds;
    for (const Song& song : m_songs) {
        if (!m_versionTags.contains(song.id) && !m_versionsInFlight.contains(song.id))
            versions.push_back(song.id);
        if (!m_guideKinds.contains(song.id) && !m_kindsInFlight.contains(song.id))
            kinds.push_back(song.id);
    }
    if (versions.empty() && kinds.empty())
        return;
    // A pass already reading a song is not joined by another for it.
    for (const QUrl& url : versions)
        m_versionsInFlight.insert(url);
    for (const QUrl& url : kinds)
        m_kindsInFlight.insert(url);

    const auto loadProfile = m_environment.core.loadGuideProfile;
    auto* watcher = new QFutureWatcher<VersionResults>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, versions, kinds] {
        --m_workUnderWay;
        watcher->deleteLater();
        for (const QUrl& url : versions)
            m_versionsInFlight.remove(url);
        for (const QUrl& url : kinds)
            m_kindsInFlight.remove(url);
        const VersionResults results = watcher->result();
        if (!results.tags.isEmpty()) {
            UrlTexts tags = m_versionTags;
            tags.insert(results.tags);
            setVersionTags(tags);
        }
        if (!results.flags.isEmpty()) {
            UrlFlags flags = m_mtFlags;
            flags.insert(results.flags);
            setMtFlags(flags);
        }
        if (!results.kinds.isEmpty()) {
            UrlKinds found = m_guideKinds;
            found.insert(results.kinds);
            setGuideKinds(found);
        }
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [versions, kinds, loadProfile] {
        VersionResults out;
        for (const QUrl& url : versions) {
            const QString path = tressom::localPath(url);
            const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCardTags(path, 1);
            out.tags.insert(url, card && card->liveMajor >= 1 ? QString::number(card->liveMajor) : MultiTracksDetector::liveVersionLabel(path));
            out.flags.insert(url, card && card->version >= 10 ? card->isMultiTracks : MultiTracksDetector::isMultiTracksSet(path));
        }
        for (const QUrl& url : kinds) {
            const QString path = tressom::localPath(url);
            // A set that is not there yet is tried again at the next refresh.
            if (!url.isLocalFile() || !QFileInfo::exists(path))
                continue;
            out.kinds.insert(url, (loadProfile ? loadProfile(path) : SongGuideProfile::load(path)).kind);
        }
        return out;
    }));
}

// ---- Lyric sources ----------------------------------------------------------------------------

std::vector<std::pair<QString, QString>> ZelkModel::lyricsSongChoices(const std::optional<Song>& song) const
{
    std::vector<std::pair<QString, QString>> out;
    QSet<QString> seen;
    const auto offer = [&](const Song& candidate) {
        if (!candidate.id.isLocalFile())
            return;
        const QString path = tressom::localPath(candidate.id);
        if (seen.contains(path))
            return;
        seen.insert(path);
        out.emplace_back(path, QString(candidate.title).replace(QLatin1Char('_'), QLatin1Char('/')));
    };
    if (song)
        offer(*song);
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            offer(item.song);
    for (const Song& candidate : m_songs)
        offer(candidate);
    return out;
}

std::vector<std::pair<QString, std::vector<TemplateSongBuilder::ArrangedSection>>> ZelkModel::lyricsArrangementChoices(const QString& path) const
{
    std::vector<std::pair<QString, std::vector<TemplateSongBuilder::ArrangedSection>>> out;
    for (const SetItem& item : m_items) {
        if (item.isClickLoop() || !item.song.id.isLocalFile() || tressom::localPath(item.song.id) != path)
            continue;
        if (!item.sections.empty())
            out.emplace_back(item.arrangement.isEmpty() ? QStringLiteral("As in this set") : item.arrangement, item.sections);
        break;
    }
    for (const TemplateSongBuilder::NamedArrangement& arrangement : TemplateSongBuilder::namedArrangements(path)) {
        const bool taken = std::any_of(out.begin(), out.end(), [&](const auto& choice) { return choice.first == arrangement.name; });
        if (!taken)
            out.emplace_back(arrangement.name, arrangement.sections);
    }
    return out;
}
