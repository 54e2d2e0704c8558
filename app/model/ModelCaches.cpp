// Per-song caches: the song cards' tags and colours (kept with the card file's date, so a
// refresh reads dates only for unchanged cards), the Live version and MultiTracks mark, the
// guide kind and a look at the start of each set, each read once per song per run; the songs
// whose sets can't be read, judged again when their files change. Also the lyric-source choices.
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "card/NamedArrangements.h"
#include "document/SetHeader.h"
#include "foundation/Files.h"
#include "library/MultiTracksDetector.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace {

struct VersionResults {
    QHash<QUrl, QString> tags;
    QHash<QUrl, bool> flags;
    QHash<QUrl, TemplateSongBuilder::GuideLaneKind> kinds;
    // Every set whose start was looked at, and those of them that can't be read.
    std::vector<QUrl> looked;
    ZelkModel::ReadFailures unreadable;
    // The marked sets whose files changed since they were marked, with the stamp of the mark.
    std::vector<std::pair<QUrl, ZelkModel::FileStamp>> changed;
};

// What a look at a set's start can tell for sure; a missing or refused file may be back by the
// time the song is used.
bool marksSong(ReadReason::Kind kind)
{
    return kind == ReadReason::Kind::empty || kind == ReadReason::Kind::unknownFormat || kind == ReadReason::Kind::notLiveSet;
}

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
    // The marked songs are few; their files are looked at again, and a changed one is read anew.
    std::vector<std::pair<QUrl, FileStamp>> marks;
    for (const ReadFailures* failures : { &m_headerFailures, &m_readFailures })
        for (auto it = failures->cbegin(); it != failures->cend(); ++it)
            marks.emplace_back(it.key(), it->stamp);
    if (versions.empty() && kinds.empty() && marks.empty())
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
        // The look decides for every set it looked at.
        ReadFailures header = m_headerFailures;
        for (const QUrl& url : results.looked)
            header.remove(url);
        header.insert(results.unreadable);
        if (header != m_headerFailures)
            setHeaderFailures(header);
        // A failed read of a file changed since goes, unless a newer failure took its place.
        ReadFailures reads = m_readFailures;
        for (const auto& [url, stamp] : results.changed) {
            const auto found = reads.constFind(url);
            if (found != reads.cend() && found->stamp == stamp)
                reads.remove(url);
        }
        if (reads != m_readFailures)
            setReadFailures(reads);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [versions, kinds, marks, loadProfile] {
        VersionResults out;
        std::vector<QUrl> readVersions = versions;
        std::vector<QUrl> readKinds = kinds;
        for (const auto& [url, stamp] : marks) {
            if (FileStamp::of(tressom::localPath(url)) == stamp)
                continue;
            out.changed.emplace_back(url, stamp);
            if (std::find(readVersions.begin(), readVersions.end(), url) == readVersions.end())
                readVersions.push_back(url);
            if (std::find(readKinds.begin(), readKinds.end(), url) == readKinds.end())
                readKinds.push_back(url);
        }
        for (const QUrl& url : readVersions) {
            const QString path = tressom::localPath(url);
            const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCardTags(path, 1);
            // The first 64 KiB tell an empty file, one of no known format or no Live set, and
            // mostly the root tag's version as well.
            const SetHeader::Header header = SetHeader::check(path);
            out.looked.push_back(url);
            if (header.problem && marksSong(header.problem->kind))
                out.unreadable.insert(url, ReadFailure { *header.problem, FileStamp::of(path) });
            QString tag;
            if (card && card->liveMajor >= 1)
                tag = QString::number(card->liveMajor);
            else if (header.rootSeen)
                tag = header.versionLabel();
            else if (!header.problem)
                tag = MultiTracksDetector::liveVersionLabel(path);
            out.tags.insert(url, tag);
            out.flags.insert(url, card && card->version >= 10 ? card->isMultiTracks : MultiTracksDetector::isMultiTracksSet(path));
        }
        for (const QUrl& url : readKinds) {
            const QString path = tressom::localPath(url);
            // A set that is not there yet is tried again at the next refresh.
            if (!url.isLocalFile() || !QFileInfo::exists(path))
                continue;
            out.kinds.insert(url, (loadProfile ? loadProfile(path) : SongGuideProfile::load(path)).kind);
        }
        return out;
    }));
}

ZelkModel::FileStamp ZelkModel::FileStamp::of(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    return { info.size(), tressom::modificationTime(path) };
}

std::vector<ZelkModel::SetReads::Read> ZelkModel::SetReads::take()
{
    const std::lock_guard lock(mutex);
    std::vector<Read> out;
    out.swap(pending);
    return out;
}

bool ZelkModel::SetReads::add(Read read)
{
    const std::lock_guard lock(mutex);
    pending.push_back(std::move(read));
    return pending.size() == 1;
}

void ZelkModel::applySetReads()
{
    const std::vector<SetReads::Read> reads = m_setReads.take();
    ReadFailures next = m_readFailures;
    // Templates, built sets and other files are read too: only songs of the library or the
    // running order are kept.
    std::optional<QSet<QUrl>> songs;
    for (const SetReads::Read& read : reads) {
        const auto kept = next.constFind(read.set);
        if (!read.failure) {
            // A read of the file as it was when it failed says nothing new of it.
            if (kept != next.cend() && kept->stamp != read.stamp)
                next.remove(read.set);
            continue;
        }
        const ReadFailure entry { *read.failure, read.stamp };
        if (kept != next.cend() && *kept == entry)
            continue;
        if (!songs) {
            songs.emplace();
            for (const Song& song : m_songs)
                songs->insert(song.id);
            for (const SetItem& item : m_items)
                if (!item.isClickLoop())
                    songs->insert(item.song.id);
        }
        if (songs->contains(read.set))
            next.insert(read.set, entry);
    }
    if (next != m_readFailures)
        setReadFailures(next);
}

std::optional<ReadReason> ZelkModel::unreadableReason(const QUrl& song) const
{
    if (const auto read = m_readFailures.constFind(song); read != m_readFailures.cend())
        return read->reason;
    if (const auto header = m_headerFailures.constFind(song); header != m_headerFailures.cend())
        return header->reason;
    return std::nullopt;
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
