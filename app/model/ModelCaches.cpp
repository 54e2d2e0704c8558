// Per-song caches: the song cards' tags and colours (kept with the card file's date, so a
// refresh reads dates only for unchanged cards), the Live version and MultiTracks mark, the
// guide kind and a look at the start of each set, each read once per song per run; the songs
// whose sets can't be read, judged again when their files change.
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/SetHeader.h"
#include "foundation/Files.h"
#include "library/LibraryProbes.h"
#include "library/MultiTracksDetector.h"
#include "library/SongFolderLayout.h"

#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#ifdef Q_OS_LINUX
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace {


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

// The songs with the values their cache entries give, when any differs; nothing when all are in
// line. A large library is copied only once a song is found to change.
std::optional<std::vector<Song>> songsWithCards(const std::vector<Song>& songs, const ZelkModel::CardTagResults& cache)
{
    std::optional<std::vector<Song>> next;
    for (size_t i = 0; i < songs.size(); ++i) {
        const auto found = cache.constFind(songs[i].songKey());
        const Shown values = shown(found == cache.cend() ? nullptr : &*found);
        if (!next && songs[i].cardTags == values.tags && songs[i].tagsInTitle == values.inTitle && songs[i].cardColor == values.color)
            continue;
        if (!next)
            next = songs;
        takeShown((*next)[i], values);
    }
    return next;
}

} // namespace

// ---- Card values ----------------------------------------------------------------------------

void ZelkModel::refreshCardTags()
{
    // The songs are brought in line first and published once: a publication per change would
    // nest a refresh inside another for each of them.
    if (std::optional<std::vector<Song>> next = songsWithCards(m_songs, m_cardTagCache))
        setSongs(*next);
}

void ZelkModel::refreshSongFlags()
{
    std::vector<SongKey> songs;
    songs.reserve(m_songs.size());
    for (const Song& song : m_songs)
        if (song.id.isLocalFile())
            songs.push_back(song.songKey());
    // Without songs on disk no entry can be read or dropped.
    if (songs.empty())
        return;
    const CardTagResults snapshot = m_cardTagCache;
    auto* watcher = new QFutureWatcher<CardTagResults>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, songs] {
        --m_workUnderWay;
        watcher->deleteLater();
        applyCardTagResults(songs, watcher->result());
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [songs, snapshot] {
        CardTagResults results;
        for (const SongKey& song : songs) {
            const std::optional<QString> card = TemplateSongBuilder::cardURL(tressom::localPath(song.url()));
            if (!card)
                continue;
            const std::optional<std::filesystem::file_time_type> date = tressom::modificationTime(*card);
            if (!date)
                continue;
            const auto cached = snapshot.constFind(song);
            if (cached != snapshot.cend() && cached->date == *date) {
                results.insert(song, *cached);
                continue;
            }
            const TemplateSongBuilder::CardTags read = TemplateSongBuilder::readTagsFile(*card);
            results.insert(song, CardTags { *date, read.tags, read.tagsInTitle, read.color });
        }
        return results;
    }));
}

bool ZelkModel::cardTagsChanged(const SongKey& song, const CardTagResults& results) const
{
    const auto old = m_cardTagCache.constFind(song);
    const auto fresh = results.constFind(song);
    const Shown a = shown(old == m_cardTagCache.cend() ? nullptr : &*old);
    const Shown b = shown(fresh == results.cend() ? nullptr : &*fresh);
    return a.tags != b.tags || a.inTitle != b.inTitle || a.color != b.color;
}

void ZelkModel::applyCardTagResults(const std::vector<SongKey>& songs, const CardTagResults& results)
{
    bool changed = false;
    for (const SongKey& song : songs)
        if (cardTagsChanged(song, results)) {
            changed = true;
            break;
        }
    for (const SongKey& song : songs) {
        const auto found = results.constFind(song);
        if (found == results.cend())
            m_cardTagCache.remove(song);
        else
            m_cardTagCache.insert(song, *found);
    }
    if (changed)
        applyCardTagsToLibrary();
}

void ZelkModel::applyCardTagsToLibrary()
{
    if (std::optional<std::vector<Song>> songs = songsWithCards(m_songs, m_cardTagCache))
        setSongs(*songs);

    // An item keeps its values when its song has no card any more.
    std::vector<SetItem> items = m_items;
    bool itemsChanged = false;
    for (SetItem& item : items) {
        if (item.isClickLoop())
            continue;
        const auto found = m_cardTagCache.constFind(item.song.songKey());
        if (found != m_cardTagCache.cend())
            itemsChanged |= takeShown(item.song, shown(&*found));
    }
    if (itemsChanged)
        setItems(items);
}

// ---- Live versions, MultiTracks marks and guide kinds -----------------------------------------

// What a slice of the pass found, published on the model's thread in batches.
struct ZelkModel::LibraryProbeResults {
    ZelkModel::UrlTexts tags;
    ZelkModel::UrlFlags flags;
    ZelkModel::UrlKinds kinds;
    // Every set whose start was looked at, and those of them that can't be read.
    std::vector<SongKey> looked;
    ReadFailures unreadable;
    // The marked sets whose files changed since they were marked, with the stamp their look saw.
    std::vector<std::pair<SongKey, FileStamp>> changed;
    // Whole reads that failed, as kept from an earlier launch for files unchanged since.
    ReadFailures reads;

    bool empty() const { return tags.isEmpty() && kinds.isEmpty() && looked.empty() && changed.empty() && reads.isEmpty(); }
    // Every song an answer is of, each once.
    std::vector<SongKey> songs() const
    {
        QSet<SongKey> all(looked.begin(), looked.end());
        const auto keysOf = [&all](const auto& hash) {
            for (auto it = hash.keyBegin(); it != hash.keyEnd(); ++it)
                all.insert(*it);
        };
        keysOf(tags);
        keysOf(flags);
        keysOf(kinds);
        keysOf(unreadable);
        keysOf(reads);
        for (const auto& entry : changed)
            all.insert(entry.first);
        return { all.begin(), all.end() };
    }
    void take(LibraryProbeResults&& other)
    {
        tags.insert(other.tags);
        flags.insert(other.flags);
        kinds.insert(other.kinds);
        looked.insert(looked.end(), other.looked.begin(), other.looked.end());
        unreadable.insert(other.unreadable);
        changed.insert(changed.end(), other.changed.begin(), other.changed.end());
        reads.insert(other.reads);
    }
};

// The pass's answers kept between launches in the data folder, read on first use off the
// model's thread. Any thread may look up and add; writes go through a temporary file.
struct ZelkModel::LibraryProbeStore {
    explicit LibraryProbeStore(QString path) : file(std::move(path)) { }

    std::optional<LibraryProbes::Record> find(const QString& key)
    {
        load();
        const std::lock_guard lock(mutex);
        const auto found = probes.records.find(key);
        if (found == probes.records.end())
            return std::nullopt;
        return found->second;
    }

    void put(const QString& key, const LibraryProbes::Record& record)
    {
        load();
        const std::lock_guard lock(mutex);
        LibraryProbes::Record& slot = probes.records[key];
        if (slot != record) {
            slot = record;
            changed = true;
        }
    }

    // Writes the records of these songs when any changed; the others go. A whole read that
    // failed for a set as it is recorded is kept with it.
    void save(const std::vector<QUrl>& songs, const ReadFailures& failures)
    {
        load();
        QSet<QString> keep;
        keep.reserve(qsizetype(songs.size()));
        for (const QUrl& url : songs)
            keep.insert(ZelkModel::urlText(url));
        QByteArray bytes;
        uint64_t number = 0;
        {
            const std::lock_guard lock(mutex);
            for (auto it = probes.records.begin(); it != probes.records.end();)
                if (keep.contains(it->first)) {
                    ++it;
                } else {
                    it = probes.records.erase(it);
                    changed = true;
                }
            for (auto it = failures.cbegin(); it != failures.cend(); ++it) {
                const auto found = probes.records.find(ZelkModel::urlText(it.key().url()));
                if (found == probes.records.end() || found->second.readFailure == it->reason)
                    continue;
                if (found->second.files.set != it->stamp)
                    continue;
                found->second.readFailure = it->reason;
                changed = true;
            }
            if (!changed)
                return;
            changed = false;
            bytes = probes.encode();
            number = ++encodings;
        }
        // A later snapshot already written is not overwritten by an earlier one.
        const std::lock_guard lock(writing);
        if (number < written)
            return;
        written = number;
        tressom::makeFolderWithParents(QFileInfo(file).absolutePath());
        if (!tressom::writeFileAtomically(file, bytes)) {
            const std::lock_guard again(mutex);
            changed = true;
        }
    }

private:
    void load()
    {
        std::call_once(loaded, [this] {
            if (!QFileInfo::exists(file))
                return;
            std::optional<LibraryProbes> decoded;
            if (const std::optional<QByteArray> bytes = tressom::readFile(file, LibraryProbes::maximumFileBytes))
                decoded = LibraryProbes::decode(*bytes);
            const std::lock_guard lock(mutex);
            // A file that does not read is replaced at the next write.
            if (decoded)
                probes = std::move(*decoded);
            else
                changed = true;
        });
    }

    const QString file;
    std::once_flag loaded;
    std::mutex mutex;
    LibraryProbes probes;
    bool changed = false;
    uint64_t encodings = 0;
    std::mutex writing;
    uint64_t written = 0;
};

namespace {

// A song the pass reads: its version and MultiTracks mark, its guide kind, or both; a marked
// song is read only when its file changed since the mark.
struct ProbeJob {
    SongKey key;
    bool version = false;
    bool kind = false;
    // The stamps of its marks (a song can have one of each kind).
    std::vector<ZelkModel::FileStamp> marks;
};

// The files beside a set whose stamp is `set`.
LibraryProbes::Files filesOf(const QString& setPath, const LibraryProbes::Stamp& set)
{
    LibraryProbes::Files files;
    files.set = set;
    if (const std::optional<QString> card = TemplateSongBuilder::cardURL(setPath))
        files.card = LibraryProbes::Stamp::of(*card);
    files.stems = LibraryProbes::Stamp::of(MultiTracksDetector::stemsFolder(setPath));
    return files;
}

// A pass's thread gives way to the window's when the cores are busy: the window's thread answers
// within a few milliseconds while every core reads sets. Linux ignores the pool's low priority.
void giveWayToTheWindow()
{
#ifdef Q_OS_LINUX
    thread_local const bool lowered = ::setpriority(PRIO_PROCESS, id_t(::gettid()), 5) == 0;
    (void)lowered;
#endif
}

std::vector<QUrl> songIds(const std::vector<Song>& songs)
{
    std::vector<QUrl> ids;
    ids.reserve(songs.size());
    for (const Song& song : songs)
        ids.push_back(song.id);
    return ids;
}

} // namespace

// The songs of one pass, shared by its tasks. Each task looks at set starts while any is left (the
// version, MultiTracks mark and whether the set reads: cheap, so every song has them soon), then
// reads the guide kinds not kept, the running order's and on-screen songs' first, beside the last looks.
struct ZelkModel::LibraryProbePass {
    std::vector<ProbeJob> jobs;
    // What the first look at each job found, for its kind to complete.
    struct Found {
        QString path;
        FileStamp set;
        bool onDisk = false;
        // Its answers: kept from an earlier pass (complete), or read now (the kind still to come).
        std::optional<LibraryProbes::Record> record;
        bool kept = false;
        // The kind is still to be read.
        bool kindDue = false;
    };
    std::vector<Found> found;
    // The inbox's count of entries when the pass ended: once as many were taken, all of its
    // results are published.
    uint64_t publishedAt = 0;
    std::atomic<size_t> next { 0 };
    std::atomic<int> running { 0 };
    // Which jobs were looked at: the look decides whether a kind is due, so no kind is taken before.
    std::unique_ptr<std::atomic<bool>[]> lookedAt;
    // The jobs the kinds reached while their looks were under way, taken first once looked at.
    std::mutex looking;
    std::condition_variable looked;
    std::vector<size_t> passed;
    // The jobs in the order their kinds are read, and which were taken.
    std::vector<size_t> kindOrder;
    std::atomic<size_t> nextKind { 0 };
    std::unique_ptr<std::atomic<bool>[]> kindTaken;
    // Jobs to read before the others (songs that came on screen), most recent last.
    std::mutex urgentLock;
    std::vector<size_t> urgent;
    QHash<SongKey, size_t> indexOf;
    // The library when the pass began: the records kept.
    std::vector<QUrl> library;
    std::function<GuideLaneKind(const QString&)> loadKind;
    std::shared_ptr<LibraryProbeStore> store;
    std::shared_ptr<std::atomic<bool>> stop;
    std::shared_ptr<LibraryProbeInbox> inbox;

    // The steps of its start on the model's thread: the songs it reads, found by their ids, and
    // the order of their kinds.
    void takeJobs(const ZelkModel& model);
    void index();
    void orderKinds(const std::vector<SetItem>& items, const std::vector<SongKey>& onScreen);
    // The passes not yet published, and whether this one reads the song's version or kind.
    static std::vector<std::shared_ptr<LibraryProbePass>> underWay(const ZelkModel& model);
    bool reads(const SongKey& song, bool ProbeJob::*what) const;

    // A task's turns: the next look while any is left, then the next kind ready.
    bool step(LibraryProbeResults& out);
    void look(size_t index, LibraryProbeResults& out);
    // What the set's start, its card and its folder tell when no answer was kept.
    static LibraryProbes::Record freshRecord(const Found& f, const LibraryProbes::Files& files, bool version);
    void lookDone(size_t index);
    void readKind(size_t index, LibraryProbeResults& out);
    // The next job whose kind is to be read and whose look is done, or none.
    std::optional<size_t> takeKind();
    std::optional<size_t> takeUrgent();
    std::optional<size_t> takePassed();
    // True when the job was looked at; one whose look is under way is kept to be taken once it ends.
    bool lookedOrPassed(size_t index);
    // True when the job's kind is due and this call takes it.
    bool takes(size_t index) { return found[index].kindDue && !kindTaken[index].exchange(true); }
    // Waits until a passed job was looked at; false when none is left.
    bool awaitLook();
};

// Results on their way to the model's thread, one entry a song, in the order they came.
struct ZelkModel::LibraryProbeInbox {
    std::mutex mutex;
    std::deque<LibraryProbeResults> pending;
    // Entries ever added and ever taken: a pass is published once all it added was taken.
    uint64_t added = 0;
    uint64_t taken = 0;
    // True for the first results since the inbox was last emptied: their sender asks for a
    // publication.
    bool add(LibraryProbeResults&& results)
    {
        const std::lock_guard lock(mutex);
        pending.push_back(std::move(results));
        ++added;
        return pending.size() == 1;
    }
    // At most `limit` songs' results, merged; whether more wait.
    std::pair<LibraryProbeResults, bool> take(size_t limit)
    {
        const std::lock_guard lock(mutex);
        LibraryProbeResults out;
        for (size_t n = 0; n < limit && !pending.empty(); ++n) {
            out.take(std::move(pending.front()));
            pending.pop_front();
            ++taken;
        }
        return { std::move(out), !pending.empty() };
    }
    uint64_t addedSoFar()
    {
        const std::lock_guard lock(mutex);
        return added;
    }
    uint64_t takenSoFar()
    {
        const std::lock_guard lock(mutex);
        return taken;
    }
};

void ZelkModel::LibraryProbePass::look(size_t index, LibraryProbeResults& out)
{
    const ProbeJob& job = jobs[index];
    Found& f = found[index];
    const QUrl& url = job.key.url();
    f.path = tressom::localPath(url);
    // The stamps are taken before the files are read: a file saved meanwhile is read again at
    // the next launch.
    f.set = FileStamp::of(f.path);
    bool version = job.version;
    bool kind = job.kind;
    if (std::any_of(job.marks.begin(), job.marks.end(), [&](const FileStamp& mark) { return mark != f.set; })) {
        out.changed.emplace_back(job.key, f.set);
        version = kind = true;
    }
    if (!job.marks.empty() && !version && !kind)
        return;
    f.onDisk = url.isLocalFile() && f.set.size >= 0;
    const LibraryProbes::Files files = f.onDisk ? filesOf(f.path, f.set) : LibraryProbes::Files {};
    if (f.onDisk && store)
        if (std::optional<LibraryProbes::Record> kept = store->find(ZelkModel::urlText(url)); kept && kept->files == files) {
            f.record = std::move(kept);
            f.kept = true;
        }
    if (!f.record) {
        f.record = freshRecord(f, files, version);
        // A set that is not there yet gets no kind: it is tried again at the next refresh.
        f.kindDue = f.onDisk;
    }
    const LibraryProbes::Record& record = *f.record;
    if (version) {
        out.looked.push_back(job.key);
        if (record.headerFailure)
            out.unreadable.insert(job.key, ReadFailure { *record.headerFailure, f.set });
        out.tags.insert(job.key, record.versionTag);
        out.flags.insert(job.key, record.multiTracks);
    }
    if (f.kept) {
        if (kind && f.onDisk)
            out.kinds.insert(job.key, record.guideKind);
        if (record.readFailure)
            out.reads.insert(job.key, ReadFailure { *record.readFailure, f.set });
    }
}

LibraryProbes::Record ZelkModel::LibraryProbePass::freshRecord(const Found& f, const LibraryProbes::Files& files, bool version)
{
    LibraryProbes::Record fresh { .files = files };
    if (!version && !f.onDisk)
        return fresh;
    // A set on disk whose card was not found a moment ago has none to read.
    const std::optional<TemplateSongBuilder::SongCard> card
        = f.onDisk && files.card == FileStamp {} ? std::nullopt : TemplateSongBuilder::readCardTags(f.path, 1);
    // The first 64 KiB tell an empty file, one of no known format or no Live set, and mostly the
    // root tag's version as well.
    const SetHeader::Header header = SetHeader::check(f.path);
    if (header.problem && marksSong(header.problem->kind))
        fresh.headerFailure = *header.problem;
    if (card && card->liveMajor >= 1)
        fresh.versionTag = QString::number(card->liveMajor);
    else if (header.rootSeen)
        fresh.versionTag = header.versionLabel();
    else if (!header.problem)
        fresh.versionTag = MultiTracksDetector::liveVersionLabel(f.path);
    fresh.multiTracks = card && card->version >= 10 ? card->isMultiTracks : MultiTracksDetector::isMultiTracksSetWithHeader(f.path, header);
    return fresh;
}

void ZelkModel::LibraryProbePass::readKind(size_t index, LibraryProbeResults& out)
{
    const ProbeJob& job = jobs[index];
    Found& f = found[index];
    LibraryProbes::Record& record = *f.record;
    record.guideKind = loadKind ? loadKind(f.path) : SongGuideProfile::kindOf(f.path);
    if (store)
        store->put(ZelkModel::urlText(job.key.url()), record);
    out.kinds.insert(job.key, record.guideKind);
}

bool ZelkModel::LibraryProbePass::step(LibraryProbeResults& out)
{
    if (*stop)
        return false;
    if (const size_t index = next++; index < jobs.size()) {
        look(index, out);
        lookDone(index);
        return true;
    }
    if (const std::optional<size_t> index = takeKind()) {
        readKind(*index, out);
        return true;
    }
    return awaitLook();
}

void ZelkModel::LibraryProbePass::lookDone(size_t index)
{
    {
        const std::lock_guard lock(looking);
        lookedAt[index] = true;
    }
    looked.notify_all();
}

bool ZelkModel::LibraryProbePass::awaitLook()
{
    std::unique_lock lock(looking);
    looked.wait(lock, [this] { return passed.empty() || std::any_of(passed.begin(), passed.end(), [this](size_t index) { return bool(lookedAt[index]); }); });
    return !passed.empty();
}

std::optional<size_t> ZelkModel::LibraryProbePass::takeKind()
{
    if (std::optional<size_t> index = takeUrgent(); index || (index = takePassed()))
        return index;
    for (size_t k = nextKind++; k < kindOrder.size(); k = nextKind++) {
        if (const size_t index = kindOrder[k]; lookedOrPassed(index) && takes(index))
            return index;
    }
    return std::nullopt;
}

bool ZelkModel::LibraryProbePass::lookedOrPassed(size_t index)
{
    if (lookedAt[index])
        return true;
    const std::lock_guard lock(looking);
    passed.push_back(index);
    return false;
}

std::optional<size_t> ZelkModel::LibraryProbePass::takeUrgent()
{
    const std::lock_guard lock(urgentLock);
    while (!urgent.empty()) {
        const size_t index = urgent.back();
        urgent.pop_back();
        if (lookedOrPassed(index) && takes(index))
            return index;
    }
    return std::nullopt;
}

std::optional<size_t> ZelkModel::LibraryProbePass::takePassed()
{
    const std::lock_guard lock(looking);
    for (auto it = passed.begin(); it != passed.end();) {
        const size_t index = *it;
        if (!lookedAt[index]) {
            ++it;
            continue;
        }
        it = passed.erase(it);
        if (takes(index))
            return index;
    }
    return std::nullopt;
}

void ZelkModel::refreshVersionTags()
{
    auto pass = std::make_shared<LibraryProbePass>();
    pass->takeJobs(*this);
    if (pass->jobs.empty())
        return;
    pass->index();
    pass->orderKinds(m_items, m_songsOnScreen);
    pass->library = songIds(m_songs);
    pass->loadKind = m_environment.core.loadGuideKind;
    if (!m_libraryInbox)
        m_libraryInbox = std::make_shared<LibraryProbeInbox>();
    if (!m_probeStore)
        m_probeStore = std::make_shared<LibraryProbeStore>(m_applicationSupport + QStringLiteral("/LibraryProbes.json"));
    pass->store = m_probeStore;
    pass->stop = m_libraryStop;
    pass->inbox = m_libraryInbox;
    m_libraryPasses.push_back(pass);
    startLibraryProbeTasks(pass);
}

void ZelkModel::LibraryProbePass::takeJobs(const ZelkModel& model)
{
    // The marked songs are few; their files are looked at again, and a changed one is read anew.
    QHash<SongKey, std::vector<FileStamp>> marks;
    for (const ReadFailures* failures : { &model.m_headerFailures, &model.m_readFailures })
        for (auto it = failures->cbegin(); it != failures->cend(); ++it)
            marks[it.key()].push_back(it->stamp);
    // A pass already reading a song is not joined by another for it.
    const std::vector<std::shared_ptr<LibraryProbePass>> others = underWay(model);
    const auto readBy = [&](const SongKey& key, bool ProbeJob::*what) {
        return std::any_of(others.begin(), others.end(), [&](const auto& other) { return other->reads(key, what); });
    };
    for (const Song& song : model.m_songs) {
        const SongKey& key = song.songKey();
        const bool version = !model.m_versionTags.contains(key) && !readBy(key, &ProbeJob::version);
        const bool kind = !model.m_guideKinds.contains(key) && !readBy(key, &ProbeJob::kind);
        if (!version && !kind)
            continue;
        ProbeJob job { key, version, kind, {} };
        if (!marks.isEmpty())
            if (const auto found = marks.constFind(key); found != marks.cend()) {
                job.marks = *found;
                marks.erase(found);
            }
        jobs.push_back(std::move(job));
    }
    for (auto it = marks.cbegin(); it != marks.cend(); ++it)
        jobs.push_back(ProbeJob { it.key(), false, false, *it });
}

std::vector<std::shared_ptr<ZelkModel::LibraryProbePass>> ZelkModel::LibraryProbePass::underWay(const ZelkModel& model)
{
    std::vector<std::shared_ptr<LibraryProbePass>> passes = model.m_passesPublishing;
    for (const std::weak_ptr<LibraryProbePass>& weak : model.m_libraryPasses)
        if (std::shared_ptr<LibraryProbePass> pass = weak.lock())
            passes.push_back(std::move(pass));
    return passes;
}

bool ZelkModel::LibraryProbePass::reads(const SongKey& song, bool ProbeJob::*what) const
{
    const auto found = indexOf.constFind(song);
    return found != indexOf.cend() && jobs[*found].*what;
}

void ZelkModel::LibraryProbePass::index()
{
    const size_t count = jobs.size();
    indexOf.reserve(qsizetype(count));
    for (size_t i = 0; i < count; ++i)
        indexOf.insert(jobs[i].key, i);
    found.resize(count);
    lookedAt = std::make_unique<std::atomic<bool>[]>(count);
    kindTaken = std::make_unique<std::atomic<bool>[]>(count);
}

void ZelkModel::LibraryProbePass::orderKinds(const std::vector<SetItem>& items, const std::vector<SongKey>& onScreen)
{
    // The kinds of the running order's songs first, then of the songs on screen, then the rest in
    // the library's order.
    const size_t count = jobs.size();
    std::vector<char> placed(count, 0);
    const auto first = [&](const SongKey& song) {
        if (const auto at = indexOf.constFind(song); at != indexOf.cend() && !placed[*at]) {
            placed[*at] = 1;
            kindOrder.push_back(*at);
        }
    };
    kindOrder.reserve(count);
    for (const SetItem& item : items)
        if (!item.isClickLoop())
            first(item.song.songKey());
    for (const SongKey& song : onScreen)
        first(song);
    for (size_t i = 0; i < count; ++i)
        if (!placed[i])
            kindOrder.push_back(i);
}

void ZelkModel::startLibraryProbeTasks(const std::shared_ptr<LibraryProbePass>& pass)
{
    // A bounded number of tasks, each taking the next song: a heavy set holds up one core only.
    const int tasks = int(std::min<size_t>(size_t(std::max(1, m_libraryPool.maxThreadCount())), pass->jobs.size()));
    pass->running = tasks;
    ++m_workUnderWay;
    ZelkModel* self = this;
    for (int t = 0; t < tasks; ++t) {
        m_libraryPool.start([self, pass] {
            giveWayToTheWindow();
            const auto send = [&](LibraryProbeResults&& results) {
                if (!results.empty() && pass->inbox->add(std::move(results)))
                    QMetaObject::invokeMethod(self, &ZelkModel::scheduleLibraryProbeFlush, Qt::QueuedConnection);
            };
            for (;;) {
                LibraryProbeResults results;
                const bool more = pass->step(results);
                send(std::move(results));
                if (!more)
                    break;
            }
            // The last task ends the pass. The model waits for its tasks before it goes, so it is
            // still there to post to.
            if (--pass->running == 0)
                QMetaObject::invokeMethod(self, [self, pass] { self->finishLibraryProbePass(pass); }, Qt::QueuedConnection);
        });
    }
}

void ZelkModel::setSongsOnScreen(std::vector<SongKey> songs)
{
    m_songsOnScreen = std::move(songs);
    // Running passes read the kinds of these songs next.
    for (const std::weak_ptr<LibraryProbePass>& weak : m_libraryPasses)
        if (const std::shared_ptr<LibraryProbePass> pass = weak.lock()) {
            std::vector<size_t> indexes;
            for (auto it = m_songsOnScreen.rbegin(); it != m_songsOnScreen.rend(); ++it)
                if (const auto found = pass->indexOf.constFind(*it); found != pass->indexOf.cend())
                    indexes.push_back(*found);
            const std::lock_guard lock(pass->urgentLock);
            pass->urgent = std::move(indexes);
        }
}

void ZelkModel::scheduleLibraryProbeFlush()
{
    if (!m_libraryFlush) {
        m_libraryFlush = new QTimer(this);
        m_libraryFlush->setSingleShot(true);
        connect(m_libraryFlush, &QTimer::timeout, this, &ZelkModel::flushLibraryProbes);
    }
    // Results that arrive while a publication waits join it.
    if (!m_libraryFlush->isActive())
        m_libraryFlush->start(libraryProbeFlushInterval);
}

void ZelkModel::finishLibraryProbePass(const std::shared_ptr<LibraryProbePass>& pass)
{
    m_libraryPasses.erase(std::remove_if(m_libraryPasses.begin(), m_libraryPasses.end(),
                                         [&](const std::weak_ptr<LibraryProbePass>& weak) { return weak.expired() || weak.lock() == pass; }),
                          m_libraryPasses.end());
    pass->publishedAt = m_libraryInbox->addedSoFar();
    m_passesPublishing.push_back(pass);
    flushLibraryProbes();
}

void ZelkModel::libraryProbePassPublished(std::shared_ptr<LibraryProbePass> pass)
{
    // The answers are kept for the next launch, with the whole reads of this pass that failed
    // (they reached the model before this end did). The pass goes with the task: freeing what
    // it found of a large library would hold up this thread.
    m_pool.start([self = this, pass = std::move(pass), failures = m_readFailures]() mutable {
        pass->store->save(pass->library, failures);
        pass.reset();
        QMetaObject::invokeMethod(self, [self] { --self->m_workUnderWay; }, Qt::QueuedConnection);
    });
}

void ZelkModel::keepLibraryProbes()
{
    if (!m_probeStore)
        return;
    m_probeStore->save(songIds(m_songs), m_readFailures);
}

void ZelkModel::flushLibraryProbes()
{
    if (m_libraryFlush)
        m_libraryFlush->stop();
    if (!m_libraryInbox)
        return;
    // A bounded batch: the library's views re-measure each row whose values changed.
    const auto [results, more] = m_libraryInbox->take(libraryProbeBatch);
    publishLibraryProbes(results);
    if (more) {
        // The rest follows once the events waiting meanwhile had their turn.
        scheduleLibraryProbeFlush();
        m_libraryFlush->start(0);
    }
    const uint64_t taken = m_libraryInbox->takenSoFar();
    std::vector<std::shared_ptr<LibraryProbePass>> published;
    for (auto it = m_passesPublishing.begin(); it != m_passesPublishing.end();) {
        if ((*it)->publishedAt <= taken) {
            published.push_back(*it);
            it = m_passesPublishing.erase(it);
        } else {
            ++it;
        }
    }
    for (std::shared_ptr<LibraryProbePass>& pass : published)
        libraryProbePassPublished(std::move(pass));
}

void ZelkModel::publishLibraryProbes(const LibraryProbeResults& results)
{
    // The views update only these songs' rows.
    const std::vector<SongKey> answered = results.songs();
    m_songsBeingAnswered = &answered;
    const auto done = qScopeGuard([this] { m_songsBeingAnswered = nullptr; });
    // Added in place: a copy of a large library's answers per batch would hold up this thread.
    if (!results.tags.isEmpty()) {
        m_versionTags.insert(results.tags);
        emit versionTagsChanged();
    }
    if (!results.flags.isEmpty()) {
        m_mtFlags.insert(results.flags);
        emit mtFlagsChanged();
    }
    if (!results.kinds.isEmpty()) {
        m_guideKinds.insert(results.kinds);
        emit guideKindsChanged();
    }
    // The look decides for every set it looked at.
    ReadFailures header = m_headerFailures;
    for (const SongKey& song : results.looked)
        header.remove(song);
    header.insert(results.unreadable);
    if (header != m_headerFailures)
        setHeaderFailures(header);
    // A failed read of the file as it was before the look goes: the one the pass had marked, and
    // one that arrived after the pass began (a read ending while the file was being saved).
    ReadFailures reads = m_readFailures;
    for (const auto& [song, seen] : results.changed) {
        const auto found = reads.constFind(song);
        if (found != reads.cend() && found->stamp != seen)
            reads.remove(song);
    }
    // A failure kept from an earlier launch stands until a newer read says otherwise.
    for (auto it = results.reads.cbegin(); it != results.reads.cend(); ++it)
        if (!reads.contains(it.key()))
            reads.insert(it.key(), *it);
    if (reads != m_readFailures)
        setReadFailures(reads);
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
    std::optional<QSet<SongKey>> songs;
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
                songs->insert(song.songKey());
            for (const SetItem& item : m_items)
                if (!item.isClickLoop())
                    songs->insert(item.song.songKey());
        }
        if (songs->contains(read.set))
            next.insert(read.set, entry);
    }
    if (next != m_readFailures)
        setReadFailures(next);
}

std::optional<ReadReason> ZelkModel::unreadableReason(const SongKey& song) const
{
    if (const auto read = m_readFailures.constFind(song); read != m_readFailures.cend())
        return read->reason;
    if (const auto header = m_headerFailures.constFind(song); header != m_headerFailures.cend())
        return header->reason;
    return std::nullopt;
}
