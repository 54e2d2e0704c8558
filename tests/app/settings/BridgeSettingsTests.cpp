// The Live bridge pane against a temporary User Library, the bridge files in a temporary
// resource folder and the fake bridge.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "live/BridgeCopy.h"
#include "live/FakeBridge.h"
#include "settings/BridgeSettings.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using settingstest::SettingsWorld;

namespace {

const QByteArray initText = "from .TressomBridge import create_instance\n";
const QByteArray bridgeText = "class TressomBridge:\n    pass\n";
// An empty version gives a file with no VERSION line at all, which the pane reports as bridge "?".
QByteArray opsText(const QByteArray& version) { return version.isEmpty() ? "def ops():\n    pass\n" : "VERSION = \"" + version + "\"\n"; }

// The bridge's files; without its modules, as bridges were before their handlers moved out of
// zelk_ops.py.
void writeBridge(const QString& folder, const QByteArray& version, const QByteArray& bridge = bridgeText, bool modules = true)
{
    // The contents depend only on the arguments, so two folders written with the same ones are
    // equal byte for byte. The "identical" case depends on this.
    settingstest::writeFile(folder + QStringLiteral("/__init__.py"), initText);
    settingstest::writeFile(folder + QStringLiteral("/TressomBridge.py"), bridge);
    settingstest::writeFile(folder + QStringLiteral("/zelk_ops.py"), opsText(version));
    if (!modules)
        return;
    // Fills in whichever of the model's bridge files are not there yet, so the three written above
    // keep their contents and a file added to that list later needs no change here.
    for (const QString& name : ZelkLiveModel::bridgeFiles())
        if (!QFileInfo::exists(folder + QLatin1Char('/') + name))
            settingstest::writeFile(folder + QLatin1Char('/') + name, "# " + name.toUtf8() + "\n");
}

// The place below the User Library where the model installs the bridge; the pane's folder label
// and the file manager call are compared with it.
QString installed(const SettingsWorld& world) { return world.library + QStringLiteral("/Remote Scripts/TressomBridge"); }

} // namespace

class BridgeSettingsTests : public QObject {
    Q_OBJECT
private slots:
    // Each row sets up an installed copy beside a carried bridge 9 and checks the whole pane:
    // headline, its colour, both buttons, the path and the two labels that must stay hidden.
    void statesOfTheInstalledCopy()
    {
        struct Case {
            const char* name;
            // No value means nothing is installed, while an empty one means a copy is installed
            // whose zelk_ops.py names no version.
            std::optional<QByteArray> installedVersion;
            QByteArray installedBridge;
            QString headline;
            bool orange;
            // No value means the button is hidden, which holds only when the installed copy
            // matches.
            std::optional<QString> button;
            bool modules = true;
        };
        // The version is compared before the contents: a copy at 8 is reported as older even when
        // its modules are missing too. Only at equal versions do changed or missing files lead to
        // "it isn't the copy".
        const Case cases[] {
            { "none", std::nullopt, bridgeText, "Not installed", false, QString("Install the bridge") },
            { "identical", QByteArray("9"), bridgeText, "Bridge 9, up to date", false, std::nullopt },
            { "edited", QByteArray("9"), "class TressomBridge:\n    edited = True\n", "Bridge 9 installed, but it isn't the copy this Tressom carries",
                true, QString("Update the bridge") },
            { "older", QByteArray("8"), bridgeText, "Bridge 8 installed, this Tressom carries bridge 9", true, QString("Update the bridge") },
            { "older without modules", QByteArray("8"), bridgeText, "Bridge 8 installed, this Tressom carries bridge 9", true,
                QString("Update the bridge"), false },
            { "same version without modules", QByteArray("9"), bridgeText, "Bridge 9 installed, but it isn't the copy this Tressom carries",
                true, QString("Update the bridge"), false },
            { "no version", QByteArray(), bridgeText, "Bridge ? installed, this Tressom carries bridge 9", true, QString("Update the bridge") },
        };
        for (const Case& c : cases) {
            SettingsWorld world;
            // The carried copy is the same in every case, so the differences come from the
            // installed side alone.
            writeBridge(world.tmp.filePath(QStringLiteral("bridge")), "9");
            if (c.installedVersion)
                writeBridge(installed(world), *c.installedVersion, c.installedBridge, c.modules);
            // Both folders are written before the model and the pane are built, so the very first
            // state shown is the one under test.
            auto live = ZelkLiveModel::create(world.liveConfig());
            BridgeSettings pane(live, QColor(0xff, 0x9f, 0x0a), world.workspace);
            pane.show();
            // isVisible() is false for every child of a window that isn't shown, so the checks
            // below need the pane on screen.
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            QCOMPARE(pane.headlineLabel()->text(), c.headline);
            // Comparing the two truth values also catches an orange headline where none belongs,
            // not just a missing one.
            QVERIFY2(ViewTests::sameColor(pane.headlineLabel()->palette().color(QPalette::WindowText), QColor(0xff, 0x95, 0x00)) == c.orange, c.name);
            QCOMPARE(pane.installButton()->isVisible(), c.button.has_value());
            if (c.button)
                QCOMPARE(pane.installButton()->text(), *c.button);
            // The button depends on whether a copy is there and not on its state, so it shows even
            // for one without a version.
            QCOMPARE(pane.finderButton()->isVisible(), c.installedVersion.has_value());
            QCOMPARE(pane.folderLabel()->text(), installed(world));
            QVERIFY(!pane.messageLabel()->isVisible());
            QVERIFY(!pane.runningLabel()->isVisible());
            ViewTests::saveScreenshot(&pane, QStringLiteral("settings-bridge-") + QString::fromUtf8(c.name).replace(' ', '-'));
        }
    }

    // The comparison has to work from both sides: going through one folder's files alone would
    // miss a file that only the other has.
    void copyCheckCountsAMissingFileOnEitherSideAsDifferent()
    {
        SettingsWorld world;
        const QString own = world.tmp.filePath(QStringLiteral("bridge"));
        writeBridge(own, "9");
        writeBridge(installed(world), "9");
        auto live = ZelkLiveModel::create(world.liveConfig());
        // The starting point must be equal, or the two checks after it would prove nothing.
        QVERIFY(BridgeCopy::identical(*live));
        QFile::remove(installed(world) + QStringLiteral("/__init__.py"));
        QVERIFY(!BridgeCopy::identical(*live));
        // Restores the installed side first, so that the file missing from the carried copy is the
        // only difference left.
        writeBridge(installed(world), "9");
        QFile::remove(own + QStringLiteral("/__init__.py"));
        QVERIFY(!BridgeCopy::identical(*live));
    }

    // Covers an install that works and one that can't, each in a world of its own so that neither
    // sees the other's files.
    void installShowsItsStatusAndTheNewStateAtOnce()
    {
        SettingsWorld world;
        writeBridge(world.tmp.filePath(QStringLiteral("bridge")), "9");
        auto live = ZelkLiveModel::create(world.liveConfig());
        BridgeSettings pane(live, Qt::blue, world.workspace);
        pane.show();
        QTest::mouseClick(pane.installButton(), Qt::LeftButton);
        // There is no waiting between the click and this check: the install and the refresh of the
        // pane both have to be finished when the click returns.
        QCOMPARE(pane.headlineLabel()->text(), QStringLiteral("Bridge 9, up to date"));
        QVERIFY(pane.messageLabel()->isVisible());
        // The message repeats the model's status word for word, so the two can't drift apart.
        QCOMPARE(pane.messageLabel()->text(), live->installStatus());
        QVERIFY(pane.messageLabel()->text().startsWith(QStringLiteral("Installed to ")));
        QVERIFY(!pane.installButton()->isVisible());
        QCOMPARE(pane.finderButton()->text(), QStringLiteral("Show in Folder"));
        QTest::mouseClick(pane.finderButton(), Qt::LeftButton);
        QCOMPARE(world.workspace->revealed.last(), installed(world));

        // A file where "Remote Scripts" goes.
        SettingsWorld blocked;
        writeBridge(blocked.tmp.filePath(QStringLiteral("bridge")), "9");
        // No folder can be created below a plain file, so the install fails without any change to
        // permissions.
        settingstest::writeFile(blocked.library + QStringLiteral("/Remote Scripts"), "x");
        auto failing = ZelkLiveModel::create(blocked.liveConfig());
        BridgeSettings refused(failing, Qt::blue, blocked.workspace);
        refused.show();
        refused.install();
        QVERIFY(refused.messageLabel()->text().startsWith(QStringLiteral("Couldn't install: ")));
        // After a failure the headline still describes what is on disk, and the reason stands in
        // the message.
        QCOMPARE(refused.headlineLabel()->text(), QStringLiteral("Not installed"));
        ViewTests::saveScreenshot(&refused, QStringLiteral("settings-bridge-refused"));
    }

    // The running bridge is known only from reading the scene, so the label has to appear after a
    // successful read and go after a failed one.
    void theRunningBridgeComesAndGoes()
    {
        SettingsWorld world;
        writeBridge(world.tmp.filePath(QStringLiteral("bridge")), "9");
        // Replies for the two requests, ping and scene. The version in the label comes from the
        // scene reply, as nothing is installed in this world.
        auto bridge = std::make_unique<FakeBridge>(QJsonObject {
            { "ping", "Live 12.1.5" }, { "scene", QJsonObject { { "version", "9" }, { "live", "12.1.5" }, { "tempo", 120 }, { "tracks", QJsonArray() }, { "returns", QJsonArray() }, { "songs", QJsonArray() } } } });
        ZelkLiveModel::Config config = world.liveConfig();
        // The model looks only at the fake's port, so a real bridge on the same computer can't
        // answer instead.
        config.ports = { bridge->port() };
        // Keeps the wait short in case a scene reply fails to come.
        config.sceneTimeout = 0.3;
        auto live = ZelkLiveModel::create(config);
        BridgeSettings pane(live, Qt::blue, world.workspace);
        pane.show();
        live->readScene();
        // The read runs in the background, so the test waits for it to end before it looks at the
        // connection.
        QTRY_VERIFY_WITH_TIMEOUT(!live->busy(), 5000);
        QVERIFY2(live->connected(), qPrintable(live->status()));
        QTRY_VERIFY(pane.runningLabel()->isVisible());
        QCOMPARE(pane.runningLabel()->text(), QStringLiteral("Ableton has bridge 9 running right now."));
        ViewTests::saveScreenshot(&pane, QStringLiteral("settings-bridge-running"));
        // Destroying the fake takes its port away; the label stays until the next read finds out.
        bridge.reset();
        live->readScene();
        QTRY_VERIFY_WITH_TIMEOUT(!live->busy(), 5000);
        QVERIFY(!pane.runningLabel()->isVisible());
    }
};

TRESSOM_VIEW_TEST(BridgeSettingsTests)
#include "BridgeSettingsTests.moc"
