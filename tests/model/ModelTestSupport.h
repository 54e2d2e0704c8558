/*
 * Gives each test a model that touches only a temporary folder and answers without dialogs or long
 * waits. SetUp() prepares the folder, the defaults and the process-wide overrides, and TearDown()
 * takes the overrides back. Models made within one test share the same defaults, panels, warmer
 * and clock, so a second model shows what the first one stored. Work that runs in the background
 * is awaited with waitForWork(). The free functions build songs and sections in memory and reduce
 * lists to titles that are easy to compare.
 */
#pragma once
// A fresh model per test: its defaults in a temporary file, its data folder in a temporary
// folder, fake panels and a recording waveform warmer, delays cut short.
#include "card/CardLocation.h"
#include "document/UserLibrary.h"
#include "foundation/Text.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"
#include "support/ModelRoad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>
#include <deque>
#include <gtest/gtest.h>
#include <memory>

namespace modeltest {

using FakePanels = testsupport::QueuedPanels;

class RecordingWarmer final : public ZelkModelEnvironment::WaveformWarmer {
public:
    QStringList warmed;
    // Keeps the paths in the order of the calls and leaves the second argument uncalled, so no
    // waveform work is done.
    void prefetch(const QString& songSetPath, std::function<QStringList()>) override { warmed.append(songSetPath); }
};

class ModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        // Sorting depends on the locale, so a fixed one keeps the expected orders the same on
        // machines with other settings.
        tressom::setCollationLocale(QLocale(QStringLiteral("en_US")));
        defaults = std::make_unique<tressom::UserDefaults>(tmp.path() + QStringLiteral("/defaults/user-defaults.json"));
        // The sound library, its watcher and the song cards stay inside the test's folder.
        GuidePack::setUserLibraryOverride(userLibrary());
        TemplateSongBuilder::setCardsFolderOverride(tmp.path() + QStringLiteral("/Cards"));
    }
    void TearDown() override
    {
        // These overrides outlive the fixture object. Left in place, they would point the next
        // test at a folder that is already gone.
        TemplateSongBuilder::setCardsFolderOverride(std::nullopt);
        GuidePack::setUserLibraryOverride(QString());
        tressom::setCollationLocale(std::nullopt);
    }

    QString userLibrary() const { return tmp.path() + QStringLiteral("/User Library"); }

    ZelkModel::Environment environment()
    {
        ZelkModel::Environment env;
        // The model gets a plain pointer, so the fixture keeps ownership and a model must not
        // outlive it. SetUp() has to run first, since the pointer is empty until then.
        env.defaults = defaults.get();
        env.applicationSupport = supportFolder();
        env.panels = panels;
        env.warmer = warmer;
        env.delays = ZelkModelEnvironment::Delays {}.scaled(0.01);
        // The clock reads the member on each call, so a test can move time for a running model by
        // assigning to it.
        env.now = [this] { return now; };
        return env;
    }
    std::unique_ptr<ZelkModel> makeModel() { return std::make_unique<ZelkModel>(environment()); }

    QString supportFolder() const { return tmp.path() + QStringLiteral("/support"); }
    QString recentsPath() const { return supportFolder() + QStringLiteral("/RecentSets.json"); }

    // The keys the defaults file holds.
    QStringList storedKeys() const
    {
        // Reads the file itself and not the defaults object, so it sees what has reached the disk.
        // A missing file gives an empty list.
        QFile file(defaults->filePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList keys = QJsonDocument::fromJson(file.readAll()).object().keys();
        keys.sort();
        return keys;
    }

    // Makes a file with the given bytes, its folders included.
    static void writeFile(const QString& path, const QByteArray& bytes = {})
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        // ASSERT_TRUE returns from the function without a value, which is why this helper returns
        // void. A caller goes on after the failure.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A songs folder of one folder per name, each holding "<name>.als".
    QString songsFolder(const QString& name, const QStringList& songs)
    {
        // For example, the name "Library" with the song "One" gives Library/One/One.als, an empty
        // file.
        const QString root = tmp.path() + QLatin1Char('/') + name;
        QDir().mkpath(root);
        for (const QString& song : songs)
            writeFile(root + QLatin1Char('/') + song + QLatin1Char('/') + song + QStringLiteral(".als"));
        return root;
    }

    // Keeps the event loop running while it waits, so results posted to the main thread can
    // arrive. It returns false after 20 seconds.
    static bool waitForWork(ZelkModel& model) { return QTest::qWaitFor([&] { return model.workUnderWay() == 0; }, 20000); }

    // Declared first and so destroyed last: the defaults, whose file lies inside, are gone before
    // the folder is removed.
    QTemporaryDir tmp;
    std::unique_ptr<tressom::UserDefaults> defaults;
    std::shared_ptr<FakePanels> panels = std::make_shared<FakePanels>();
    std::shared_ptr<RecordingWarmer> warmer = std::make_shared<RecordingWarmer>();
    QDateTime now { QDate(2024, 1, 1), QTime(0, 0), QTimeZone::utc() };
};

// A library song at a path under the songs folder (nothing on disk).
inline Song song(const QString& path, const QString& title, std::optional<MusicalKey> key = std::nullopt,
    std::optional<double> bpm = std::nullopt, QStringList tags = {}, std::optional<QString> artist = std::nullopt)
{
    Song s(QUrl::fromLocalFile(path), title, title, artist, key, std::nullopt, bpm);
    s.nameTags = tags;
    return s;
}

inline QStringList titles(const std::vector<Song>& songs)
{
    QStringList out;
    for (const Song& s : songs)
        out.append(s.title);
    return out;
}

inline QStringList titles(const std::vector<SetItem>& items)
{
    QStringList out;
    // A click loop appears as "loop" in place of its title, so an expected list shows loops and
    // songs in one order.
    for (const SetItem& item : items)
        out.append(item.isClickLoop() ? QStringLiteral("loop") : item.song.title);
    return out;
}

inline TemplateSongBuilder::ArrangedSection loopSection(const QString& name = QStringLiteral("Pad"))
{
    TemplateSongBuilder::ArrangedSection s;
    s.clickLoopName = name;
    s.clickLoopBars = 4;
    return s;
}

} // namespace modeltest
