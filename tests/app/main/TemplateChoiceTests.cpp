// Choosing a template from the header writes a status line: the header's text, and the new
// state of "Merge same audio tracks" when the choice flipped it (a template with groups reads
// its own setting).
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"

#include "main/ContentView.h"
#include "main/HeaderBar.h"
#include "document/Compression.h"

#include <QFile>
#include <QTest>
#include <QToolButton>

namespace {

// Writes a minimal gzip-compressed Live set. The tracks go into the XML as they are, so they must
// be well formed. A failed QVERIFY leaves only this helper, though the test is marked as failed.
// The file is closed, and so fully written, when the function returns.
void writeTemplateSet(const QString& path, const std::string& tracks)
{
    const std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Ableton MajorVersion=\"5\" MinorVersion=\"12.0_12049\" "
                            "Creator=\"Ableton Live 12.0\"><LiveSet><Tracks>"
        + tracks + "</Tracks></LiveSet></Ableton>";
    const QByteArray bytes = tressom::deflateGzip(xml.data(), xml.size());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

// Picks a set file through the header's browse button and compares the model's template and status
// with what is expected, once for a set without groups and once for one with a group.
class TemplateChoiceTests : public QObject {
    Q_OBJECT
private slots:
    void aChosenTemplateIsReported()
    {
        struct Case {
            QString file;
            std::string tracks;
            QString note;
        };
        // The plain audio track leaves the merge setting alone, so its note is empty; the group
        // track switches it on and adds a sentence.
        const Case cases[] = {
            { QStringLiteral("Plain Rig.als"), "<AudioTrack Id=\"1\"><Name><EffectiveName Value=\"Bass\"/><UserName Value=\"Bass\"/></Name></AudioTrack>",
                QString() },
            { QStringLiteral("Main Rig.als"), "<GroupTrack Id=\"5\"><Name><EffectiveName Value=\"Drums\"/><UserName Value=\"Drums\"/></Name></GroupTrack>",
                QStringLiteral(" \u201CMerge same audio tracks\u201D is now on for this template.") },
        };
        for (const Case& c : cases) {
            // A new Shell per case keeps the first template and its setting out of the second.
            shelltest::Shell shell;
            TressomApp& app = shell.start();
            const QString path = shell.makeFolder(QStringLiteral("Templates")) + QStringLiteral("/") + c.file;
            writeTemplateSet(path, c.tracks);
            // Queued before the click, as the answer the file panel will give.
            shell.panels->files.push_back(path);
            app.mainWindow()->show();
            QVERIFY(QTest::qWaitForWindowExposed(app.mainWindow()));
            QTest::mouseClick(app.contentView()->header()->templateChip()->browseButton(), Qt::LeftButton);
            QCOMPARE(app.model().ownTemplate(), std::optional<QString>(path));
            QCOMPARE(app.model().status(), QStringLiteral("Sets are built on ") + c.file + QStringLiteral(".") + c.note);
            // Ties the status to the header's own text, so the two cannot drift apart.
            QCOMPARE(app.model().status(), app.model().templateHeaderText() + c.note);
        }
    }
};

TRESSOM_VIEW_TEST(TemplateChoiceTests)

#include "TemplateChoiceTests.moc"
