#pragma once
// The Live mode views on a model whose Live model talks to a fake bridge on its own port with
// short timings. The defaults, the User Library (where the bridge is installed) and the bridge
// files the application carries all live in the test's temporary folder.
#include "live/FakeBridge.h"

#include "document/MusicalKey.h"
#include "document/Song.h"
#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkLiveLink.h"
#include "model/ZelkModel.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <memory>
#include <mutex>

namespace livetest {

constexpr int waitMs = 4000;

// Time that moves only when the Live model sleeps or waits for an answer.
class SleepingClock final : public ZelkLiveModel::Clock {
public:
    std::chrono::steady_clock::time_point now() override
    {
        std::lock_guard lock(m_mutex);
        return std::chrono::steady_clock::time_point() + std::chrono::hours(1) + m_elapsed;
    }
    void sleep(ZelkLiveModel::Duration duration) override { waited(duration); }
    void waited(ZelkLiveModel::Duration duration) override
    {
        std::lock_guard lock(m_mutex);
        m_elapsed += duration;
    }
    ZelkLiveModel::Duration elapsed()
    {
        std::lock_guard lock(m_mutex);
        return m_elapsed;
    }

private:
    std::mutex m_mutex;
    ZelkLiveModel::Duration m_elapsed { 0 };
};

// Opens nothing: a test never starts another program.
class NoOpening final : public ZelkLiveModel::Workspace {
public:
    QStringList applicationsToOpen(const QString&) override { return {}; }
    void open(const QString&, const QString&) override { }
    void openWithDefault(const QString&) override { }
};

inline Song orderSong(const QString& title, std::optional<QString> artist = std::nullopt, std::optional<MusicalKey> key = std::nullopt,
    std::optional<double> bpm = std::nullopt, std::optional<TimeSignature> meter = std::nullopt)
{
    const QUrl url = QUrl::fromLocalFile(QStringLiteral("/songs/") + title + QStringLiteral("/") + title + QStringLiteral(".als"));
    return Song(url, title, title, artist, key, std::nullopt, bpm, meter);
}

struct LiveWorld {
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::unique_ptr<FakeBridge> bridge;
    std::shared_ptr<ZelkLiveModel> live;
    std::unique_ptr<ZelkModel> model;

    // With `answering` false the Live model looks on a port nothing listens on.
    explicit LiveWorld(bool answering = true, const QJsonObject& fixture = FakeBridge::fixture(QStringLiteral("inspector-scene")),
        std::shared_ptr<ZelkLiveModel::Clock> clock = nullptr)
    {
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults.json"));
        GuidePack::setUserLibraryOverride(tmp.path() + QStringLiteral("/User Library"));
        QDir().mkpath(bundle());
        for (const QString& name : ZelkLiveModel::bridgeFiles())
            write(bundle() + QLatin1Char('/') + name, "# " + name.toUtf8() + "\nVERSION = \"9\"\n");
        bridge = std::make_unique<FakeBridge>(fixture);
        ZelkLiveModel::Config config;
        config.ports = { answering ? bridge->port() : closedPort() };
        config.defaults = defaults.get();
        config.bridgeResourceRoot = bundle();
        config.pingTimeout = 0.2;
        config.sceneTimeout = 0.4;
        config.sourceTimeout = 0.2;
        config.commandTimeout = 0.4;
        config.methodSettle = std::chrono::milliseconds(1);
        config.pollInterval = std::chrono::milliseconds(60);
        config.workspace = std::make_shared<NoOpening>();
        config.applicationFolders = {};
        if (clock)
            config.clock = clock;
        live = ZelkLiveModel::create(config);
        ZelkModel::Environment env;
        env.defaults = defaults.get();
        env.applicationSupport = tmp.path() + QStringLiteral("/support");
        env.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        env.live = std::make_shared<ZelkLiveLink>(live);
        model = std::make_unique<ZelkModel>(env);
    }
    ~LiveWorld()
    {
        model.reset();
        live.reset();
        GuidePack::setUserLibraryOverride(QString());
    }

    QString bundle() const { return tmp.path() + QStringLiteral("/bundle"); }
    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }

    // Puts the songs in the library and the running order, in order.
    void order(const std::vector<Song>& songs)
    {
        model->setSongs(songs);
        for (const Song& s : songs)
            model->addSong(s);
    }
    // Live mode on with the open set read (the running order is left as it is).
    bool goLive()
    {
        model->setLiveMode(true);
        live->readScene();
        return QTest::qWaitFor([&] { return live->scene().has_value() && !live->busy(); }, waitMs);
    }
    bool idle() { return QTest::qWaitFor([&] { return !live->busy(); }, waitMs); }
    // The objects of the requests sent to an address, in order.
    std::vector<QJsonObject> sent(const QString& address) const
    {
        std::vector<QJsonObject> out;
        for (const FakeBridge::Request& r : bridge->requests(address))
            out.push_back(r.object().value_or(QJsonObject()));
        return out;
    }
    bool waitSent(const QString& address, int count = 1) const
    {
        return QTest::qWaitFor([&] { return bridge->count(address) >= count; }, waitMs);
    }
};

} // namespace livetest
