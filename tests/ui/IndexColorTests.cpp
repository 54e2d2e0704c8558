// The colour a Live colour index shows as.
#include "ViewTestMain.h"

#include "ui/IndexColor.h"

#include <QTest>

// Checks that indexColor repeats thirteen colours and gives gray for a negative index. Indexes 13
// and 26 come round to the red of 0, while 12 is the gray entry itself, so the set of thirteen
// distinct colours includes gray.
class IndexColorTests : public QObject {
    Q_OBJECT
private slots:
    void thirteenColoursInTurnAndGrayForNone()
    {
        const QColor red = LiveColors::indexColor(0);
        const QColor gray = LiveColors::indexColor(12);
        struct Case {
            int64_t index;
            QColor color;
        };
        for (const Case& c : std::vector<Case> { { 0, red }, { 13, red }, { 26, red }, { 12, gray }, { -1, gray }, { -14, gray } })
            QCOMPARE(LiveColors::indexColor(c.index), c.color);
        QSet<QRgb> distinct;
        for (int i = 0; i < 13; ++i)
            distinct.insert(LiveColors::indexColor(i).rgb());
        QCOMPARE(distinct.size(), 13);
        QVERIFY(red.red() > 200 && red.green() < 100);
    }
};
TRESSOM_VIEW_TEST(IndexColorTests)

#include "IndexColorTests.moc"
