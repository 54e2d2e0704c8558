// The real bridge package, hosted by Python on its stand-in of Live, against Tressom's own client;
// and the installation of the scripts compiled into this program's resources.
#include "live/LiveTestSupport.h"

#include "document/UserLibrary.h"
#include "foundation/UserDefaults.h"
#include "live/LiveScene.h"
#include "live/OSCClient.h"
#include "live/ZelkLiveModel.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace {

// The path is fixed at build time, so these tests find the Python host and the script sources from
// any working directory, as long as the source tree is still there.
const QString sourceDir = QStringLiteral(TRESSOM_SOURCE_DIR);

// A file that can't be opened gives the same empty result as an empty one, so a caller that
// compares two files must also check that they hold something.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// "python3 tests/bridge/fake_live_host.py": ready within 30 s (a loaded machine starts Python slowly), gone within 60 s whatever happens;
// the stand-in is Live 12.1 or Live 11.
class FakeLiveHost {
public:
    // Port 0 leaves the choice of port to the host, which reports it in its ready line. A failed
    // start throws nothing: the port simply stays 0, and each test must check it before making a
    // client.
    explicit FakeLiveHost(int live = 12)
    {
        m_process.setWorkingDirectory(sourceDir);
        // Standard output is read line by line for the ready and pressed messages; keeping the
        // error stream apart leaves a Python traceback for errors().
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(TRESSOM_PYTHON3),
            { QStringLiteral("tests/bridge/fake_live_host.py"), QStringLiteral("--port"), QStringLiteral("0"),
                QStringLiteral("--max-seconds"), QStringLiteral("60"), QStringLiteral("--live"), QString::number(live) });
        // One deadline covers the whole start, so every wait gets just the time that is left.
        QDeadlineTimer deadline(30000);
        while (!deadline.hasExpired() && m_port == 0) {
            // Buffered lines are looked at first, because waiting reports new data only. A wait
            // that fails, through the deadline or because the process ended, leaves the loop with
            // the port still 0.
            if (!m_process.canReadLine() && !m_process.waitForReadyRead(int(deadline.remainingTime())))
                break;
            // A read can end in the middle of a line; canReadLine leaves such a piece in the
            // buffer until the rest arrives. From "ready 50123" the text after the sixth character
            // gives port 50123.
            while (m_process.canReadLine()) {
                const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
                if (line.startsWith(QStringLiteral("ready ")))
                    m_port = uint16_t(line.mid(6).toUInt());
            }
        }
    }

    ~FakeLiveHost()
    {
        // The process is killed, then waited for, so that it is gone before the QProcess member is
        // destroyed.
        m_process.kill();
        m_process.waitForFinished(2000);
    }

    uint16_t port() const { return m_port; }
    OSCClient client(double timeout = 2.0) const { return OSCClient(QStringLiteral("127.0.0.1"), m_port, timeout); }
    // Reading empties the buffer, so a second call returns only what was written since the first.
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // Waits up to two seconds for a line of the host's output.
    bool printed(const QString& wanted)
    {
        QDeadlineTimer deadline(2000);
        // The buffer is searched once before the first wait, since the line may already have
        // arrived. Lines that don't match are thrown away, so two messages must be waited for in
        // the order the host prints them.
        do {
            while (m_process.canReadLine()) {
                if (QString::fromUtf8(m_process.readLine()).trimmed() == wanted)
                    return true;
            }
        } while (!deadline.hasExpired() && m_process.waitForReadyRead(int(deadline.remainingTime())));
        return false;
    }

private:
    QProcess m_process;
    uint16_t m_port = 0;
};

class BridgeEndToEnd : public ::testing::Test {
protected:
    // Every test gets a host of its own, so a mute or an added return in one can't reach the next.
    // If the assertion fails, GoogleTest skips the test body and the message shows what Python
    // wrote.
    void SetUp() override
    {
        ensureCoreApplication();
        host = std::make_unique<FakeLiveHost>();
        ASSERT_NE(host->port(), 0) << host->errors().toStdString();
    }

    // The pointer leads into the scene passed in and is valid only until that scene is replaced or
    // destroyed. The null result stands for no track of that name.
    const LiveTrackInfo* track(const LiveScene& scene, const QString& name)
    {
        for (const LiveTrackInfo& t : scene.tracks) {
            if (t.n == name)
                return &t;
        }
        return nullptr;
    }

    std::unique_ptr<FakeLiveHost> host;
};

// The link's model to the bridge on `port`, with a settings file of its own and times that suit a
// loaded machine; `ready()` once it has read the scene.
struct SceneReader {
    explicit SceneReader(uint16_t port)
    {
        ZelkLiveModel::Config config = quickConfig({ port });
        config.defaults = &defaults;
        config.sceneTimeout = 4.0;
        config.commandTimeout = 4.0;
        model = ZelkLiveModel::create(config);
        model->readScene();
    }
    bool ready()
    {
        // A scene alone is not enough, because the model may still have work under way. qWaitFor
        // runs the event loop meanwhile and gives up after eight seconds.
        return QTest::qWaitFor([&] { return model->scene().has_value() && !model->busy(); }, 8000);
    }

    // The order of these members matters: the settings file lies in the directory, and the model's
    // configuration points to the settings. Destruction runs the other way, so the reader gives up
    // its model before the settings and the directory go.
    QTemporaryDir tmp;
    tressom::UserDefaults defaults { tmp.filePath("defaults.json") };
    std::shared_ptr<ZelkLiveModel> model;
};

TEST_F(BridgeEndToEnd, PingAndTheChunkedSceneOfThreeHundredTracks)
{
    const OSCClient client = host->client();
    const std::optional<QString> ping = client.ping();
    ASSERT_TRUE(ping);
    EXPECT_EQ(*ping, QStringLiteral("Live 12.1.5"));
    EXPECT_EQ(OSCClient::liveMajorVersion(*ping), 12);

    // The scene is far over one datagram, so this goes through the chunks.
    const std::optional<QString> raw = client.requestJSON(QStringLiteral("/zelk/scene"));
    ASSERT_TRUE(raw);
    EXPECT_GT(raw->size(), 8000);
    const std::optional<LiveScene> scene = client.scene();
    ASSERT_TRUE(scene);
    EXPECT_GT(scene->tracks.size(), 300u);
    // This is the bridge's own version, as text and as a number, and has nothing to do with the
    // Live 12 that answered the ping.
    EXPECT_EQ(scene->version, QStringLiteral("11"));
    EXPECT_EQ(scene->bridgeVersionNumber(), 11);
    EXPECT_EQ(scene->locnames, true);
    // The accent and the check mark take several bytes in UTF-8, so finding this name shows that
    // they came through the transfer whole.
    EXPECT_NE(track(*scene, QStringLiteral("Canción ✓")), nullptr);
    ASSERT_TRUE(scene->songs);
    ASSERT_EQ(scene->songs->size(), 2u);
    const LiveSongInfo& alpha = scene->songs->at(0);
    EXPECT_EQ(alpha.n, QStringLiteral("Alpha"));
    EXPECT_EQ(alpha.locatorKey(), QStringLiteral("Cmaj"));
    EXPECT_TRUE(alpha.aup);
    EXPECT_TRUE(alpha.hasGroup());
    EXPECT_EQ(scene->songs->at(1).identity(), QStringLiteral("Bravo@36.0"));
}

TEST_F(BridgeEndToEnd, BravoSectionsWithoutTheirMarks)
{
    const std::optional<std::vector<LiveSectionInfo>> sections = host->client().sections(36, 80);
    ASSERT_TRUE(sections);
    ASSERT_EQ(sections->size(), 2u);
    EXPECT_EQ(sections->at(0).n, QStringLiteral("VERSE"));
    EXPECT_EQ(sections->at(1).n, QStringLiteral("BRIDGE +LOOP"));
    // A bare +LOOP counts as one loop; a larger count is written out, as in +LOOP:2.
    EXPECT_EQ(sections->at(1).loopCount(), 1);
    EXPECT_EQ(sections->at(1).sig, QStringLiteral("3/4"));
    EXPECT_EQ(sections->at(1).bpm, 120.0);
    for (const LiveSectionInfo& s : *sections)
        EXPECT_FALSE(s.n.startsWith(QLatin1Char('>')));
}

// A track, a return and a song read alone are what the scene says of them; the lanes of both
// songs come in one read, each as its own read gives it; and a refused edit through the model is
// told and shown as Live has it.
TEST_F(BridgeEndToEnd, ObjectsReadAloneLanesTogetherAndARefusalTold)
{
    const OSCClient client = host->client();
    const std::optional<LiveScene> scene = client.scene();
    ASSERT_TRUE(scene && scene->songs);
    for (const LiveTrackInfo& expected : scene->tracks) {
        // The first tracks are enough, as each costs a request. Leaving the loop here relies on
        // the scene listing its tracks by rising index.
        if (expected.i > 12)
            break;
        SCOPED_TRACE(expected.n.toStdString());
        LiveTrackInfo without = expected;
        // A track read alone comes without these three fields, so they are cleared from the
        // scene's copy before the two are compared.
        without.p.reset();
        without.loc.reset();
        without.aup.reset();
        EXPECT_EQ(client.readTrack(expected.i).value, without);
    }
    EXPECT_EQ(client.readReturn(1).value, scene->returns.at(1));
    for (const LiveSongInfo& song : *scene->songs)
        EXPECT_EQ(client.readSong(song.t, song.e, song.gi).value, song);
    const OSCClient::Reading<LiveTrackInfo> none = client.readTrack(999);
    // A refusal leaves the value empty and carries the bridge's own words in the reply.
    EXPECT_FALSE(none.value);
    EXPECT_EQ(none.reply, QStringLiteral("no track 999"));

    // Bravo's range is asked for before Alpha's, so the checks below also prove that the answers
    // follow the order of the request and not of the set.
    const auto lanes = client.readLanes({ { 36, 80 }, { 0, 32 } });
    ASSERT_TRUE(lanes.value);
    EXPECT_EQ(lanes.value->at(0), client.sections(36, 80));
    EXPECT_EQ(lanes.value->at(1), client.sections(0, 32));
    EXPECT_EQ(lanes.value->at(0).size(), 2u);

    SceneReader reader(host->port());
    ASSERT_TRUE(reader.ready());
    const std::shared_ptr<ZelkLiveModel>& model = reader.model;
    // Copies, not references: the model's scene changes below, and Alpha must be compared with
    // what it was before the refusal.
    const LiveSongInfo alpha = model->scene()->songs->at(0);
    // No AUPitch on Bravo: Live refuses, and the switch shows clip pitch again.
    const LiveSongInfo bravo = model->scene()->songs->at(1);
    ASSERT_FALSE(bravo.aup);
    model->setTransposeMethod(bravo, true);
    // The model shows the new method at once, before Live has answered. The wait that follows is
    // for the refusal to take it back.
    EXPECT_TRUE(model->scene()->songs->at(1).aup);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model->scene()->songs->at(1).aup && !model->busy(); }, 8000));
    EXPECT_TRUE(model->status().startsWith(QStringLiteral("Live refused to transpose \u201CBravo\u201D with AUPitch: ")))
        << model->status().toStdString();
    EXPECT_EQ(model->scene()->songs->at(0), alpha);
}

TEST_F(BridgeEndToEnd, MuteSendReturnAndUndo)
{
    const OSCClient client = host->client();
    // Only the mute is given; the empty arguments stand for settings this call doesn't touch. The
    // scene is then read again, so the check is on what the host holds and not on the reply alone.
    EXPECT_EQ(client.setTrack(1, std::nullopt, true, std::nullopt, std::nullopt), QStringLiteral("ok"));
    std::optional<LiveScene> scene = client.scene();
    ASSERT_TRUE(scene);
    ASSERT_NE(track(*scene, QStringLiteral("Keys")), nullptr);
    EXPECT_TRUE(track(*scene, QStringLiteral("Keys"))->m);

    EXPECT_EQ(client.setSend(1, 1, 1.0), QStringLiteral("ok"));
    scene = client.scene();
    ASSERT_TRUE(scene);
    const auto pairs = track(*scene, QStringLiteral("Keys"))->sendPairs();
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), std::pair<int64_t, double>(1, 1.0)), pairs.end());
    EXPECT_EQ(client.setSend(1, 1, 0.0), QStringLiteral("ok"));

    const std::optional<QString> added = client.addReturn(QStringLiteral("Return"));
    ASSERT_TRUE(added);
    // Only the beginning is compared, since the reply may say more than ok. The scene had two
    // returns, so the new one is third and the undo must bring the count back to two.
    EXPECT_TRUE(added->startsWith(QStringLiteral("ok")));
    scene = client.scene();
    ASSERT_TRUE(scene);
    ASSERT_EQ(scene->returns.size(), 3u);
    EXPECT_EQ(scene->returns.back().n, QStringLiteral("Return"));
    EXPECT_EQ(client.undo(), QStringLiteral("ok undo"));
    scene = client.scene();
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->returns.size(), 2u);
}

TEST_F(BridgeEndToEnd, SavePromptAnsweredWithDontSave)
{
    const OSCClient client = host->client();
    const std::optional<OSCClient::Dialog> dialog = client.dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(dialog->isSavePrompt());
    EXPECT_EQ(dialog->buttons, 3);
    const std::optional<OSCClient::Press> press = client.pressDialogButton(0);
    ASSERT_TRUE(press);
    EXPECT_TRUE(press->pressed);
    // The reply tells what the bridge believes it pressed; the host's printed line proves which
    // button it was.
    EXPECT_TRUE(host->printed(QStringLiteral("pressed Don't Save")));
    // Live closes the prompt on its next tick.
    const std::optional<OSCClient::Dialog> after = client.dialog();
    ASSERT_TRUE(after);
    // The bridge still answers when no dialog is open, so a closed prompt shows as a zero here and
    // not as a missing reply.
    EXPECT_EQ(after->open, 0);
}

TEST(BridgeEndToEndLive11, RefusalsReachTheStatusAndTheSavePromptIsAnswered)
{
    // This test doesn't use the fixture, whose host is always Live 12, so it has to set up the
    // application itself.
    ensureCoreApplication();
    FakeLiveHost live11(11);
    ASSERT_NE(live11.port(), 0) << live11.errors().toStdString();
    const OSCClient client = live11.client();
    // Asked directly, the bridge refuses in its own words. The same refusal through the model,
    // further down, becomes a status that tells the user what to do instead.
    EXPECT_EQ(client.setSection(16, QStringLiteral("CHORUS +LOOP:2")),
        QStringLiteral("Live 11.3.13 can't rename locators: nothing changed"));

    SceneReader reader(live11.port());
    ASSERT_TRUE(reader.ready());
    const std::shared_ptr<ZelkLiveModel>& model = reader.model;
    EXPECT_EQ(model->scene()->locnames, false);
    ASSERT_TRUE(model->scene()->songs);
    const LiveSongInfo alpha = model->scene()->songs->at(0);
    bool read = false;
    model->readSections(alpha, [&](const ZelkLiveModel::Lane&) { read = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return read; }, 8000));
    // The outer optional tells whether the callback has run, the inner one whether it brought a
    // lane. With a single optional, a callback without a lane would look like one still to come.
    std::optional<std::optional<ZelkLiveModel::Lane>> lane;
    model->renameSections(alpha, { { 1, QStringLiteral("CHORUS +LOOP:2") } },
        [&](const std::optional<ZelkLiveModel::Lane>& got) { lane = got; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return lane.has_value(); }, 8000));
    EXPECT_EQ(model->status(), QStringLiteral("This Live can't rename locators, so section flags need Build & Reapply."));
    ASSERT_TRUE(*lane);
    // The lane handed back holds the name Live kept, not the one that was asked for.
    EXPECT_EQ((**lane).at(1).n, QStringLiteral("CHORUS"));

    // The stand-in's table entry lets the bridge answer through Live's dialog members.
    model->answerSavePrompt(QStringLiteral("/Sets/Gig.als"));
    EXPECT_TRUE(live11.printed(QStringLiteral("pressed Don't Save")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return model->status().startsWith(QStringLiteral("Connected to Live 11.3.13")); }, 15000))
        << model->status().toStdString();
}

TEST(BridgeInstall, CompiledInScriptsInstallByteForByte)
{
    ensureCoreApplication();
    QTemporaryDir library;
    ASSERT_TRUE(library.isValid());
    GuidePack::setUserLibraryOverride(library.path());
    {
        // The inner block ends the life of the model and its settings before the override is
        // cleared and the directory is removed.
        tressom::UserDefaults defaults(library.filePath(QStringLiteral("defaults.json")));
        // No ports are given, because installing only copies files and needs no bridge to answer.
        ZelkLiveModel::Config config = quickConfig({});
        config.defaults = &defaults;
        // The default resource root: the scripts compiled into this program.
        ASSERT_EQ(config.bridgeResourceRoot, QStringLiteral(":/"));
        const std::shared_ptr<ZelkLiveModel> model = ZelkLiveModel::create(config);
        model->installBridge();
        EXPECT_TRUE(model->installStatus().startsWith(QStringLiteral("Installed to "))) << model->installStatus().toStdString();
        for (const QString& name : ZelkLiveModel::bridgeFiles()) {
            const QByteArray installed = readAll(library.path() + QStringLiteral("/Remote Scripts/TressomBridge/") + name);
            // Checked first because readAll gives nothing for a missing file: two missing files
            // would otherwise compare as equal.
            EXPECT_FALSE(installed.isEmpty()) << name.toStdString();
            EXPECT_EQ(installed, readAll(sourceDir + QStringLiteral("/app/resources/TressomBridge/") + name)) << name.toStdString();
        }
        EXPECT_EQ(model->installedOpsVersion(), QStringLiteral("11"));
    }
    // The override is set through a static call and outlives this test, so it is cleared for the
    // tests that follow in the same process.
    GuidePack::setUserLibraryOverride(QString());
}

} // namespace
