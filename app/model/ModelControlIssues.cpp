// The control-issue flag: whether the running order's songs carry control lanes whose names
// nearly match. A burst of running-order edits leads to one review, run off the model's thread.
#include "model/ZelkModel.h"

#include "foundation/Files.h"

#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

void ZelkModel::scheduleControlIssuePass()
{
    // The pass under way is dropped: waiting, its timer restarts; reviewing, its result is ignored.
    ++m_controlIssuePass;
    QStringList paths;
    for (const SetItem& item : m_items)
        if (!item.isClickLoop())
            paths.append(tressom::localPath(item.song.id));
    if (paths.isEmpty()) {
        if (m_controlIssueWait)
            m_controlIssueWait->stop();
        setControlIssue(false);
        return;
    }
    m_controlIssuePaths = paths;
    if (!m_controlIssueWait) {
        m_controlIssueWait = new QTimer(this);
        m_controlIssueWait->setSingleShot(true);
        connect(m_controlIssueWait, &QTimer::timeout, this, [this] { runControlIssueReview(m_controlIssuePass, m_controlIssuePaths); });
    }
    m_controlIssueWait->start(m_environment.delays.controlIssues);
}

void ZelkModel::runControlIssueReview(uint64_t pass, const QStringList& setPaths)
{
    const auto review = m_environment.core.reviewControlLanes;
    auto* watcher = new QFutureWatcher<bool>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, pass] {
        --m_workUnderWay;
        watcher->deleteLater();
        if (pass != m_controlIssuePass)
            return;
        const bool issue = watcher->result();
        if (issue != m_controlIssue)
            setControlIssue(issue);
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [setPaths, review] {
        const SetlistLanes::ControlReview result = review ? review(setPaths) : SetlistLanes::review(setPaths);
        return !result.nearDuplicates.empty();
    }));
}
