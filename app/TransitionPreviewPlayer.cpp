/*
 * Stores the two ids and emits changed() only when one really takes a new value.
 */
#include "TransitionPreviewPlayer.h"

TransitionPreviewPlayer::TransitionPreviewPlayer(QObject* parent)
    : QObject(parent)
{
}

void TransitionPreviewPlayer::toggle(const SetItem&, const SetItem&, const SongTransition&) { stop(); }

void TransitionPreviewPlayer::stop()
{
    // With both ids set, changed() fires twice, and at the first the preparing id is still filled.
    setPlayingBoundaryID(std::nullopt);
    setPreparingBoundaryID(std::nullopt);
}

void TransitionPreviewPlayer::setPlayingBoundaryID(const std::optional<QUuid>& id)
{
    if (m_playing == id)
        return;
    m_playing = id;
    emit changed();
}

void TransitionPreviewPlayer::setPreparingBoundaryID(const std::optional<QUuid>& id)
{
    if (m_preparing == id)
        return;
    m_preparing = id;
    emit changed();
}
