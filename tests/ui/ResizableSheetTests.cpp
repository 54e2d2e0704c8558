// Sheets the user can resize: the size they last dragged to comes back, cut to the screen.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "foundation/UserDefaults.h"
#include "ui/ResizableSheet.h"

#include <QDialog>
#include <QResizeEvent>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>

using tressom::UserDefaults;

namespace {

// What the window system sends when the user drags the edge.
void userResize(QWidget* sheet, const QSize& size)
{
    // The old size has to be read before resize() changes it, because the event carries both.
    const QSize old = sheet->size();
    sheet->resize(size);
    QResizeEvent event(size, old);
    // The event that resize() causes by itself lacks this mark, and the mark is what tells a
    // user's drag from a size set by the program.
    QSpontaneKeyEvent::setSpontaneous(&event);
    // notify() keeps the spontaneous mark, which sendEvent() clears.
    QCoreApplication::instance()->notify(sheet, &event);
}

std::optional<QString> stored(const QString& name)
{
    return UserDefaults::standard().stringValue(ResizableSheet::defaultsKey(name));
}

} // namespace

// Opens dialogs under the names sheetA and sheetB and checks which size each gets and what is
// stored for it. The first tests call the parsing and the limits as plain functions, with a fixed
// screen rectangle; the later ones attach real dialogs and work around the settle time, which has
// to pass after a drag before the size is written.
class ResizableSheetTests : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // Qt Test runs init() before each test, and the standard store outlives a test, so a size
        // left by one would otherwise be restored in the next.
        for (const char* name : { "sheetA", "sheetB" })
            UserDefaults::standard().remove(ResizableSheet::defaultsKey(QString::fromLatin1(name)));
    }

    void restoredSize_data()
    {
        // A QVariant, because an invalid one can say that nothing is stored.
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QSize>("expected"); // invalid: ignored

        const QSize min(820, 520);
        QTest::newRow("none") << QVariant() << min << QSize();
        QTest::newRow("fits") << QVariant(QStringLiteral("{900, 600}")) << min << QSize(900, 600);
        QTest::newRow("too wide, cut in width only") << QVariant(QStringLiteral("{3000, 600}")) << min << QSize(1920, 600);
        QTest::newRow("both too big") << QVariant(QStringLiteral("{5000, 4000}")) << min << QSize(1920, 1080);
        // {800, 500} is dropped as a whole and the sheet keeps its own size; only sizes that are
        // too big get adjusted.
        QTest::newRow("below the minimum is not raised") << QVariant(QStringLiteral("{800, 500}")) << min << QSize();
        QTest::newRow("one dimension below") << QVariant(QStringLiteral("{900, 519}")) << min << QSize();
        QTest::newRow("junk") << QVariant(QStringLiteral("junk")) << min << QSize();
        // With a minimum of zero, nothing but the parser can turn this text down.
        QTest::newRow("junk, no minimum") << QVariant(QStringLiteral("junk")) << QSize(0, 0) << QSize();
        QTest::newRow("negative") << QVariant(QStringLiteral("{-900, 600}")) << QSize(0, 0) << QSize();
        // 1e300 does not fit an int, so the width has to be cut to 1920 before it is converted.
        QTest::newRow("enormous") << QVariant(QStringLiteral("{1e300, 700}")) << min << QSize(1920, 700);
        QTest::newRow("fractions round") << QVariant(QStringLiteral("{900.4, 600.6}")) << min << QSize(900, 601);
        QTest::newRow("spacing is free") << QVariant(QStringLiteral(" {900,600} ")) << min << QSize(900, 600);
        // NaN compares as neither below the minimum nor above the screen, so the limits alone
        // would not catch it.
        QTest::newRow("not a number") << QVariant(QStringLiteral("{nan, 600}")) << min << QSize();
    }

    void restoredSize()
    {
        QFETCH(QVariant, text);
        QFETCH(QSize, minimum);
        QFETCH(QSize, expected);
        const std::optional<QString> input = text.isValid() ? std::optional(text.toString()) : std::nullopt;
        const auto size = ResizableSheet::restoredSize(input, minimum, QRect(0, 0, 1920, 1080));
        // QSize() is -1 by -1, so a rejected text cannot be confused with a real size.
        QCOMPARE(size.value_or(QSize()), expected);
    }

    void sizeTextRoundTrips()
    {
        QCOMPARE(ResizableSheet::sizeText({ 860, 640 }), QStringLiteral("{860, 640}"));
        QCOMPARE(ResizableSheet::parseSize(ResizableSheet::sizeText({ 860, 640 })), QSize(860, 640));
    }

    void opensAtTheStoredSizeCutToTheScreen()
    {
        UserDefaults::standard().setString(ResizableSheet::defaultsKey(QStringLiteral("sheetA")), QStringLiteral("{3000, 600}"));
        QDialog sheet;
        sheet.resize(900, 560);
        ResizableSheet::attach(&sheet, QStringLiteral("sheetA"), { 820, 520 });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // 3000 is cut to 1920, so the test display has to be exactly that wide. The restore may
        // land after the window is shown, hence the retry.
        QTRY_COMPARE(sheet.size(), QSize(1920, 600));
        QCOMPARE(sheet.minimumSize(), QSize(820, 520));
        // The restore is ours, not the user's: nothing is written back.
        QTest::qWait(ResizableSheet::settleMilliseconds + 150);
        // The stored text keeps its 3000, so the cut counts for this opening only.
        QCOMPARE(stored(QStringLiteral("sheetA")).value_or(QString()), QStringLiteral("{3000, 600}"));
    }

    void ignoresSizesBelowTheMinimumAndJunk()
    {
        for (const QString& text : { QStringLiteral("{800, 500}"), QStringLiteral("junk") }) {
            UserDefaults::standard().setString(ResizableSheet::defaultsKey(QStringLiteral("sheetA")), text);
            QDialog sheet;
            sheet.resize(900, 560);
            ResizableSheet::attach(&sheet, QStringLiteral("sheetA"), { 820, 520 });
            sheet.show();
            QVERIFY(QTest::qWaitForWindowExposed(&sheet));
            // There is no change to wait for, so a fixed pause gives a wrong restore the time to
            // show up.
            QTest::qWait(50);
            QCOMPARE(sheet.size(), QSize(900, 560));
            QCOMPARE(stored(QStringLiteral("sheetA")).value_or(QString()), text);
        }
    }

    void aFixedSheetBecomesResizable()
    {
        QDialog sheet;
        // A fixed size sets the minimum and the maximum alike, so attach() has to lift the maximum
        // too.
        sheet.setFixedSize(900, 600);
        ResizableSheet::attach(&sheet, QStringLiteral("sheetA"), { 820, 520 });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.minimumSize(), QSize(820, 520));
        QVERIFY(sheet.maximumWidth() > 1920);
        QVERIFY(!stored(QStringLiteral("sheetA")));
    }

    void storesTheDraggedSizeOnceItSettles()
    {
        QDialog sheet;
        sheet.resize(900, 560);
        ResizableSheet::attach(&sheet, QStringLiteral("sheetA"), { 820, 520 });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));

        sheet.resize(1000, 700); // the code's own size
        QTest::qWait(ResizableSheet::settleMilliseconds + 100);
        QVERIFY(!stored(QStringLiteral("sheetA")));

        // The steps come 100 ms apart, and each has to start the settle time over, so that neither
        // 1010 nor 1050 is ever written.
        for (int width : { 1010, 1050, 1100 }) {
            userResize(&sheet, { width, 720 });
            QTest::qWait(100);
        }
        QVERIFY2(!stored(QStringLiteral("sheetA")), "written only once the drag has stopped");
        QTRY_COMPARE(stored(QStringLiteral("sheetA")).value_or(QString()), QStringLiteral("{1100, 720}"));
    }

    void aCloseRightAfterTheDragStillStores()
    {
        QDialog sheet;
        ResizableSheet::attach(&sheet, QStringLiteral("sheetB"), { 400, 300 });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        userResize(&sheet, { 640, 480 });
        sheet.close();
        // No retry here: the size has to be written by the time close() returns.
        QCOMPARE(stored(QStringLiteral("sheetB")).value_or(QString()), QStringLiteral("{640, 480}"));
    }

    void twoNamesKeepSeparateSizes()
    {
        QDialog a;
        QDialog b;
        ResizableSheet::attach(&a, QStringLiteral("sheetA"), { 400, 300 });
        ResizableSheet::attach(&b, QStringLiteral("sheetB"), { 400, 300 });
        a.show();
        b.show();
        QVERIFY(QTest::qWaitForWindowExposed(&b));
        // Both drags are pending at the same time, so neither may cancel or overwrite the other.
        userResize(&a, { 700, 500 });
        userResize(&b, { 800, 600 });
        QTRY_COMPARE(stored(QStringLiteral("sheetA")).value_or(QString()), QStringLiteral("{700, 500}"));
        QTRY_COMPARE(stored(QStringLiteral("sheetB")).value_or(QString()), QStringLiteral("{800, 600}"));
        a.close();

        QDialog again;
        ResizableSheet::attach(&again, QStringLiteral("sheetA"), { 400, 300 });
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        QTRY_COMPARE(again.size(), QSize(700, 500));
    }
};

TRESSOM_VIEW_TEST(ResizableSheetTests)
#include "ResizableSheetTests.moc"
