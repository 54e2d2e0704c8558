// The Track Lanes page's background work: reading the songs' control lanes and song groups, and
// writing renamed lanes into the song sets. It runs on the model's pool and counts as work under
// way, so it outlives the page that asked for it.
#include "model/ZelkModel.h"

#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

void ZelkModel::readControlLanes(const QStringList& songURLs, LaneReviewReader review, SongGroupsReader groups, QObject* receiver,
                                 std::function<void(SetlistLanes::ControlReview)> reviewed,
                                 std::function<void(std::vector<SetlistLanes::SongGroup>)> grouped)
{
    // A newer reading drops this one's results, whichever page asked.
    const uint64_t reading = ++m_laneReading;
    QPointer<QObject> to = receiver;
    auto* watcher = new QFutureWatcher<SetlistLanes::ControlReview>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, reading, to, songURLs, groups, reviewed, grouped] {
        --m_workUnderWay;
        watcher->deleteLater();
        if (reading != m_laneReading || !to)
            return;
        reviewed(watcher->result());
        if (reading != m_laneReading || !to)
            return;
        // The song groups after the review, never beside it.
        auto* second = new QFutureWatcher<std::vector<SetlistLanes::SongGroup>>(this);
        ++m_workUnderWay;
        connect(second, &QFutureWatcherBase::finished, this, [this, second, reading, to, grouped] {
            --m_workUnderWay;
            second->deleteLater();
            if (reading != m_laneReading || !to)
                return;
            grouped(second->result());
        });
        second->setFuture(QtConcurrent::run(&m_pool, [groups, songURLs] { return groups(songURLs); }));
    });
    watcher->setFuture(QtConcurrent::run(&m_pool, [review, songURLs] { return review(songURLs); }));
}

void ZelkModel::renameControlLanes(const QStringList& songURLs, std::vector<LaneRename> renames, LaneRenamer rename, QObject* receiver,
                                   std::function<void(int64_t)> done)
{
    QPointer<QObject> to = receiver;
    auto* watcher = new QFutureWatcher<int64_t>(this);
    ++m_workUnderWay;
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, to, done] {
        --m_workUnderWay;
        watcher->deleteLater();
        if (!to) {
            scheduleControlIssuePass();
            return;
        }
        done(watcher->result());
    });
    // One rename after another: a file rewritten by two counts twice.
    watcher->setFuture(QtConcurrent::run(&m_pool, [rename, renames = std::move(renames), songURLs] {
        int64_t count = 0;
        for (const LaneRename& r : renames)
            count += rename(songURLs, r.from, r.to, r.kind);
        return count;
    }));
}
