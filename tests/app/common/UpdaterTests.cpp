// The updater wrapper over the feed backend: file:// feeds, quiet and user checks.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using shelltest::RecordingAlerts;

namespace {

// The temporary directory is deleted with this object, so a FeedCase has to outlive the checks
// that read its url.
struct FeedCase {
    QTemporaryDir tmp;
    QString url;
    // A null content writes nothing, yet url still names feed.json in the empty directory. That is
    // how the missing feed row gets a valid address with no file behind it.
    explicit FeedCase(const QByteArray* content)
    {
        const QString path = tmp.path() + QStringLiteral("/feed.json");
        if (content) {
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(*content);
        }
        // The file object ended with its block above, so the bytes are flushed and the file is
        // closed before a test can read the address.
        url = QUrl::fromLocalFile(path).toString();
    }
};

} // namespace

// Qt Test runs the private slots as tests, and checks_data supplies the rows that checks is run
// with. The feeds are compared with application version 0.1, which the last test here confirms.
class UpdaterTests : public QObject {
    Q_OBJECT
private slots:
    void checks_data()
    {
        QTest::addColumn<QByteArray>("feed"); // "-": no file at all
        QTest::addColumn<bool>("user");
        QTest::addColumn<bool>("available");
        // The full list of alerts expected, in order. An empty list means the check has to stay
        // silent, as the quiet rows demand even for a newer version or a broken feed.
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("newer, quiet") << QByteArray(R"({"version": "0.2"})") << false << true << QStringList {};
        QTest::newRow("newer, asked") << QByteArray(R"({"version": "0.2"})") << true << true
                                      << QStringList { "inform: A new version of Tressom is available." };
        QTest::newRow("same, asked") << QByteArray(R"({"version": "0.1"})") << true << false
                                     << QStringList { "inform: Tressom is up to date." };
        // 0.0.9 is below 0.1 because the second number decides: 0 against 1. A comparison that
        // looked only at the last number would get this wrong.
        QTest::newRow("older") << QByteArray(R"({"version": "0.0.9"})") << false << false << QStringList {};
        QTest::newRow("not JSON, quiet") << QByteArray("<html>") << false << false << QStringList {};
        QTest::newRow("unparsable version, quiet") << QByteArray(R"({"version": "soon"})") << false << false << QStringList {};
        QTest::newRow("missing feed, quiet") << QByteArray("-") << false << false << QStringList {};
        // The JSON is 18 bytes long and the padding alone fills the limit, so the feed is 18 bytes
        // too large. Trailing spaces are legal JSON and 0.2 is newer, so nothing but the size can
        // cause the refusal.
        QTest::newRow("larger than any feed, asked") << QByteArray(R"({"version": "0.2"})") + QByteArray(FeedUpdateBackend::maximumFeedBytes, ' ')
                                                     << true << false << QStringList { "warn: The update check failed: the update feed is too large." };
    }
    void checks()
    {
        QFETCH(QByteArray, feed);
        QFETCH(bool, user);
        QFETCH(bool, available);
        QFETCH(QStringList, lines);
        // The "-" marker becomes a null pointer here, which leaves the feed file unwritten.
        FeedCase feedCase(feed == "-" ? nullptr : &feed);
        auto alerts = std::make_shared<RecordingAlerts>();
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(feedCase.url), alerts);
        QSignalSpy changed(&updater, &AppUpdater::updateAvailableChanged);
        user ? updater.checkNow() : updater.checkInBackground();
        // A file feed gets one pass over the pending events and no timed wait, so its result has
        // to be ready by then for the rows that expect an alert or an update.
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
        // The count comes first because a failed QCOMPARE leaves the test, which keeps first()
        // below from running on an empty list.
        QCOMPARE(alerts->lines.size(), 1);
        QVERIFY(alerts->lines.first().startsWith(QStringLiteral("warn: The update check failed")));
        QVERIFY(!alerts->lines.first().contains(QLatin1Char('\n')));
    }

    void noFeedFindsNoUpdate()
    {
        auto alerts = std::make_shared<RecordingAlerts>();
        // A backend without an address reports no update instead of a failure, so the user who
        // asked gets the up to date message and no warning.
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
        // No alerts object is passed, and both checks below are background ones. The test reads
        // only the flag.
        AppUpdater updater(std::make_unique<FeedUpdateBackend>(feedCase.url), nullptr);
        updater.checkInBackground();
        QCoreApplication::processEvents();
        QVERIFY(updater.updateAvailable());
        // The same path is rewritten in place, so the second check goes through the same updater
        // and address and differs only in the content: 9.0 before, 0.1 now.
        QFile file(QUrl(feedCase.url).toLocalFile());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"version": "0.1"})");
        // QFile buffers its writes. Closing it puts the new version on disk before the next check
        // reads the file.
        file.close();
        updater.checkInBackground();
        QCoreApplication::processEvents();
        QVERIFY(!updater.updateAvailable());
    }

    // A feed served over the network is read as it comes: a small one is compared, one that
    // goes on past any feed's size is cut off and refused.
    void networkFeeds()
    {
        // Padding 0 leaves the 18-byte feed as it is. The other round adds four times the limit,
        // so the body runs well past the point where reading has to stop.
        for (const qint64 padding : { qint64(0), 4 * FeedUpdateBackend::maximumFeedBytes }) {
            const QByteArray body = QByteArray(R"({"version": "0.2"})") + QByteArray(padding, ' ');
            QTcpServer server;
            // No port is given, so the system picks a free one, and serverPort() puts it into the
            // address below.
            QVERIFY(server.listen(QHostAddress::LocalHost));
            connect(&server, &QTcpServer::newConnection, &server, [&server, body] {
                QTcpSocket* socket = server.nextPendingConnection();
                connect(socket, &QTcpSocket::readyRead, socket, [socket, body] {
                    // The answer is held back until the blank line that ends the request's headers
                    // has arrived.
                    if (!socket->readAll().contains("\r\n\r\n"))
                        return;
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                        + "\r\nConnection: close\r\n\r\n" + body);
                });
            });
            auto alerts = std::make_shared<RecordingAlerts>();
            AppUpdater updater(
                std::make_unique<FeedUpdateBackend>(QStringLiteral("http://127.0.0.1:%1/feed.json").arg(server.serverPort())), alerts);
            updater.checkNow();
            // Unlike the file feeds, this needs the event loop to serve both ends of the
            // connection, so the test keeps spinning it for up to ten seconds until one alert is
            // there.
            QTRY_COMPARE_WITH_TIMEOUT(alerts->lines.size(), 1, 10000);
            QCOMPARE(alerts->lines.first(), padding == 0 ? QStringLiteral("inform: A new version of Tressom is available.")
                                                          : QStringLiteral("warn: The update check failed: the update feed is too large."));
            QCOMPARE(updater.updateAvailable(), padding == 0);
        }
    }

    void versionWithoutApplicationVersionIsADash()
    {
        // The application version belongs to the whole process, and the feed checks compare
        // against it, so it is put back after the empty case.
        const QString saved = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QString());
        QCOMPARE(AppUpdater::appShortVersion(), QStringLiteral("\u2014"));
        QCoreApplication::setApplicationVersion(saved);
        QCOMPARE(AppUpdater::appShortVersion(), QStringLiteral("0.1"));
    }
};

// The class is defined in a source file, so the code moc generates for it has to be included
// below.
TRESSOM_VIEW_TEST(UpdaterTests)

#include "UpdaterTests.moc"
