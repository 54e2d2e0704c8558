#pragma once
// The junction preview: which junction plays and which is being read, named by the outgoing
// item's id. This player reads no audio yet: a toggle stops whatever it holds, so both ids stay
// empty; the views follow the two ids whatever player fills them.
#include "document/SetItem.h"

#include <QObject>
#include <QUuid>
#include <optional>

class TransitionPreviewPlayer : public QObject {
    Q_OBJECT
public:
    explicit TransitionPreviewPlayer(QObject* parent = nullptr);
    static TransitionPreviewPlayer* create(QObject* parent = nullptr) { return new TransitionPreviewPlayer(parent); }

    const std::optional<QUuid>& playingBoundaryID() const { return m_playing; }
    const std::optional<QUuid>& preparingBoundaryID() const { return m_preparing; }

    virtual void toggle(const SetItem& from, const SetItem& to, const SongTransition& transition);
    void stop();

signals:
    void changed();

protected:
    void setPlayingBoundaryID(const std::optional<QUuid>& id);
    void setPreparingBoundaryID(const std::optional<QUuid>& id);

private:
    std::optional<QUuid> m_playing;
    std::optional<QUuid> m_preparing;
};
