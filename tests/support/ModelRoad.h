#pragma once
// The road of one build through the model alone, as the window drives it: choose the songs
// folder and wait for its scan, add songs by title, name the set, build, and wait until the
// build has ended. The model's panels answer the folder questions (the songs folder first, then
// the output folder when the build asks for one). Shared by the model's end-to-end tests, the
// model build benchmark and the window tests.
#include "model/ZelkModel.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace testsupport {

// Panels that answer each folder and file question with the next queued answer; none left
// cancels. The save panel always cancels. Every folder and file question is recorded.
class QueuedPanels final : public ZelkModelEnvironment::Panels {
public:
    std::deque<std::optional<QString>> folders;
    std::deque<std::optional<QString>> files;
    QStringList messages;
    std::vector<Request> asked;
    std::optional<QString> chooseFolder(const Request& request) override;
    std::optional<QString> chooseFile(const Request& request) override;
    std::optional<QString> chooseSaveLocation(const Request&, const QString&) override { return std::nullopt; }
};

// A workspace that records what it was asked to show and open.
class RecordingWorkspace final : public ZelkModelEnvironment::Workspace {
public:
    QStringList revealed;
    QStringList opened;
    void reveal(const QString& path) override { revealed.append(path); }
    void open(const QString& path) override { opened.append(path); }
};

struct ModelRoadSteps {
    // Songs added to the running order, by library title, in order.
    QStringList titles;
    QString setName;
    std::optional<ALSMerger::ReturnPlan> returnPlan;
    std::optional<QString> transferZip;
    // Runs just before build(), with the running order in place (arrangements, click loops).
    std::function<void(ZelkModel&)> beforeBuild;
    int timeoutMs = 120000;
};

struct ModelRoadResult {
    // The scan ended with its summary in the status line.
    QString scanStatus;
    // Titles not found in the library.
    QStringList missing;
    // `merging` went on with the build and off again in time.
    bool built = false;
    QString status;
    // Every progress report (done, total, message) in order.
    struct Progress {
        qint64 done = 0;
        qint64 total = 0;
        QString message;
    };
    std::vector<Progress> progress;
    // Seconds from build() to `merging` off.
    double buildSeconds = 0;
};

// Lets the model's thread run its events until the condition holds; false at the time-out.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

ModelRoadResult runModelRoad(ZelkModel& model, const ModelRoadSteps& steps);

// Builds the running order in place again, as the build command does, and waits until the build
// has ended; fills only what a build reports (built, status, progress, seconds).
ModelRoadResult runModelBuild(ZelkModel& model, const ModelRoadSteps& steps);

} // namespace testsupport
