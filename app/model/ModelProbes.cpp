// Song probes and guide conflicts: each song of the running order is probed once per kind on two
// low-priority threads, a burst of results is published together, and every profiled song is
// checked against the guide pack in a debounced pass off the model's thread.
#include "model/ZelkModel.h"

#include "foundation/Files.h"
#include "sound/GuideSampleLibrary.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>

namespace {

// Every map of probe results is filled and read under this text, by the probes and by the row
// queries below. A key built any other way would miss its entry, and the song would look unprobed.
QString probeKey(const QUrl& song)
{
    return ZelkModel::urlText(song);
}

} // namespace

void ZelkModel::setMidiAvail(const KeyAvailability& value) { publish(m_midiAvail, value, &ZelkModel::midiAvailChanged); }
void ZelkModel::setGuideProfiles(const KeyProfiles& value) { publish(m_guideProfiles, value, &ZelkModel::guideProfilesChanged); }
void ZelkModel::setGuideConflicts(const KeyConflicts& value) { publish(m_guideConflicts, value, &ZelkModel::guideConflictsChanged); }

// Runs a body on the probe pool and counts it as under way. The body has to post one callback to
// the model that lowers m_probesUnderWay, as both callers below do, or the count stays too high.
void ZelkModel::queueProbe(std::function<void()> body)
{
    // The pool is set up by the first probe; once its priority reads low, later calls go straight
    // on.
    if (m_probePool.threadPriority() != QThread::LowPriority) {
        m_probePool.setMaxThreadCount(2);
        m_probePool.setThreadPriority(QThread::LowPriority);
    }
    ++m_probesUnderWay;
    m_probePool.start(std::move(body));
}

void ZelkModel::queueSongProbe(const QUrl& song)
{
    const QString key = probeKey(song);
    if (m_midiAvail.contains(key))
        return;
    const QString setPath = tressom::localPath(song);
    // Copied out here so that the worker thread does not read m_environment. An empty function
    // means the built-in detector is used.
    const auto detect = m_environment.core.detectGuideClick;
    ZelkModel* self = this;
    queueProbe([self, key, setPath, detect] {
        const Availability availability = detect ? detect(setPath) : GuideClickDetector::detect(setPath);
        // The model waits for its probes before it goes, so it is still there to post to; a
        // result posted while it goes is dropped with it.
        QMetaObject::invokeMethod(self, [self, key, availability] {
            // Runs on the model's thread, so neither the count nor the pending results need a
            // lock.
            --self->m_probesUnderWay;
            self->receiveMIDIAvailability(key, availability);
        }, Qt::QueuedConnection);
    });
}

void ZelkModel::probeGuideProfile(const QUrl& song)
{
    const QString key = probeKey(song);
    // A song whose profile is already published is not loaded again.
    if (m_guideProfiles.contains(key))
        return;
    const QString setPath = tressom::localPath(song);
    const auto load = m_environment.core.loadGuideProfile;
    ZelkModel* self = this;
    queueProbe([self, key, setPath, load] {
        SongGuideProfile profile = load ? load(setPath) : SongGuideProfile::load(setPath);
        QMetaObject::invokeMethod(self, [self, key, profile = std::move(profile)] {
            --self->m_probesUnderWay;
            self->receiveGuideProfile(key, profile);
        }, Qt::QueuedConnection);
    });
}

void ZelkModel::receiveMIDIAvailability(const QString& key, const Availability& availability)
{
    // The result waits here until the flush. A second result for the same key before then replaces
    // the first.
    m_pendingMIDI.insert(key, availability);
    scheduleProbeFlush();
}

void ZelkModel::receiveGuideProfile(const QString& key, const SongGuideProfile& profile)
{
    m_pendingProfiles.insert(key, profile);
    scheduleProbeFlush();
}

void ZelkModel::scheduleProbeFlush()
{
    if (!m_probeFlush) {
        m_probeFlush = new QTimer(this);
        m_probeFlush->setSingleShot(true);
        connect(m_probeFlush, &QTimer::timeout, this, &ZelkModel::flushProbeResults);
    }
    // A flush already waiting takes the new result; it is not restarted.
    if (m_probeFlush->isActive())
        return;
    // The delay runs from the first result of a burst, so a steady stream of results cannot keep
    // putting the flush off.
    m_probeFlush->start(m_environment.delays.probeFlush);
}

// Merges the waiting results into a copy of each published map and sets that map once. Five
// availabilities and two profiles in one burst give one setter call for each kind, not seven.
void ZelkModel::flushProbeResults()
{
    if (!m_pendingMIDI.isEmpty()) {
        KeyAvailability merged = m_midiAvail;
        for (auto it = m_pendingMIDI.cbegin(); it != m_pendingMIDI.cend(); ++it)
            merged.insert(it.key(), it.value());
        // Emptied before the setter runs, so a result that arrives in answer to the change signal
        // is kept for the next flush.
        m_pendingMIDI.clear();
        setMidiAvail(merged);
    }
    if (!m_pendingProfiles.isEmpty()) {
        KeyProfiles merged = m_guideProfiles;
        for (auto it = m_pendingProfiles.cbegin(); it != m_pendingProfiles.cend(); ++it)
            merged.insert(it.key(), it.value());
        m_pendingProfiles.clear();
        setGuideProfiles(merged);
        // Only new profiles call for this; the conflict check does not use the MIDI availability.
        recomputeGuideConflicts();
    }
}

// Starts the wait for a new conflict pass. Each call restarts the delay, so a run of calls close
// together ends in one check.
void ZelkModel::recomputeGuideConflicts()
{
    // Any pass under way is dropped: waiting, its timer stops; checking, its result is ignored.
    ++m_conflictsPass;
    if (m_conflictsWait)
        m_conflictsWait->stop();
    // With no profiles there is nothing to check, so old conflicts are cleared at once, without
    // the delay.
    if (m_guideProfiles.isEmpty()) {
        if (!m_guideConflicts.isEmpty())
            setGuideConflicts({});
        return;
    }
    if (!m_conflictsWait) {
        m_conflictsWait = new QTimer(this);
        m_conflictsWait->setSingleShot(true);
        // The pass number is read when the timer fires, so the check carries the number of the
        // latest request.
        connect(m_conflictsWait, &QTimer::timeout, this, [this] { runConflictCheck(m_conflictsPass); });
    }
    m_conflictsWait->start(m_environment.delays.guideConflicts);
}

// Checks every profile on the pool and publishes the result on the model's thread, if the pass is
// still the latest by then.
void ZelkModel::runConflictCheck(uint64_t pass)
{
    // Snapshots: the check touches no model state.
    const KeyProfiles profiles = m_guideProfiles;
    const QString voice = m_guideVoice;
    const QString root = guideSamplesRoot();
    const auto check = m_environment.core.checkGuideConflicts;
    auto* watcher = new QFutureWatcher<KeyConflicts>(this);
    ++m_workUnderWay;
    m_conflictsPassUnderWay = true;
    // Connected before setFuture, so that even a check that ends at once is noticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pass] {
        // Lowered before the test of the pass, because a dropped pass has to be counted off too.
        --m_workUnderWay;
        watcher->deleteLater();
        // If pass 4 is being checked and a new request raises the counter to 5, the result of 4 is
        // dropped here and the timer of 5 brings the next one.
        if (pass != m_conflictsPass)
            return;
        m_conflictsPassUnderWay = false;
        const KeyConflicts result = watcher->result();
        if (result != m_guideConflicts)
            setGuideConflicts(result);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [profiles, voice, root, check] {
        // One pack for the whole pass.
        const std::optional<GuidePack::Pack> pack = GuidePack::init(root);
        // Points into the local pack, which lives until the loop is done. It is null when no pack
        // could be opened, and the check is still called for every song.
        const GuidePack::Pack* packPointer = pack ? &*pack : nullptr;
        KeyConflicts out;
        for (auto it = profiles.cbegin(); it != profiles.cend(); ++it)
            out.insert(it.key(), check ? check(it.value(), voice, packPointer) : SetGuideConflicts::check(it.value(), voice, packPointer));
        return out;
    }));
}

// ---- Queries of the running-order rows ----------------------------------------------------------

bool ZelkModel::midiAvailability(const SetItem& item) const
{
    const auto found = m_midiAvail.constFind(probeKey(item.song.id));
    // A song without a published result counts as having the guide, so a row is not marked as
    // lacking it before its probe is in.
    return found == m_midiAvail.cend() || found->guide;
}

bool ZelkModel::midiClickAvailability(const SetItem& item) const
{
    const auto found = m_midiAvail.constFind(probeKey(item.song.id));
    return found == m_midiAvail.cend() || found->click;
}

bool ZelkModel::forcedAudioClick(const SetItem& item) const
{
    // Stays false until a probe has found no MIDI click, since an unprobed song counts as having
    // one.
    return m_clickDefault == Source::midi && !midiClickAvailability(item);
}

std::vector<GuideConflict> ZelkModel::itemGuideConflicts(const SetItem& item) const
{
    // Gives an empty list both for a song without conflicts and for one not checked yet.
    return m_guideConflicts.value(probeKey(item.song.id));
}

QStringList ZelkModel::runningOrderGuideFamilies() const
{
    QStringList families;
    for (const SetItem& item : m_items) {
        if (item.isClickLoop())
            continue;
        const auto found = m_guideProfiles.constFind(probeKey(item.song.id));
        // Songs without a profile or with an unnamed family add nothing, and each family is listed
        // once.
        if (found == m_guideProfiles.cend() || found->family.isEmpty() || families.contains(found->family))
            continue;
        families.append(found->family);
    }
    std::sort(families.begin(), families.end());
    return families;
}
