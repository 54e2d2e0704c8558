// The return rows of the Set Up window: the songs' return tracks matched into one row of final
// returns, each song return and each track of a song with returns, and where they go.
#include "model/ZelkModel.h"

#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "document/AudioOutput.h"
#include "foundation/Files.h"
#include "library/MultiTracksDetector.h"
#include "library/TrackMergeDefaults.h"
#include "merger/SongReaders.h"

#include <QFileInfo>
#include <QMutex>
#include <QtConcurrent/QtConcurrentRun>

using ZelkModelEnvironment::SongReturnsRead;

// What a rebuild read, kept by set path with the state of every file the reader looks at: the
// set's size and time, and the card's path, size and time or its absence. A card rewritten
// beside an untouched set is read again; unchanged files are read once.
struct ZelkModel::ReturnReadCache {
    // Compared as a whole: a change in any part, or a card that appears or goes away, makes the
    // kept read stale.
    struct Stamp {
        FileStamp set;
        std::optional<QString> cardPath;
        FileStamp card;
        friend bool operator==(const Stamp&, const Stamp&) = default;

        static Stamp of(const QString& setPath)
        {
            Stamp stamp { FileStamp::of(setPath), TemplateSongBuilder::cardURL(setPath), {} };
            if (stamp.cardPath)
                stamp.card = FileStamp::of(*stamp.cardPath);
            return stamp;
        }
    };
    struct Entry {
        Stamp stamp;
        SongReturnsRead read;
    };
    // Guards entries, since reads run on pool threads.
    QMutex mutex;
    QHash<QString, Entry> entries;

    // Gives the kept read when the stamp still matches, otherwise calls the reader and replaces
    // the entry.
    SongReturnsRead read(const QString& path, const ZelkModelEnvironment::SongReturnsReader& reader)
    {
        // Taken before the reading. If a file changes while it is being read, the entry carries
        // the older stamp and the next call reads it again.
        const Stamp stamp = Stamp::of(path);
        {
            QMutexLocker lock(&mutex);
            const auto it = entries.constFind(path);
            if (it != entries.constEnd() && it->stamp == stamp)
                return it->read;
        }
        // Read without the lock, so a slow set does not hold up other lookups. Two threads may
        // then read the same set, and the later insert stands.
        SongReturnsRead fresh = reader(path);
        QMutexLocker lock(&mutex);
        entries.insert(path, { stamp, fresh });
        return fresh;
    }
};

// What the worker sends to the model: one progress event for each song, then one last event with
// all the reads.
struct ZelkModel::ReturnEvent {
    int done = 0;
    int total = 0;
    QString title;
    // In the last event only: every song item (click loops skipped) and what it gave.
    std::optional<std::vector<std::pair<QString, ZelkModel::ReturnSong>>> songs;
};

// Takes everything from the song's card when a current one can be read, which spares parsing the
// set. Otherwise the set itself is parsed.
SongReturnsRead ZelkModel::readSongReturnsFromDisk(const QString& setPath)
{
    SongReturnsRead out;
    if (std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCurrentCard(setPath, 10)) {
        out.returns = card->returnRows();
        out.inUse = card->returnsUsed;
        out.tracks = card->trackRows();
        out.multiTracks = card->isMultiTracks;
        return out;
    }
    // One parse of the set for all three lists.
    out = ALSMerger::readSetRoot(setPath, [](const XMLElement& root) {
        SongReturnsRead r;
        r.returns = ALSMerger::returnInfos(root);
        r.inUse = ALSMerger::returnsInUse(root);
        r.tracks = ALSMerger::readSongTracks(root);
        return r;
    });
    // Set after the parse, because readSetRoot's result replaces the whole of out.
    out.multiTracks = MultiTracksDetector::isMultiTracksSet(setPath);
    return out;
}

// The returns of a song that deserve rows. If none has a device and none is in use, or the song is
// a MultiTracks set, it gets no rows; otherwise all its returns are kept, idle ones too.
std::vector<ZelkModel::LogicalReturn> ZelkModel::logicalReturns(const SongReturnsRead& read)
{
    bool anyDevice = false;
    bool anyUsed = false;
    for (size_t i = 0; i < read.returns.size(); ++i) {
        anyDevice = anyDevice || read.returns[i].hasDevice;
        // The list of used returns may be shorter than the list of returns; those past its end
        // count as unused.
        anyUsed = anyUsed || (i < read.inUse.size() && read.inUse[i]);
    }
    if ((!anyDevice && !anyUsed) || read.multiTracks)
        return {};
    std::vector<LogicalReturn> out;
    out.reserve(read.returns.size());
    for (size_t i = 0; i < read.returns.size(); ++i) {
        const ALSMerger::ReturnInfo& r = read.returns[i];
        // Holds the position within the song's own set, which the plan later needs to find the
        // return, and the name without its letter, so that "A-Verb" in one song matches "C-Verb"
        // in another.
        out.push_back({ int64_t(i), stripReturnLetter(r.name).rest, r.outputTarget, r.outputLabel, r.hasDevice });
    }
    return out;
}

// Matches returns across songs by name. The first pass collects the names and the external outputs
// they already use, the second gives the other names a free output, and the third builds the rows.
ZelkModel::ReturnRows ZelkModel::makeReturnRows(const std::vector<ReturnSong>& songs)
{
    std::vector<std::vector<LogicalReturn>> logical;
    logical.reserve(songs.size());
    // A list and not a set: free outputs are handed out in the order the names first appear, so
    // the same songs give the same outputs.
    QStringList keys;
    QHash<QString, std::pair<QString, QString>> remembered;
    static const QString external = QStringLiteral("AudioOut/External/");
    for (const ReturnSong& song : songs) {
        logical.push_back(logicalReturns(song.read));
        for (const LogicalReturn& r : logical.back()) {
            const QString key = returnNameKey(r.name);
            if (!keys.contains(key))
                keys.append(key);
            // The first song that sends this name to an external output decides for all songs.
            if (r.output.startsWith(external) && !remembered.contains(key))
                remembered.insert(key, { r.output, r.label });
        }
    }
    // Filled with all remembered outputs before any free one is handed out, or a new name could
    // get an output that a later name already uses.
    QSet<QString> taken;
    for (const auto& [output, label] : remembered)
        taken.insert(output);
    int64_t counter = 0;
    QHash<QString, std::pair<QString, QString>> outputs;
    for (const QString& key : keys) {
        if (remembered.contains(key)) {
            outputs.insert(key, remembered.value(key));
        } else {
            const FreeOutput free = nextFreeOutput(taken, counter);
            outputs.insert(key, { free.target, free.label });
        }
    }

    ReturnRows rows;
    QHash<QString, size_t> finalOfKey;
    for (size_t s = 0; s < songs.size(); ++s) {
        for (const LogicalReturn& r : logical[s]) {
            const QString key = returnNameKey(r.name);
            const auto& [output, label] = outputs[key];
            auto it = finalOfKey.constFind(key);
            if (it == finalOfKey.constEnd()) {
                // The first return with this name makes the final, under its own spelling; later
                // ones only point to it.
                it = finalOfKey.insert(key, rows.finals.size());
                rows.finals.push_back({ QUuid::createUuid(), r.name, output, label, r.hasDevice });
            } else if (r.hasDevice) {
                // One song with a device on this return is enough to mark the shared final.
                rows.finals[it.value()].hasDevice = true;
            }
            rows.returns.push_back({ QUuid::createUuid(), int64_t(s), songs[s].title, r.local, r.name, output, label, r.hasDevice,
                rows.finals[it.value()].id });
        }
    }
    return rows;
}

// Builds the rows of the tracks with their default routes. Songs without return rows are skipped,
// since their tracks have no return to choose.
std::vector<ZelkModel::SongTrackRow> ZelkModel::makeTrackRows(const std::vector<std::vector<ALSMerger::SongTrack>>& tracks,
                                                              const std::vector<SongReturnRow>& returns)
{
    std::vector<SongTrackRow> rows;
    for (size_t s = 0; s < tracks.size(); ++s) {
        QList<int64_t> positions;
        // The song's returns without devices: the ones that pass a track on dry.
        QList<int64_t> dry;
        for (const SongReturnRow& r : returns)
            if (r.songIndex == int64_t(s)) {
                positions.append(r.localIndex);
                if (!r.hasDevice)
                    dry.append(r.localIndex);
            }
        if (positions.isEmpty())
            continue;
        for (const ALSMerger::SongTrack& track : tracks[s]) {
            SongTrackRow row;
            row.id = QUuid::createUuid();
            row.songIndex = int64_t(s);
            row.trackName = track.name;
            // A track rides the return its send is on only when that one is dry: a track's dry
            // sound never goes through an effect return alone.
            row.defaultReturnLocal = positions.contains(track.returnIndex) ? track.returnIndex : positions.front();
            // With return 0 carrying a device and return 1 dry, a track sending to 0 gets 1. If
            // both carry devices there is no dry return, so the track goes direct to the song's
            // group.
            if (!dry.contains(row.defaultReturnLocal)) {
                if (!dry.isEmpty())
                    row.defaultReturnLocal = dry.front();
                else
                    row.defaultDirect = ALSMerger::ReturnPlan::Direct::songGroup;
            }
            // The route starts equal to the default, so isDefaultRouting holds until a saved plan
            // or an edit changes it.
            row.direct = row.defaultDirect;
            row.returnLocal = row.defaultReturnLocal;
            row.sourceColor = track.color;
            row.kind = track.kind;
            rows.push_back(std::move(row));
        }
    }
    return rows;
}

// Puts saved finals in place of the matched ones and points the song's rows at them. The finals
// get new ids, so the saved rows refer to them by index.
ZelkModel::ReturnRows ZelkModel::restorePlanReturns(const std::vector<SavedReturnPlan::F>& finals,
                                                    const std::vector<SavedReturnPlan::R>& entries, std::vector<SongReturnRow> rows)
{
    ReturnRows out;
    for (const SavedReturnPlan::F& f : finals)
        out.finals.push_back({ QUuid::createUuid(), stripReturnLetter(f.name).rest, f.output, f.outputLabel, f.hasDevice });
    QHash<QString, int64_t> saved;
    for (const SavedReturnPlan::R& r : entries)
        saved.insert(QString::number(r.songIndex) + QLatin1Char(':') + QString::number(r.localIndex), r.finalIndex);
    for (SongReturnRow& row : rows) {
        const auto it = saved.constFind(QString::number(row.songIndex) + QLatin1Char(':') + QString::number(row.localIndex));
        // A row that was not saved, or whose index is out of range, goes to the first final, so it
        // does not keep the id of a final that was replaced.
        if (it != saved.constEnd() && it.value() >= 0 && it.value() < int64_t(out.finals.size()))
            row.finalID = out.finals[size_t(it.value())].id;
        else if (!out.finals.empty())
            row.finalID = out.finals.front().id;
    }
    out.returns = std::move(rows);
    return out;
}

// Lays the saved routes over freshly made rows. Tracks without a saved entry keep their defaults.
std::vector<ZelkModel::SongTrackRow> ZelkModel::restorePlanTracks(const std::optional<std::vector<SavedReturnPlan::T>>& entries,
                                                                  std::vector<SongTrackRow> rows, const std::vector<FinalReturn>& finals)
{
    if (!entries || entries->empty())
        return rows;
    QHash<QString, const SavedReturnPlan::T*> saved;
    // The control character parts the index from the name. Without it, song 1 with track "1 Kick"
    // and song 11 with track " Kick" would share a key. The map holds pointers into entries, which
    // must outlive it.
    for (const SavedReturnPlan::T& t : *entries)
        saved.insert(QString::number(t.songIndex) + QChar(0x0001) + t.trackName, &t);
    for (SongTrackRow& row : rows) {
        const SavedReturnPlan::T* t = saved.value(QString::number(row.songIndex) + QChar(0x0001) + row.trackName);
        if (!t)
            continue;
        // A saved local return comes first, then a final with a valid index, then a direct route.
        // An entry with none of these leaves the row at its default.
        if (t->returnLocal) {
            row.returnLocal = *t->returnLocal;
            row.direct.reset();
            row.redirectFinalID.reset();
        } else if (t->finalIndex && *t->finalIndex >= 0 && *t->finalIndex < int64_t(finals.size())) {
            row.setRedirectFinalID(finals[size_t(*t->finalIndex)].id);
        } else if (t->direct) {
            row.direct = t->direct;
        }
    }
    return rows;
}

// Adds suggested merge names for the tracks now in the rows. Names already in m_trackMerge are
// left alone, so a choice made earlier is not overwritten.
void ZelkModel::seedTrackMerge()
{
    QStringList names;
    QSet<QString> seen;
    for (const SongTrackRow& row : m_songTrackRows)
        if (!seen.contains(row.trackName)) {
            seen.insert(row.trackName);
            names.append(row.trackName);
        }
    const QMap<QString, QString> suggested = TrackMergeDefaults::suggest(names, m_keepSeparate);
    NameTexts merge = m_trackMerge;
    bool changed = false;
    for (auto it = suggested.constBegin(); it != suggested.constEnd(); ++it)
        if (!merge.contains(it.key())) {
            merge.insert(it.key(), it.value());
            changed = true;
        }
    if (changed)
        setTrackMerge(merge);
}

// Names a list of songs by file name and return outputs. A.als with outputs X and Y followed by
// B.als without returns gives "A.als|X,Y;B.als|", so a new order, song or output gives another
// signature.
QString ZelkModel::returnSignature(const std::vector<std::pair<QString, SongReturnsRead>>& songs)
{
    QStringList pieces;
    for (const auto& [path, read] : songs) {
        QStringList targets;
        for (const ALSMerger::ReturnInfo& r : read.returns)
            targets.append(r.outputTarget);
        pieces.append(QFileInfo(path).fileName() + QLatin1Char('|') + targets.join(QLatin1Char(',')));
    }
    return pieces.join(QLatin1Char(';'));
}

// Reads the songs' returns on the pool and hands them to applyReturnReads on the model's thread.
// Does nothing for an empty order or while an earlier call is still reading.
void ZelkModel::prepareReturns()
{
    if (m_items.empty() || m_preparingReturns)
        return;
    // Set before the signature is known: a second prepare meanwhile would read the same songs.
    setPreparingReturns(true);
    // Click loops are left out, so a songIndex in the rows counts songs only: in an order of song,
    // loop, song, the second song has index 1.
    std::vector<std::pair<QString, QString>> songs;
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            songs.emplace_back(item.song.id.toLocalFile(), item.song.title);
    if (!m_returnReads)
        m_returnReads = std::make_shared<ReturnReadCache>();
    // The worker shares ownership of the cache and gets copies of the rest, so it reads no member
    // of the model.
    const std::shared_ptr<ReturnReadCache> cache = m_returnReads;
    const ZelkModelEnvironment::SongReturnsReader reader
        = m_environment.readSongReturns ? m_environment.readSongReturns : ZelkModelEnvironment::SongReturnsReader(&readSongReturnsFromDisk);

    auto* watcher = new QFutureWatcher<ReturnEvent>(this);
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher](int begin, int end) {
        // Several results can arrive in one signal, so the whole range is gone through.
        for (int i = begin; i < end; ++i) {
            ReturnEvent event = watcher->resultAt(i);
            if (!event.songs) {
                emit returnsProgress(event.done, event.total, event.title);
                continue;
            }
            applyReturnReads(*event.songs);
        }
    });
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        --m_workUnderWay;
        // Only now may another prepare start; until then prepareReturns turns it away.
        setPreparingReturns(false);
        watcher->deleteLater();
    });
    // Closing the Set Up window does not stop it: the rows land when the reading is done.
    watcher->setFuture(QtConcurrent::run(&m_pool, [songs, cache, reader](QPromise<ReturnEvent>& promise) {
        std::vector<std::pair<QString, ReturnSong>> reads;
        reads.reserve(songs.size());
        const int total = int(songs.size());
        for (int i = 0; i < total; ++i) {
            const auto& [path, title] = songs[size_t(i)];
            reads.push_back({ path, ReturnSong { title, cache->read(path, reader) } });
            // Sent after the song is read. Three songs give 1 of 3, 2 of 3 and 3 of 3, and then
            // the last event below brings the reads.
            promise.addResult(ReturnEvent { i + 1, total, songs[size_t(i)].second, std::nullopt });
        }
        promise.addResult(ReturnEvent { total, total, QString(), std::move(reads) });
    }));
}

// Builds the rows anew only when the signature has changed. Otherwise the present rows stay, with
// the edits made to them.
void ZelkModel::applyReturnReads(const std::vector<std::pair<QString, ReturnSong>>& reads)
{
    std::vector<std::pair<QString, SongReturnsRead>> bySet;
    std::vector<ReturnSong> songs;
    std::vector<std::vector<ALSMerger::SongTrack>> tracks;
    for (const auto& [path, song] : reads) {
        bySet.emplace_back(path, song.read);
        songs.push_back(song);
        tracks.push_back(song.read.tracks);
    }
    const QString signature = returnSignature(bySet);
    if (signature == m_currentReturnSignature)
        return;
    ReturnRows rows = makeReturnRows(songs);
    const std::optional<SavedReturnPlan> saved = savedReturnPlan(signature);
    // The matched finals are given up for the saved ones, but the song rows are passed on, since
    // they describe the sets as they are now.
    if (saved)
        rows = restorePlanReturns(saved->finals, saved->rows, std::move(rows.returns));
    // Set before the track rows are made, because the calls below read both members.
    setFinalReturns(rows.finals);
    setSongReturnRows(rows.returns);

    std::vector<SongTrackRow> trackRows = makeTrackRows(tracks, m_songReturnRows);
    if (saved)
        trackRows = restorePlanTracks(saved->tracks, std::move(trackRows), m_finalReturns);
    QStringList names;
    for (SongTrackRow& row : trackRows) {
        // Looked up under the merged name, so tracks merged into one share a single decision.
        // Without a decision, the row's name settles it.
        const QString key = normalTrackName(m_trackMerge.value(row.trackName, row.trackName));
        const auto decided = m_noShiftByName.constFind(key);
        row.noShift = decided != m_noShiftByName.constEnd() ? decided.value() : row.nameSaysNoShift();
        names.append(row.trackName);
    }
    setSongTrackRows(trackRows);
    rememberTrackNames(names);
    // Comes after setSongTrackRows because it takes the names from m_songTrackRows.
    seedTrackMerge();
    // Stored last, when the rows that belong to it are in place.
    m_currentReturnSignature = signature;
}
