// File panels open at the folder their choice holds: the songs folder, the output folder, the
// template's folder; a remembered folder that is gone, or none, opens the home folder.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"

#include "common/DesktopServices.h"

#include <QDir>
#include <QFile>
#include <QTest>

class PanelFoldersTests : public QObject {
    Q_OBJECT
private slots:
    void aPanelStartsWhereItsChoiceIs()
    {
        QTemporaryDir tmp;
        const QString there = tmp.filePath(QStringLiteral("Songs"));
        QVERIFY(QDir().mkpath(there));
        // A file that exists but is not a folder. It shows that existence alone is not enough to
        // be used as a start folder.
        QFile plain(tmp.filePath(QStringLiteral("a file")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();
        const std::pair<QString, QString> cases[] = {
            { there, there },
            { tmp.filePath(QStringLiteral("Gone")), QDir::homePath() },
            { plain.fileName(), QDir::homePath() },
            { QString(), QDir::homePath() },
        };
        for (const auto& [asked, opened] : cases)
            QCOMPARE(FileDialogPanels::startFolder(asked), opened);
    }

    void theModelAsksAtTheFolderItHolds()
    {
        shelltest::Shell shell;
        TressomApp& app = shell.start();
        ZelkModel& model = app.model();
        const QString songs = shell.makeFolder(QStringLiteral("Songs"));
        const QString output = shell.makeFolder(QStringLiteral("Built"));
        const QString templates = shell.makeFolder(QStringLiteral("Templates"));
        model.setSongsFolder(songs);
        model.setOutputFolder(output);
        // The template file is not created, just its folder. The expected start is that folder, so
        // the file name has to be cut off the path.
        model.setOwnTemplate(templates + QStringLiteral("/Band.als"));

        // Clears whatever was recorded earlier, so entries 0 and 1 belong to the two calls below,
        // in that order.
        shell.panels->folderRequests.clear();
        model.chooseSongsFolder();
        model.chooseOutputFolder();
        QCOMPARE(shell.panels->folderRequests.size(), size_t(2));
        QCOMPARE(shell.panels->folderRequests[0].directory, songs);
        QCOMPARE(shell.panels->folderRequests[1].directory, output);
        shell.panels->fileRequests.clear();
        model.chooseSetTemplate();
        // Importing has no folder of its own among those set here; it is expected to start in the
        // output folder.
        model.importTransfer();
        QCOMPARE(shell.panels->fileRequests.size(), size_t(2));
        QCOMPARE(shell.panels->fileRequests[0].directory, templates);
        QCOMPARE(shell.panels->fileRequests[1].directory, output);
    }
};

TRESSOM_VIEW_TEST(PanelFoldersTests)

#include "PanelFoldersTests.moc"
