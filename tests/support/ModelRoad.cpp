/*
 * Drives a ZelkModel through scan, song choice and build on the calling thread. runModelRoad does
 * the whole road and ends in runModelBuild, which can also run alone once the running order is in
 * place. Both rely on waitUntil to keep events flowing while the model works, and each wait gets
 * the full time-out for itself.
 */
#include "support/ModelRoad.h"

#include <QCoreApplication>
#include <algorithm>
#include <QElapsedTimer>
#include <QThread>

namespace testsupport {

namespace {

// A queued nullopt and an empty queue look the same to the caller: both cancel.
std::optional<QString> next(std::deque<std::optional<QString>>& answers)
{
    if (answers.empty())
        return std::nullopt;
    std::optional<QString> answer = answers.front();
    answers.pop_front();
    return answer;
}

} // namespace

std::optional<QString> QueuedPanels::chooseFolder(const Request& request)
{
    messages.append(request.message);
    asked.push_back(request);
    return next(folders);
}

std::optional<QString> QueuedPanels::chooseFile(const Request& request)
{
    messages.append(request.message);
    asked.push_back(request);
    return next(files);
}

bool waitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents() does not carry out deleteLater() requests here, so they are delivered
        // explicitly.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QThread::msleep(1);
    }
    return true;
}

ModelRoadResult runModelRoad(ZelkModel& model, const ModelRoadSteps& steps)
{
    QString scanStatus;
    model.chooseSongsFolder();
    waitUntil([&] { return !model.scanning() && model.workUnderWay() == 0; }, steps.timeoutMs);
    scanStatus = model.status();

    QStringList missing;
    for (const QString& title : steps.titles) {
        const std::vector<Song>& songs = model.songs();
        const auto found = std::find_if(songs.begin(), songs.end(), [&](const Song& song) { return song.title == title; });
        if (found == songs.end()) {
            missing.append(title);
            continue;
        }
        model.addSong(*found);
    }
    model.setSetName(steps.setName);
    if (steps.beforeBuild)
        steps.beforeBuild(model);

    ModelRoadResult result = runModelBuild(model, steps);
    // Filled in afterwards because runModelBuild returns a fresh result.
    result.scanStatus = scanStatus;
    result.missing = missing;
    return result;
}

ModelRoadResult runModelBuild(ZelkModel& model, const ModelRoadSteps& steps)
{
    ModelRoadResult result;
    const QMetaObject::Connection progress = QObject::connect(&model, &ZelkModel::workProgress,
        [&result](qint64 done, qint64 total, const QString& message) { result.progress.push_back({ done, total, message }); });

    QElapsedTimer timer;
    timer.start();
    model.build(steps.returnPlan, steps.transferZip);
    // Read right after build(): if merging never began, the wait below succeeds at once and would
    // pass for a finished build.
    const bool started = model.merging();
    const bool ended = waitUntil([&] { return !model.merging(); }, steps.timeoutMs);
    result.buildSeconds = double(timer.nsecsElapsed()) / 1e9;
    result.built = started && ended;
    // Progress posted just before the end arrives with it.
    QCoreApplication::processEvents();
    result.status = model.status();
    // The lambda refers to the local result, so the connection must not outlive this function.
    QObject::disconnect(progress);
    return result;
}

} // namespace testsupport
