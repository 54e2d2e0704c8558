#pragma once
// The build action's test doubles: a Live link that records its calls, and a set builder that
// captures what it was asked for and writes a small valid set, which a test can hold at a song
// or make fail.
#include "model/ModelTestSupport.h"
#include "support/LiveSetBuilder.h"
#include "support/ModelRoad.h"

#include "document/UserLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <atomic>
#include <mutex>

namespace modeltest {

class RecordingLive final : public ZelkModelEnvironment::LiveLink {
public:
    bool isConnected = false;
    std::optional<Scene> heldScene;
    QStringList calls;
    bool connected() const override { return isConnected; }
    std::optional<Scene> scene() const override { return heldScene; }
    void openInLive(const QString& setPath, LiveVersion version) override
    {
        calls.append(QStringLiteral("open %1 %2").arg(setPath, version == LiveVersion::live12 ? QStringLiteral("12") : QStringLiteral("11")));
    }
    void answerSavePrompt(const QString& setPath) override { calls.append(QStringLiteral("answer ") + setPath); }
    void readScene() override { calls.append(QStringLiteral("readScene")); }
};

// Stands in for the set build: records the call, creates the work folder, reports each item and
// the merge, and writes a small set (an audio click, and a MIDI CLICK track when asked for).
struct CapturingBuilder {
    std::mutex lock;
    int calls = 0;
    std::optional<MergeOptions> options;
    std::vector<SetItem> items;
    QString output;
    QString workFolder;
    LiveVersion version = LiveVersion::live12;
    std::optional<ALSMerger::ReturnPlan> plan;

    bool midiClick = true;
    // An audio "Click" track that plays (a clip on it), as most songs carry.
    bool audioClick = true;
    // The report's warning records; each gives its line too.
    std::vector<SetlistBuilder::Report::Warning> warnings;
    // Written instead of a set.
    std::optional<QByteArray> garbage;
    std::function<void()> fail;
    // With `hold` set, waits after reporting the first item until `release` is set.
    std::atomic<bool> hold { false };
    std::atomic<bool> holding { false };
    std::atomic<bool> release { false };

    ZelkModelEnvironment::SetBuilder builder()
    {
        return [this](const std::vector<SetItem>& its, const QString& out, const MergeOptions& o, const QString& work,
                   LiveVersion v, const std::optional<ALSMerger::ReturnPlan>& p, const SetlistBuilder::Progress& progress) {
            {
                std::lock_guard<std::mutex> guard(lock);
                ++calls;
                options = o;
                items = its;
                output = out;
                workFolder = work;
                version = v;
                plan = p;
            }
            QDir().mkpath(work);
            const auto count = int64_t(its.size());
            for (int64_t i = 0; i < count; ++i) {
                if (!progress(i, count, its[size_t(i)].song.title))
                    throw SetlistBuilder::Cancelled();
                if (i == 0 && hold) {
                    holding = true;
                    while (!release)
                        QThread::msleep(1);
                }
            }
            if (!progress(count, count, QString()))
                throw SetlistBuilder::Cancelled();
            if (fail)
                fail();
            if (garbage) {
                QFile file(out);
                if (file.open(QIODevice::WriteOnly))
                    file.write(*garbage);
            } else {
                testsupport::LiveSetBuilder set;
                set.locator(0, QStringLiteral("Build %1").arg(calls).toStdString());
                set.audio("Bass");
                if (midiClick)
                    set.midi("CLICK");
                if (audioClick)
                    set.audio("Click").withClip(testsupport::ClipSpec::at(0, 16));
                set.write(out);
            }
            SetlistBuilder::Report report;
            for (const SetlistBuilder::Report::Warning& w : warnings) {
                report.arrangementWarnings.append(w.subject + QStringLiteral(": ") + w.reason);
                report.warnings.push_back(w);
            }
            return report;
        };
    }
};

class BuildTest : public ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        userLibrary = tmp.path() + QStringLiteral("/User Library");
        QDir().mkpath(userLibrary);
        GuidePack::setUserLibraryOverride(userLibrary);
        output = tmp.path() + QStringLiteral("/Sets");
        QDir().mkpath(output);
        // The build's work folders go into this test's own temporary folder, where they can be counted.
        savedTemporary = qgetenv("TMPDIR");
        QDir().mkpath(tmp.path() + QStringLiteral("/temporary"));
        qputenv("TMPDIR", QFile::encodeName(tmp.path() + QStringLiteral("/temporary")));
    }
    void TearDown() override
    {
        if (capture)
            capture->release = true;
        // A task still on its way finishes before the folders go.
        testsupport::waitUntil([] { return ZelkModel::buildTasksRunning() == 0; }, 20000);
        GuidePack::setUserLibraryOverride(QString());
        if (savedTemporary.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", savedTemporary);
        ModelTest::TearDown();
    }

    ZelkModel::Environment buildEnvironment()
    {
        ZelkModel::Environment env = environment();
        env.live = live;
        env.workspace = workspace;
        env.buildSet = capture->builder();
        return env;
    }
    // A model with an output folder and a running order of the given song titles.
    std::unique_ptr<ZelkModel> buildModel(const QStringList& titles = { QStringLiteral("A"), QStringLiteral("B") })
    {
        auto model = std::make_unique<ZelkModel>(buildEnvironment());
        model->setOutputFolder(output);
        std::vector<SetItem> items;
        for (const QString& title : titles)
            items.push_back(songItem(title));
        model->setItems(items);
        return model;
    }
    // A song whose folder holds a small set, saved by Live 11 so that either Live takes it.
    SetItem songItem(const QString& title) const
    {
        const QString set = tmp.path() + QStringLiteral("/Songs/%1/%1.als").arg(title);
        if (!QFileInfo::exists(set)) {
            QDir().mkpath(QFileInfo(set).absolutePath());
            testsupport::LiveSetBuilder(testsupport::Spelling::live11).write(set);
        }
        return SetItem(song(set, title), 0, SongTransition::gap(1), QString(), {}, false, std::nullopt);
    }
    // Builds and waits for the end; false when the build did not start or did not end.
    static bool buildAndWait(ZelkModel& model, const std::optional<ALSMerger::ReturnPlan>& plan = std::nullopt,
        const std::optional<QString>& zip = std::nullopt)
    {
        model.build(plan, zip);
        if (!model.merging())
            return false;
        return testsupport::waitUntil([&] { return !model.merging(); }, 20000);
    }
    QString projectSet(const QString& base) const { return output + QStringLiteral("/%1 Project/%1.als").arg(base); }

    // The build's work folders.
    static QStringList workFolders()
    {
        return QDir(QDir::tempPath()).entryList({ QStringLiteral("Tressom-Build-*") }, QDir::Dirs);
    }

    QString userLibrary;
    QString output;
    QByteArray savedTemporary;
    std::shared_ptr<RecordingLive> live = std::make_shared<RecordingLive>();
    std::shared_ptr<testsupport::RecordingWorkspace> workspace = std::make_shared<testsupport::RecordingWorkspace>();
    std::shared_ptr<CapturingBuilder> capture = std::make_shared<CapturingBuilder>();
};

} // namespace modeltest
