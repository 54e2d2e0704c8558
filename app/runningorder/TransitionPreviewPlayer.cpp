/*
 * Plays a short preview of the junction between two set items. A request loads its audio on a pool
 * thread, comes back to the GUI thread through a queued call, and then plays through the sink
 * until the timer, the sink or the user ends it. A generation number ties each load to its
 * request, so a result that arrives after a stop or a newer request is dropped. The earlier item's
 * id names the boundary, and every new request stops the previous one first.
 */
#include "TransitionPreviewPlayer.h"

#include "common/PreviewSink.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <QTimer>

#include <cmath>
#include <limits>

TransitionPreviewPlayer::TransitionPreviewPlayer(QObject* parent)
    : TransitionPreviewPlayer(&JunctionAudio::load, new AudioDevicePreviewSink, 1.0, parent)
{
}

// A time scale that is zero, negative or not finite falls back to 1.0. The scale stretches only
// the automatic stop, not the audio.
TransitionPreviewPlayer::TransitionPreviewPlayer(Loader loader, PreviewSink* sink, double timeScale, QObject* parent)
    : QObject(parent)
    , m_loader(std::move(loader))
    , m_sink(sink)
    , m_timeScale(timeScale > 0 && std::isfinite(timeScale) ? timeScale : 1.0)
    , m_autoStop(new QTimer(this))
    , m_alive(std::make_shared<std::atomic<bool>>(true))
{
    // The player takes ownership of the sink, which Qt then deletes along with it.
    m_sink->setParent(this);
    m_autoStop->setSingleShot(true);
    connect(m_autoStop, &QTimer::timeout, this, &TransitionPreviewPlayer::stop);
    connect(m_sink, &PreviewSink::finished, this, &TransitionPreviewPlayer::sinkFinished);
}

// Clearing the flag lets loads still waiting in the pool return without doing their work. The sink
// is disconnected before it is stopped, so its finished signal can't call into a player being
// destroyed.
TransitionPreviewPlayer::~TransitionPreviewPlayer()
{
    *m_alive = false;
    m_sink->disconnect(this);
    m_sink->stop();
}

void TransitionPreviewPlayer::toggle(const SetItem& from, const SetItem& to, const SongTransition& transition)
{
    // Asking again for the same boundary cancels it, whether it is still loading or already
    // sounding; another boundary replaces it.
    if (m_playing == from.id || m_preparing == from.id) {
        stop();
        return;
    }
    prepare(from, to, transition);
}

void TransitionPreviewPlayer::stop()
{
    // Makes any load under way stale, since a running load can't be interrupted.
    ++m_generation;
    m_autoStop->stop();
    // The playing id is still set here, so a finished signal sent from within the sink's stop
    // would otherwise enter this method again.
    m_stopping = true;
    m_sink->stop();
    m_stopping = false;
    setPlayingBoundaryID(std::nullopt);
    setPreparingBoundaryID(std::nullopt);
}

std::optional<int> TransitionPreviewPlayer::autoStopInterval() const
{
    if (!m_autoStop->isActive())
        return std::nullopt;
    return m_autoStop->interval();
}

void TransitionPreviewPlayer::prepare(const SetItem& from, const SetItem& to, const SongTransition& transition)
{
    stop();
    // Taken after the stop, which raises the number too: from 4, the stop makes it 5 and this
    // request holds 6.
    const uint64_t generation = ++m_generation;
    setPreparingBoundaryID(from.id);

    JunctionAudio::Request request;
    request.earlierSet = from.song.id.toLocalFile();
    request.laterSet = to.song.id.toLocalFile();
    request.earlierTempo = from.song.bpm && std::isfinite(*from.song.bpm) ? *from.song.bpm : 0;
    request.earlierTranspose = from.transpose;
    request.laterTranspose = to.transpose;
    request.window = JunctionAudio::window(from.song, transition);

    QPointer<TransitionPreviewPlayer> self(this);
    const QUuid boundary = from.id;
    // The job works on copies and shares ownership of the flag, so it can read the flag even after
    // the player is gone.
    QThreadPool::globalInstance()->start([self, alive = m_alive, loader = m_loader, request, generation, boundary] {
        if (!*alive)
            return;
        JunctionAudio::Excerpts excerpts = loader(request);
        // Handed back through the application object: the player may be gone by then, and the
        // pointer is only looked at on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, excerpts = std::move(excerpts), window = request.window, generation, boundary]() mutable {
                if (self)
                    self->play(generation, std::move(excerpts), window, boundary);
            },
            Qt::QueuedConnection);
    });
}

void TransitionPreviewPlayer::play(uint64_t generation, JunctionAudio::Excerpts excerpts, const JunctionAudio::Window& window, const QUuid& boundary)
{
    if (generation != m_generation)
        return;
    setPreparingBoundaryID(std::nullopt);
    // One missing side is played as empty audio; only when both are missing is the preview given
    // up.
    if (!excerpts.earlier && !excerpts.later) {
        stop();
        return;
    }
    m_sink->playPair(excerpts.earlier.value_or(std::vector<float>()), excerpts.later.value_or(std::vector<float>()),
        JunctionAudio::framesAt(window.leadIn), JunctionAudio::framesAt(window.stopDelay));
    const std::optional<QUuid> lacking = m_sink->lacksOutput() ? std::optional<QUuid>(boundary) : std::nullopt;
    if (lacking != m_noOutput) {
        m_noOutput = lacking;
        emit noOutputBoundaryIDChanged();
    }
    // Catches a sink that never started or finished at once. Its finished signal would have been
    // ignored, because the playing id is not set until below.
    if (!m_sink->isPlaying()) {
        stop();
        return;
    }
    setPlayingBoundaryID(boundary);
    // A stop too far away to time (a gap of billions of bars) is left to the user.
    const double ms = std::ceil(window.stopDelay * 1000.0 * m_timeScale);
    // A stop delay of 2.5 seconds at scale 1.0 gives 2500 ms. The range check comes before the
    // cast because a larger value would not fit the timer's int.
    if (std::isfinite(ms) && ms <= double(std::numeric_limits<int>::max())) {
        m_autoStop->setInterval(int(ms));
        m_autoStop->start();
    }
}

void TransitionPreviewPlayer::sinkFinished()
{
    // The device went away or the sound ran out while a preview played.
    if (!m_stopping && m_playing)
        stop();
}

void TransitionPreviewPlayer::setPlayingBoundaryID(const std::optional<QUuid>& id)
{
    // Signals go out only on a real change, so stopping an idle player emits nothing from here.
    if (m_playing == id)
        return;
    m_playing = id;
    emit playingBoundaryIDChanged();
    emit changed();
}

void TransitionPreviewPlayer::setPreparingBoundaryID(const std::optional<QUuid>& id)
{
    if (m_preparing == id)
        return;
    m_preparing = id;
    emit preparingBoundaryIDChanged();
    emit changed();
}
