/*
 * Builds a TressomApp whose outside services are fakes that a test can steer and read back.
 * Constructing a Shell prepares the temporary folder, the defaults and the library override. The
 * test then queues panel answers, and start() gathers everything through services(), lets the test
 * adjust the environment and launches the app. The Shell keeps shared pointers to the fakes it
 * hands over, so what the app asked for can be read from it afterwards.
 */
#pragma once
// A shell on fakes: a fresh model (defaults and data in a temporary folder, panels answering
// from a queue), an update backend that counts the checks it is asked for, alerts that record
// their lines, and start-up services that record their order.
#include "common/AppUpdater.h"
#include "TressomApp.h"
#include "foundation/UserDefaults.h"
#include "document/UserLibrary.h"
#include "model/ZelkModel.h"

#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace shelltest {

class FakePanels final : public ZelkModelEnvironment::Panels {
public:
    // Answers are used up front to back, one per call; a queued nullopt gives the caller the same
    // result as an empty queue.
    std::deque<std::optional<QString>> folders;
    std::vector<Request> folderRequests;
    std::optional<QString> chooseFolder(const Request& request) override
    {
        // Recorded before the queue is looked at, so a request that gets no answer still counts.
        folderRequests.push_back(request);
        if (folders.empty())
            return std::nullopt;
        auto answer = folders.front();
        folders.pop_front();
        return answer;
    }
    std::deque<std::optional<QString>> files;
    std::vector<Request> fileRequests;
    std::optional<QString> chooseFile(const Request& request) override
    {
        fileRequests.push_back(request);
        if (files.empty())
            return std::nullopt;
        auto answer = files.front();
        files.pop_front();
        return answer;
    }
    std::optional<QString> chooseSaveLocation(const Request&, const QString&) override { return std::nullopt; }
};

// Kept apart from the backend because makeUpdateBackend gives the backend away as a unique_ptr;
// the test reads the totals through the Shell's own pointer.
struct CheckCounts {
    int now = 0;
    int background = 0;
};

class CountingBackend final : public UpdateBackend {
public:
    explicit CountingBackend(std::shared_ptr<CheckCounts> counts)
        : m_counts(std::move(counts))
    {
    }
    void start(Callbacks callbacks) override { this->callbacks = std::move(callbacks); }
    void checkNow() override { ++m_counts->now; }
    void checkInBackground() override { ++m_counts->background; }
    Callbacks callbacks;

private:
    std::shared_ptr<CheckCounts> m_counts;
};

class RecordingAlerts final : public Alerts {
public:
    QStringList lines;
    void inform(const QString& line) override { lines << QStringLiteral("inform: ") + line; }
    void warn(const QString& line) override { lines << QStringLiteral("warn: ") + line; }
};

// Members are destroyed in reverse order, so tmp, declared first, outlasts everything that keeps
// files in it.
struct Shell {
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<CheckCounts> checks = std::make_shared<CheckCounts>();
    std::shared_ptr<RecordingAlerts> alerts = std::make_shared<RecordingAlerts>();
    QStringList startupOrder;
    int quits = 0;
    std::unique_ptr<TressomApp> app;

    Shell()
    {
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults/user-defaults.json"));
        // The model's sound library and its watcher stay inside the test's folder.
        GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
    }
    ~Shell()
    {
        // The app goes first: its environment holds a raw pointer to defaults, and its service
        // lambdas write to this Shell.
        app.reset();
        GuidePack::setUserLibraryOverride(QString());
    }

    // The lambdas capture this, so the Services, and an app made from them, must not outlive the
    // Shell. Those that append to startupOrder let a test compare the whole start-up sequence,
    // forced installs included: force = true adds "guide install, forced".
    TressomApp::Services services()
    {
        TressomApp::Services s;
        // The same path as the override set in the constructor; change both together.
        const QString library = tmp.path() + QStringLiteral("/User Library");
        s.userLibrary = [this, library] {
            startupOrder << QStringLiteral("User Library");
            return library;
        };
        s.migrateLegacyLayout = [this](const QString&) { startupOrder << QStringLiteral("migrate"); };
        s.installGuidePacks = [this](const QString&, bool force) {
            startupOrder << (force ? QStringLiteral("guide install, forced") : QStringLiteral("guide install"));
        };
        s.installClickPacks = [this](const QString&, bool force) {
            startupOrder << (force ? QStringLiteral("click install, forced") : QStringLiteral("click install"));
        };
        s.makeUpdateBackend = [this] {
            startupOrder << QStringLiteral("updater made");
            return std::make_unique<CountingBackend>(checks);
        };
        s.alerts = alerts;
        s.environment.defaults = defaults.get();
        s.environment.applicationSupport = tmp.path() + QStringLiteral("/support");
        s.environment.panels = panels;
        // Scaled down to keep tests short; adjust runs later and can still replace them.
        s.environment.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        s.quietCheckDelay = std::chrono::milliseconds(50);
        s.quit = [this] { ++quits; };
        s.modelMade = [this] { startupOrder << QStringLiteral("model"); };
        return s;
    }

    // The test may change the model's environment before the model is made.
    TressomApp& start(const std::function<void(ZelkModelEnvironment::Environment&)>& adjust = {})
    {
        TressomApp::Services s = services();
        // Calling an empty std::function would throw, and the default argument is one.
        if (adjust)
            adjust(s.environment);
        app = std::make_unique<TressomApp>(std::move(s));
        app->start();
        return *app;
    }

    QString makeFolder(const QString& name) const
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        // mkpath makes missing parents too, so "a/b" works as a name.
        QDir().mkpath(path);
        return path;
    }
};

} // namespace shelltest
