#pragma once
// What the Live link tests share: the Qt application the model needs, a virtual clock, a
// workspace that records what it was asked to open, and a model configured with short waits.
#include "live/ZelkLiveModel.h"

#include <QString>
#include <QStringList>
#include <mutex>
#include <vector>

// Makes the process's QCoreApplication once.
void ensureCoreApplication();

// Time moves only when something sleeps.
class FakeClock final : public ZelkLiveModel::Clock {
public:
    std::chrono::steady_clock::time_point now() override;
    void sleep(ZelkLiveModel::Duration duration) override;
    // Time passed waiting for an answer: not one of the sleeps.
    void waited(ZelkLiveModel::Duration duration) override;
    std::vector<ZelkLiveModel::Duration> sleeps() const;
    ZelkLiveModel::Duration elapsed() const;

private:
    mutable std::mutex m_mutex;
    ZelkLiveModel::Duration m_elapsed { 0 };
    std::vector<ZelkLiveModel::Duration> m_sleeps;
};

class RecordingWorkspace final : public ZelkLiveModel::Workspace {
public:
    QStringList openers;
    // "file|application" or "file|default".
    QStringList opened;

    QStringList applicationsToOpen(const QString&) override { return openers; }
    void open(const QString& file, const QString& application) override { opened << file + QLatin1Char('|') + application; }
    void openWithDefault(const QString& file) override { opened << file + QStringLiteral("|default"); }
};

// Millisecond waits and the given bridge ports.
ZelkLiveModel::Config quickConfig(std::vector<uint16_t> ports);

// Counts the model's change notices while it exists (a model may outlive a test's scope).
struct ChangeCounter {
    explicit ChangeCounter(ZelkLiveModel& model);
    int count = 0;
    QObject context;
};
