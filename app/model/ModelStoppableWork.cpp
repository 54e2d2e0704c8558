// Long work the user can stop: one stop flag at a time, read by the work at its safe points.
#include "model/ZelkModel.h"

std::shared_ptr<std::atomic<bool>> ZelkModel::beginStoppableWork()
{
    m_stopFlag = std::make_shared<std::atomic<bool>>(false);
    if (!m_cancellable)
        setCancellable(true);
    return m_stopFlag;
}

void ZelkModel::endStoppableWork()
{
    m_stopFlag.reset();
    if (m_cancellable)
        setCancellable(false);
}

void ZelkModel::cancelWork()
{
    if (!m_cancellable || !m_stopFlag)
        return;
    m_stopFlag->store(true);
    endStoppableWork();
}
