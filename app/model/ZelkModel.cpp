#include "model/ZelkModel.h"

#include "document/LaneToolkit.h"
#include "document/SetReadWatch.h"
#include "document/SetTitles.h"
#include "foundation/UserDefaults.h"
#include "library/LibraryScanner.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <memory>
#include <utility>

using tressom::UserDefaults;

namespace ZelkModelEnvironment {

Delays Delays::scaled(double factor) const
{
    auto scale = [factor](Duration d) { return Duration(int64_t(double(d.count()) * factor)); };
    Delays out;
    out.guideConflicts = scale(guideConflicts);
    out.controlIssues = scale(controlIssues);
    out.probeFlush = scale(probeFlush);
    return out;
}

} // namespace ZelkModelEnvironment

struct ZelkModel::ScanEvent {
    int done = 0;
    int total = 0;
    QString name;
    // Present in the last event only. Shared, not copied: the model takes the songs out, so the
    // watcher's own copy of a large library is neither copied nor freed on the window's thread.
    std::shared_ptr<std::vector<Song>> songs;
};

const QStringList& ZelkModel::builtInCategories()
{
    static const QStringList names { QStringLiteral("Drums / Perc"), QStringLiteral("Guitars"), QStringLiteral("Keyboards"),
        QStringLiteral("Synth / Aux"), QStringLiteral("Vocals") };
    return names;
}

QStringList ZelkModel::builtInTrackOrder() const
{
    QStringList names = TemplateSongBuilder::stemColorTable().keys();
    std::sort(names.begin(), names.end());
    return sortedByTrackOrder(names);
}

QString ZelkModel::rawValue(SetBase base)
{
    switch (base) {
    case SetBase::song1: return QStringLiteral("song1");
    case SetBase::bundled: return QStringLiteral("bundled");
    case SetBase::own: return QStringLiteral("own");
    }
    return QStringLiteral("bundled");
}

std::optional<ZelkModel::SetBase> ZelkModel::setBaseFromRawValue(const QString& raw)
{
    for (SetBase base : { SetBase::song1, SetBase::bundled, SetBase::own })
        if (raw == rawValue(base))
            return base;
    return std::nullopt;
}

UserDefaults& ZelkModel::defaults() const
{
    return m_environment.defaults ? *m_environment.defaults : UserDefaults::standard();
}

// ---- Published setters ----------------------------------------------------------------------

#define ZELK_SETTER(Type, name, Setter) \
    void ZelkModel::Setter(const Type& value) { publish(m_##name, value, &ZelkModel::name##Changed); }
#define ZELK_SETTER_HANDLED(Type, name, Setter, handler) \
    void ZelkModel::Setter(const Type& value) { publish(m_##name, value, &ZelkModel::name##Changed, &ZelkModel::handler); }
// The handler writes the setting under its key.
#define ZELK_SETTER_STORED(Type, name, Setter, key) \
    void ZelkModel::Setter(const Type& value)       \
    {                                               \
        publish(m_##name, value, &ZelkModel::name##Changed); \
        writeSetting(QStringLiteral(key));          \
    }

ZELK_SETTER(bool, liveMode, setLiveMode)
ZELK_SETTER(QSet<QUuid>, liveRebuildItems, setLiveRebuildItems)
void ZelkModel::setSongs(const std::vector<Song>& value)
{
    // The views update only the rows of songs changed in place: none when the songs are the same.
    std::optional<std::vector<size_t>> changed = songsChangedIn(value);
    const std::optional<std::vector<size_t>> outer = std::exchange(m_songsChangedAt, std::move(changed));
    publish(m_songs, value, &ZelkModel::songsChanged, &ZelkModel::songsDidSet);
    m_songsChangedAt = outer;
}

std::optional<std::vector<size_t>> ZelkModel::songsChangedIn(const std::vector<Song>& songs) const
{
    if (songs.size() != m_songs.size())
        return std::nullopt;
    std::vector<size_t> changed;
    for (size_t i = 0; i < songs.size(); ++i) {
        if (songs[i].songKey() != m_songs[i].songKey() || songs[i].title != m_songs[i].title)
            return std::nullopt;
        if (songs[i] != m_songs[i])
            changed.push_back(i);
    }
    return changed;
}
ZELK_SETTER(UrlTexts, versionTags, setVersionTags)
ZELK_SETTER(UrlKinds, guideKinds, setGuideKinds)
ZELK_SETTER(UrlFlags, mtFlags, setMtFlags)
ZELK_SETTER(ReadFailures, headerFailures, setHeaderFailures)
ZELK_SETTER(ReadFailures, readFailures, setReadFailures)
ZELK_SETTER_HANDLED(std::vector<SetItem>, items, setItems, itemsDidSet)
ZELK_SETTER(bool, addingSong, setAddingSong)
ZELK_SETTER(QString, setName, setSetName)
ZELK_SETTER_HANDLED(QString, status, setStatus, statusDidSet)
ZELK_SETTER(QStringList, statusNotes, setStatusNotes)
ZELK_SETTER(bool, merging, setMerging)
ZELK_SETTER(bool, cancellable, setCancellable)
ZELK_SETTER(bool, preparingReturns, setPreparingReturns)
ZELK_SETTER(std::optional<QString>, songsFolder, setSongsFolder)
ZELK_SETTER(std::optional<QString>, songsFolderProblem, setSongsFolderProblem)
ZELK_SETTER(std::optional<QString>, outputFolder, setOutputFolder)
ZELK_SETTER_STORED(std::optional<QString>, templateFolder, setTemplateFolder, "templateFolder")
ZELK_SETTER_HANDLED(std::optional<QString>, ownTemplate, setOwnTemplate, ownTemplateDidSet)
ZELK_SETTER(std::optional<ZelkModel::TemplateInfo>, ownTemplateInfo, setOwnTemplateInfo)
ZELK_SETTER_HANDLED(ZelkModel::TemplateMap, templateMap, setTemplateMap, persistTemplateMap)
ZELK_SETTER_HANDLED(ZelkModel::TemplateSongMaps, templateSongMaps, setTemplateSongMaps, persistTemplateSongMaps)
ZELK_SETTER(ZelkModel::OptionalPreview, templatePreview, setTemplatePreview)
ZELK_SETTER(bool, previewingTemplate, setPreviewingTemplate)
ZELK_SETTER(QString, templateNotice, setTemplateNotice)
ZELK_SETTER(std::vector<Draft>, recents, setRecents)
ZELK_SETTER_STORED(bool, hasCreatedSet, setHasCreatedSet, "hasCreatedSet")
ZELK_SETTER_STORED(bool, asProject, setAsProject, "asProject")
ZELK_SETTER_STORED(bool, useAUPitchTranspose, setUseAUPitchTranspose, "useAUPitchTranspose")
ZELK_SETTER_STORED(bool, preserveColors, setPreserveColors, "preserveColors")
ZELK_SETTER_STORED(SetBase, setBase, setSetBase, "setBase")
ZELK_SETTER_STORED(bool, keepLocatorNames, setKeepLocatorNames, "keepLocatorNames")
ZELK_SETTER_STORED(bool, tagsInTitles, setTagsInTitles, "titles.tags")
ZELK_SETTER(NameTexts, trackMerge, setTrackMerge)
ZELK_SETTER(NameTexts, controlMerge, setControlMerge)
ZELK_SETTER_STORED(QStringList, controlOrder, setControlOrder, "controlOrder")
ZELK_SETTER(QSet<QString>, keepSeparate, setKeepSeparate)
ZELK_SETTER(NameFlags, noShiftByName, setNoShiftByName)
ZELK_SETTER(QSet<QString>, promote, setPromote)
ZELK_SETTER(NameNumbers, trackColors, setTrackColors)
ZELK_SETTER(NameNumbers, nameColorDefault, setNameColorDefault)
ZELK_SETTER_STORED(QStringList, trackOrder, setTrackOrder, "trackOrder")
ZELK_SETTER_STORED(QStringList, familyOrderPref, setFamilyOrderPref, "familyOrderPref")
ZELK_SETTER(NameTexts, trackGroupAssign, setTrackGroupAssign)
ZELK_SETTER_STORED(QStringList, memberOrderPref, setMemberOrderPref, "memberOrderPref")
ZELK_SETTER_STORED(bool, collapseToOneGroup, setCollapseToOneGroup, "collapseToOneGroup")
ZELK_SETTER(std::vector<ZelkModel::FinalReturn>, finalReturns, setFinalReturns)
ZELK_SETTER(std::vector<ZelkModel::SongReturnRow>, songReturnRows, setSongReturnRows)
ZELK_SETTER(std::vector<ZelkModel::SongTrackRow>, songTrackRows, setSongTrackRows)
ZELK_SETTER_HANDLED(std::vector<ZelkModel::ReturnDefault>, returnDefaults, setReturnDefaults, saveReturnDefaults)
ZELK_SETTER_HANDLED(std::optional<QUuid>, activeReturnDefaultID, setActiveReturnDefaultID, activeReturnDefaultIDDidSet)
ZELK_SETTER_STORED(AudioOutput, stemsOutput, setStemsOutput, "stemsOutput")
ZELK_SETTER_STORED(AudioOutput, clickOutput, setClickOutput, "clickOutput")
ZELK_SETTER_STORED(AudioOutput, guideOutput, setGuideOutput, "guideOutput")
ZELK_SETTER_STORED(int64_t, outputCount, setOutputCount, "outputCount")
ZELK_SETTER_STORED(Source, clickDefault, setClickDefault, "clickDefault")
ZELK_SETTER(QString, search, setSearch)
ZELK_SETTER(bool, keyFilterOn, setKeyFilterOn)
ZELK_SETTER(int64_t, targetPC, setTargetPC)
ZELK_SETTER(int64_t, keyTol, setKeyTol)
ZELK_SETTER(bool, bpmFilterOn, setBpmFilterOn)
ZELK_SETTER(QSet<QString>, tagFilter, setTagFilter)
ZELK_SETTER(double, targetBPM, setTargetBPM)
ZELK_SETTER(double, bpmTol, setBpmTol)
ZELK_SETTER(bool, controlIssue, setControlIssue)

void ZelkModel::setLiveVersion(const LiveVersion& value)
{
    const bool changed = value != m_liveVersion;
    publish(m_liveVersion, value, &ZelkModel::liveVersionChanged);
    writeSetting(QStringLiteral("liveVersion"));
    // A switch to Live 11 names the songs of the running order it can't take.
    if (changed)
        if (const QStringList titles = tooNewItemTitles(); !titles.isEmpty())
            setStatus(tooNewItemsText(titles));
}

void ZelkModel::setTemplateSharesTracks(const bool& value)
{
    const bool old = m_templateSharesTracks;
    publish(m_templateSharesTracks, value, &ZelkModel::templateSharesTracksChanged);
    writeSetting(QStringLiteral("templateSharesTracks"));
    if (value != old)
        refreshTemplatePreview();
}

void ZelkModel::assignDefaultGapBars(int64_t bars)
{
    publish(m_defaultGapBars, bars, &ZelkModel::defaultGapBarsChanged);
    writeSetting(QStringLiteral("defaultGapBars"));
}

void ZelkModel::setDefaultGapBars(int64_t bars)
{
    const int64_t value = bars < 1 ? 0 : bars;
    const int64_t old = m_defaultGapBars;
    if (value == old)
        return;
    std::vector<SetItem> changed = m_items;
    bool any = false;
    for (size_t i = 1; i < changed.size(); ++i) {
        const SongTransition& t = changed[i].transition;
        if (t.kind() == SongTransition::Kind::gap && t.bars() == old) {
            changed[i].transition = SongTransition::gap(value);
            any = true;
        }
    }
    assignDefaultGapBars(value);
    if (any)
        setItems(changed);
}

OutputRouting ZelkModel::outputRouting() const
{
    return { m_stemsOutput, m_clickOutput, m_guideOutput };
}

bool ZelkModel::effectiveKeepLocatorNames() const
{
    return m_setBase == SetBase::own && m_keepLocatorNames;
}

// ---- Start-up and teardown --------------------------------------------------------------------

ZelkModel::ZelkModel(Environment environment, QObject* parent)
    : QObject(parent)
    , m_environment(std::move(environment))
{
    m_applicationSupport = m_environment.applicationSupport.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Tressom")
        : m_environment.applicationSupport;
    // The default warmer keeps its files in this model's data folder.
    if (auto* warming = dynamic_cast<ZelkModelEnvironment::PeaksWarming*>(m_environment.warmer.get()))
        warming->adoptApplicationSupport(m_applicationSupport);
    m_pool.setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
    m_libraryPool.setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
    m_libraryPool.setThreadPriority(QThread::LowPriority);

    // Every settings write that fails, from the model, its views or any thread, is told here.
    // The listener goes before the model does, so `this` outlives every call; from another
    // thread the line arrives queued (and is dropped with the model).
    m_defaultsListener = defaults().addWriteFailureListener([this](const QString&, const QString& reason) {
        QMetaObject::invokeMethod(this, [this, reason] { settingsNotSaved(reason); });
    });

    // Every whole read of a set, on any thread, is told here with the file's stamp as it was
    // before the read; a burst of reads (a pass over the library, a build) is applied in one
    // change. A read of a file saved meanwhile says nothing of the file there now: its news would
    // be marked with the new file's stamp or come after the next look at it, so it is dropped.
    // The listener goes before the model does, and its post goes with the model.
    m_readListener = SetReadWatch::listen([this](const QString& path, const std::optional<ReadReason>& failure, const FileStamp& stamp) {
        if (FileStamp::of(path) != stamp)
            return;
        SetReads::Read read { QUrl::fromLocalFile(path), failure, stamp };
        if (m_setReads.add(std::move(read)))
            QMetaObject::invokeMethod(this, &ZelkModel::applySetReads, Qt::QueuedConnection);
    });

    // Initial values that come from the stores; no handler runs for them.
    m_hasCreatedSet = defaults().boolValue(QStringLiteral("hasCreatedSet")).value_or(false);
    m_tagsInTitles = SetTitles::tagsInTitles(defaults());
    loadAbleSetTransfer();

    readSettings();

    // The library: scanned off this thread when the folder can still be read; else the folder is
    // named with what is wrong with it.
    if (m_songsFolder) {
        if (const std::optional<QString> trouble = songsFolderTrouble(*m_songsFolder)) {
            setSongsFolderProblem(trouble);
            setStatus(QStringLiteral("⚠️ ") + *trouble);
        } else {
            startScan(*m_songsFolder, false);
        }
    }

    loadRecents();
}

ZelkModel::~ZelkModel()
{
    SetReadWatch::stopListening(m_readListener);
    defaults().removeWriteFailureListener(m_defaultsListener);
    // Probes not yet started are dropped; running ones end here, and what they post to the
    // model goes with it.
    m_probePool.clear();
    m_probePool.waitForDone();
    // The library pass stops after the sets it is reading; what it learnt is kept.
    *m_libraryStop = true;
    m_libraryPool.waitForDone();
    keepLibraryProbes();
    // A result still on its way must reach nothing: the watcher goes first, then the pool waits
    // for the cancelled work to stop.
    ++m_scanGeneration;
    if (m_scanWatcher) {
        m_scanWatcher->disconnect();
        m_scanWatcher->cancel();
        delete m_scanWatcher;
        m_scanWatcher = nullptr;
    }
    m_pool.waitForDone();
}

void ZelkModel::settingsNotSaved(const QString& reason)
{
    // One line, however many settings the change wrote.
    const QString line = QStringLiteral("⚠️ Couldn't save settings: ") + reason;
    if (m_status != line)
        setStatus(line);
}

// ---- The library's observer --------------------------------------------------------------------

void ZelkModel::songsDidSet()
{
    m_titles.clear();
    m_sharedTitles.clear();
    noteTitles(m_songs.cbegin(), m_songs.cend());
    refreshCardTags();
    refreshVersionTags();
    refreshSongFlags();
}

bool ZelkModel::noteTitles(std::vector<Song>::const_iterator first, std::vector<Song>::const_iterator last)
{
    bool shared = false;
    for (auto it = first; it != last; ++it) {
        const QString title = it->title.toCaseFolded();
        if (m_titles.contains(title)) {
            m_sharedTitles.insert(title);
            shared = true;
        } else {
            m_titles.insert(title);
        }
    }
    return shared;
}

void ZelkModel::appendSongs(std::vector<Song> batch)
{
    const size_t from = m_songs.size();
    // A title shared with an earlier song changes that song's row too.
    const bool earlierKept = !noteTitles(batch.cbegin(), batch.cend());
    m_songs.insert(m_songs.end(), std::make_move_iterator(batch.begin()), std::make_move_iterator(batch.end()));
    if (earlierKept)
        m_songsAddedFrom = from;
    emit songsChanged();
    m_songsAddedFrom.reset();
}

// ---- The songs-folder scan ----------------------------------------------------------------------

bool ZelkModel::reportsProgress(int done, int total)
{
    // A large folder tells of a thousandth of its entries at a time: every entry's step would
    // cost the window's thread thousands of events, and the scan's end the freeing of them all.
    constexpr int steps = 1000;
    return total <= steps || done == total || done % (total / steps) == 0;
}

void ZelkModel::startScan(const QString& folder, bool report)
{
    if (m_scanWatcher) {
        m_scanWatcher->cancel();
        m_scanWatcher = nullptr;
    }
    const uint64_t generation = ++m_scanGeneration;
    auto* watcher = new QFutureWatcher<ScanEvent>(this);
    m_scanWatcher = watcher;
    connect(watcher, &QFutureWatcherBase::resultsReadyAt, this, [this, watcher, generation, report](int begin, int end) {
        for (int i = begin; i < end; ++i) {
            if (generation != m_scanGeneration)
                return;
            ScanEvent event = watcher->resultAt(i);
            if (!event.songs) {
                emit scanProgress(event.done, event.total, event.name);
                continue;
            }
            // The songs are the scan's last word: it is no longer under way.
            if (m_scanWatcher == watcher)
                m_scanWatcher = nullptr;
            takeScannedSongs(std::move(*event.songs), report);
        }
    });
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        --m_workUnderWay;
        if (m_scanWatcher == watcher)
            m_scanWatcher = nullptr;
        watcher->deleteLater();
    });
    // The worker sees only its own copies; what it finds reaches the model through the watcher.
    watcher->setFuture(QtConcurrent::run(&m_pool, [folder](QPromise<ScanEvent>& promise) {
        std::vector<Song> songs = LibraryScanner::scanFolder(folder, [&promise](int done, int total, const QString& name) {
            if (reportsProgress(done, total))
                promise.addResult(ScanEvent { done, total, name, nullptr });
            return !promise.isCanceled();
        });
        if (!promise.isCanceled())
            promise.addResult(ScanEvent { 0, 0, QString(), std::make_shared<std::vector<Song>>(std::move(songs)) });
    }));
}

struct ZelkModel::ScannedSongs {
    // Moved into the library a batch at a time: what is left once all are in costs nothing to free.
    std::vector<Song> songs;
    uint64_t generation = 0;
    bool report = false;
    // How many joined the library so far, and the last one's id.
    size_t added = 0;
    QUrl lastAdded;
};

void ZelkModel::takeScannedSongs(std::vector<Song> songs, bool report)
{
    if (!m_songs.empty() || songs.size() <= firstSongsBatch) {
        const int64_t count = int64_t(songs.size());
        setSongs(songs);
        return scanApplied(count, report);
    }
    ++m_workUnderWay;
    addScannedBatch(std::make_shared<ScannedSongs>(ScannedSongs { std::move(songs), m_scanGeneration, report }));
}

void ZelkModel::addScannedBatch(const std::shared_ptr<ScannedSongs>& scanned)
{
    const size_t from = scanned->added;
    if (!scannedSongsCurrent(*scanned)) {
        --m_workUnderWay;
        return;
    }
    const size_t to = std::min(scanned->songs.size(), from + (from == 0 ? firstSongsBatch : songsBatch));
    const auto begin = scanned->songs.begin();
    scanned->added = to;
    scanned->lastAdded = scanned->songs[to - 1].id;
    appendSongs(std::vector<Song>(std::make_move_iterator(begin + qsizetype(from)), std::make_move_iterator(begin + qsizetype(to))));
    // The next batch, or after the last the library's refreshes, waits for a timer: a call
    // posted now would run in the turn of the paint this batch asks for.
    QTimer::singleShot(1, this, [this, scanned, to] { to < scanned->songs.size() ? addScannedBatch(scanned) : scannedSongsAdded(scanned); });
}

bool ZelkModel::scannedSongsCurrent(const ScannedSongs& scanned) const
{
    // A newer scan, or a library set meanwhile, ends the batches.
    const size_t added = scanned.added;
    return scanned.generation == m_scanGeneration && m_songs.size() == added && (added == 0 || m_songs.back().id == scanned.lastAdded);
}

void ZelkModel::scannedSongsAdded(const std::shared_ptr<ScannedSongs>& scanned)
{
    --m_workUnderWay;
    if (!scannedSongsCurrent(*scanned))
        return;
    refreshCardTags();
    refreshVersionTags();
    refreshSongFlags();
    scanApplied(int64_t(scanned->added), scanned->report);
}

void ZelkModel::scanApplied(int64_t count, bool report)
{
    if (report)
        setStatus(scanSummary(count));
    emit scanEnded();
    // Work waiting for the library to be in line (an import opening its set).
    std::vector<std::function<void()>> waiting;
    waiting.swap(m_afterScan);
    for (const auto& then : waiting)
        then();
}

void ZelkModel::cancelSongsScan()
{
    // Work that waited for this scan's songs is dropped with it.
    m_afterScan.clear();
    ++m_scanGeneration;
    if (m_scanWatcher) {
        m_scanWatcher->cancel();
        m_scanWatcher = nullptr;
    }
}

bool ZelkModel::scanning() const
{
    return m_scanWatcher != nullptr;
}
