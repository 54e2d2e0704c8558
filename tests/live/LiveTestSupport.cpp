/*
 * Gives the Live tests a model that runs without real pauses or real side effects. quickConfig
 * puts together short timeouts, a clock that jumps ahead instead of sleeping, and a workspace that
 * only records. The clock's elapsed time and its list of sleeps share one mutex, so both change
 * together.
 */
#include "live/LiveTestSupport.h"

#include <QCoreApplication>

void ensureCoreApplication()
{
    if (QCoreApplication::instance())
        return;
    // Static because QCoreApplication keeps a reference to argc and needs argv for its whole life.
    static int argc = 1;
    static char name[] = "test_live";
    static char* argv[] = { name, nullptr };
    new QCoreApplication(argc, argv);
}

std::chrono::steady_clock::time_point FakeClock::now()
{
    std::lock_guard lock(m_mutex);
    return std::chrono::steady_clock::time_point() + std::chrono::hours(1) + m_elapsed;
}

void FakeClock::sleep(ZelkLiveModel::Duration duration)
{
    std::lock_guard lock(m_mutex);
    m_elapsed += duration;
    m_sleeps.push_back(duration);
}

void FakeClock::waited(ZelkLiveModel::Duration duration)
{
    std::lock_guard lock(m_mutex);
    m_elapsed += duration;
}

std::vector<ZelkLiveModel::Duration> FakeClock::sleeps() const
{
    std::lock_guard lock(m_mutex);
    return m_sleeps;
}

ZelkLiveModel::Duration FakeClock::elapsed() const
{
    std::lock_guard lock(m_mutex);
    return m_elapsed;
}

ZelkLiveModel::Config quickConfig(std::vector<uint16_t> ports)
{
    ZelkLiveModel::Config config;
    config.ports = std::move(ports);
    config.pingTimeout = 0.8;
    config.sceneTimeout = 0.8;
    config.sourceTimeout = 0.8;
    config.dialogTimeout = 0.8;
    config.commandTimeout = 0.8;
    config.pollInterval = std::chrono::milliseconds(20);
    config.clock = std::make_shared<FakeClock>();
    config.workspace = std::make_shared<RecordingWorkspace>();
    return config;
}

ChangeCounter::ChangeCounter(ZelkLiveModel& model)
{
    // The context object ends the connection when the counter is destroyed, so a surviving model
    // cannot call into it.
    QObject::connect(&model, &ZelkLiveModel::changed, &context, [this] { ++count; });
}
