// The updater wrapper over the feed backend: file:// feeds, quiet and user checks.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

using shelltest::RecordingAlerts;

namespace {

struct FeedCase {
    QTemporaryDir tmp;
    QString url;
    explicit FeedCase(const QByteArray* content)
    {
        const QString path = tmp.path() + QStringLiteral("/feed.json");
        if (content) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(*content);
        }
        url = QUrl::fromLocalFile(path).toString();
    }
};

} // namespace

class UpdaterTests : public QObject {
    Q_OBJECT
private slots:
    void checks_data()
    {
        QTest::addColumn<QByteArray>("feed"); // "-": no file at all
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("available");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("newer, quiet") << QByteArray(R"({"version": "0.2"})") << false << true << QStringList {};
        QTest::newRow("newer, asked") << QByteArray(R"({"version": "0.2"})") << true << true
                                      << QStringList { "inform: A new version of Tressom is available." };
        QTest::newRow("same, asked") << QByteArray(R"({"version": "0.1"})") << true << false
                                     << QStringList { "inform: Tressom is up to date." };
        QTest::newRow("older") << QByteArray(R"({"version": "0.0.9"})") << false << false << QStringList {};
        QTest::newRow("not JSON, quiet") << QByteArray("<html>") << false << false << QStringList {};
        QTest::newRow("unparsable version, quiet") << QByteArray(R"({"version": "soon"})") << false << false << QStringList {};
        QTest::newRow("missing feed, quiet") << QByteArray("-") << false << false << QStringList {};
    }
    void checks()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, user);
        QFETCH(bool, available);
        QFETCH(QStringList, lines);
        FeedCase feedCase(feed == "-" ? nullptr : &feed);
        auto alerts = std::make_shared<RecordingAlerts>();
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(feedCase.url), alerts);
        QSignalSpy changed(&updater, &AppUpdater::updateAvailableChanged);
        user ? updater.checkNow() : updater.checkInBackground();
        QCoreApplication::processEvents();
        QCOMPARE(updater.updateAvailable(), available);
        QCOMPARE(alerts->lines, lines);
    }

    void askedCheckThatFailsSaysSoInOneLine()
    {
        const QByteArray garbage("not a feed");
        FeedCase feedCase(&garbage);
        auto alerts = std::make_shared<RecordingAlerts>();
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(feedCase.url), alerts);
        updater.checkNow();
        QCoreApplication::processEvents();
        QCOMPARE(alerts->lines.size(), 1);
        QVERIFY(alerts->lines.first().startsWith(QStringLiteral("warn: The update check failed")));
        QVERIFY(!alerts->lines.first().contains(QLatin1Char('\n')));
    }

    void noFeedFindsNoUpdate()
    {
        auto alerts = std::make_shared<RecordingAlerts>();
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(QString()), alerts);
        updater.checkNow();
        QCoreApplication::processEvents();
        QVERIFY(!updater.updateAvailable());
        QCOMPARE(alerts->lines, QStringList { "inform: Tressom is up to date." });
    }

    void laterCheckWithoutUpdateTurnsTheFlagBack()
    {
        QByteArray newer(R"({"version": "9.0"})");
        FeedCase feedCase(&newer);
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(feedCase.url), nullptr);
        updater.checkInBackground();
        QCoreApplication::processEvents();
        QVERIFY(updater.updateAvailable());
        QFile file(QUrl(feedCase.url).toLocalFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"version": "0.1"})");
        file.close();
        updater.checkInBackground();
        QCoreApplication::processEvents();
        QVERIFY(!updater.updateAvailable());
    }

    void versionWithoutApplicationVersionIsADash()
    {
        const QString saved = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(AppUpdater::appShortVersion(), QStringLiteral("\u2014"));
        QCoreApplication::setApplicationVersion(saved);
        QCOMPARE(AppUpdater::appShortVersion(), QStringLiteral("0.1"));
    }
};

TRESSOM_VIEW_TEST(UpdaterTests)

#include "UpdaterTests.moc"
