#pragma once
// The junction preview: the end of one song and the start of the next, read from their stems
// and placed the way the junction's transition places them. Which junction plays and which is
// being read are named by the earlier item's id. Reading runs on the thread pool; a counter of
// requests and stops drops whatever comes back late. One preview sounds at a time per player,
// and players are independent of each other.
#include "JunctionAudio.h"
#include "document/SetItem.h"

#include <QObject>
#include <QPointer>
#include <QUuid>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class PreviewSink;
class QTimer;

class TransitionPreviewPlayer : public QObject {
    Q_OBJECT
public:
    // Reads both excerpts; runs off the GUI thread.
    using Loader = std::function<JunctionAudio::Excerpts(const JunctionAudio::Request&)>;

    // Reads the stems and plays on the default output.
    explicit TransitionPreviewPlayer(QObject* parent = nullptr);
    // With its reading, its sink (taken into the player's care) and a scale on the stop timer
    // (1 plays in real time).
    TransitionPreviewPlayer(Loader loader, PreviewSink* sink, double timeScale = 1.0, QObject* parent = nullptr);
    ~TransitionPreviewPlayer() override;
    static TransitionPreviewPlayer* create(QObject* parent = nullptr) { return new TransitionPreviewPlayer(parent); }

    const std::optional<QUuid>& playingBoundaryID() const { return m_playing; }
    const std::optional<QUuid>& preparingBoundaryID() const { return m_preparing; }
    // The junction whose preview last found no audio output, until another preview starts.
    const std::optional<QUuid>& noOutputBoundaryID() const { return m_noOutput; }

    // The junction's button: stops this junction when it plays or is being read, otherwise
    // starts it, ending any other first.
    virtual void toggle(const SetItem& from, const SetItem& to, const SongTransition& transition);
    void stop();

    PreviewSink* sink() const { return m_sink; }
    // The pending automatic stop's interval in ms; nothing when none is pending (a preview that
    // ends too far away to time plays until stopped).
    std::optional<int> autoStopInterval() const;

signals:
    // Either id changed.
    void changed();
    void playingBoundaryIDChanged();
    void preparingBoundaryIDChanged();
    void noOutputBoundaryIDChanged();

protected:
    void setPlayingBoundaryID(const std::optional<QUuid>& id);
    void setPreparingBoundaryID(const std::optional<QUuid>& id);

private:
    void prepare(const SetItem& from, const SetItem& to, const SongTransition& transition);
    void play(uint64_t generation, JunctionAudio::Excerpts excerpts, const JunctionAudio::Window& window, const QUuid& boundary);
    void sinkFinished();

    Loader m_loader;
    PreviewSink* m_sink;
    double m_timeScale;
    QTimer* m_autoStop;
    uint64_t m_generation = 0;
    bool m_stopping = false;
    // Cleared when the player goes, so reading that has not begun does nothing.
    std::shared_ptr<std::atomic<bool>> m_alive;
    std::optional<QUuid> m_playing;
    std::optional<QUuid> m_preparing;
    std::optional<QUuid> m_noOutput;
};
