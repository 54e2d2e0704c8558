// Rows of fixed-size children: measuring and placing.
#include "ViewTestMain.h"

#include "ui/FlowLayout.h"

#include <QTest>
#include <QWidget>

namespace {

// Checks how FlowLayout measures and places rows of fixed-size children. Flow builds a host widget
// with one child for each given size; the tests then ask its layout for a size, for positions
// inside given bounds, or for the real widget places once the host is shown. Measuring and placing
// are checked apart because they can wrap against different limits.
struct Flow {
    // Must stay ahead of layout: members are built in declaration order, and the constructor hands
    // this widget's address to the new FlowLayout.
    QWidget host;
    FlowLayout* layout;
    explicit Flow(const QList<QSize>& sizes, double spacing = 4, double rowSpacing = 4)
        : layout(new FlowLayout(&host, spacing, rowSpacing))
    {
        for (const QSize& size : sizes) {
            auto* child = new QWidget;
            child->setFixedSize(size);
            layout->addWidget(child);
        }
    }
};

} // namespace

class FlowLayoutTests : public QObject {
    Q_OBJECT
private slots:
    void measure_data()
    {
        QTest::addColumn<QList<QSize>>("children");
        QTest::addColumn<double>("proposal"); // < 0: none
        QTest::addColumn<double>("maxWidth"); // < 0: none
        QTest::addColumn<QSizeF>("size");
        QTest::newRow("no children") << QList<QSize> {} << 300.0 << -1.0 << QSizeF(0, 0);
        // Each child takes its width plus the spacing after it: 3 * (50 + 4) = 162.
        QTest::newRow("one row counts the trailing spacing")
            << QList<QSize> { { 50, 20 }, { 50, 20 }, { 50, 20 } } << 300.0 << -1.0 << QSizeF(162, 20);
        // The second child ends at 54 + 50 = 104 and fits; with its trailing spacing the row would
        // be 108, so the result is capped at the limit.
        QTest::newRow("right edge exactly on the limit stays")
            << QList<QSize> { { 50, 20 }, { 50, 20 } } << 104.0 << -1.0 << QSizeF(104, 20);
        QTest::newRow("one point less wraps")
            << QList<QSize> { { 50, 20 }, { 50, 20 } } << 103.0 << -1.0 << QSizeF(54, 44);
        QTest::newRow("wider than the limit keeps its row, the next wraps")
            << QList<QSize> { { 150, 20 }, { 30, 10 } } << 100.0 << -1.0 << QSizeF(100, 34);
        QTest::newRow("no limit, no proposal: 600")
            << QList<QSize> { { 296, 10 }, { 300, 10 }, { 10, 10 } } << -1.0 << -1.0 << QSizeF(600, 24);
        QTest::newRow("max width beats the proposal")
            << QList<QSize> { { 120, 10 }, { 120, 10 } } << 400.0 << 200.0 << QSizeF(124, 24);
        QTest::newRow("next row below the tallest")
            << QList<QSize> { { 40, 10 }, { 40, 30 }, { 40, 10 } } << 90.0 << -1.0 << QSizeF(88, 44);
    }
    void measure()
    {
        QFETCH(QList<QSize>, children);
        QFETCH(double, proposal);
        QFETCH(double, maxWidth);
        QFETCH(QSizeF, size);
        Flow flow(children);
        if (maxWidth >= 0)
            flow.layout->setMaxWidth(maxWidth);
        QCOMPARE(flow.layout->sizeThatFits(proposal >= 0 ? std::optional<double>(proposal) : std::nullopt), size);
    }

    void placesRowsAgainstMaxWidthFromTheLeftEdge()
    {
        Flow flow({ { 120, 10 }, { 120, 30 }, { 50, 10 } });
        flow.layout->setMaxWidth(200);
        // Against 200 the second child would end at 124 + 120 = 244, so it wraps to y = 5 + 10 + 4
        // = 19, though the bounds have room for all three.
        const auto placed = flow.layout->positions(QRectF(10, 5, 400, 100));
        QCOMPARE(placed, (QList<QPointF> { { 10, 5 }, { 10, 19 }, { 134, 19 } }));
    }

    void placesAgainstTheBoundsWithoutMaxWidth()
    {
        Flow flow({ { 300, 10 }, { 290, 20 }, { 10, 10 } });
        // Measured against 600, placed against the actual 400-px bounds.
        const auto placed = flow.layout->positions(QRectF(0, 0, 400, 100));
        QCOMPARE(placed, (QList<QPointF> { { 0, 0 }, { 0, 14 }, { 294, 14 } }));
    }

    void widgetsLandWhereTheLayoutPlacesThem()
    {
        Flow flow({ { 50, 20 }, { 50, 20 }, { 50, 20 } });
        flow.host.resize(110, 100);
        flow.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&flow.host));
        flow.layout->activate();
        // The third child would end at 108 + 50 = 158, past the host's 110, so it starts a row at
        // 20 + 4.
        QCOMPARE(flow.layout->itemAt(2)->widget()->pos(), QPoint(0, 24));
        QCOMPARE(flow.layout->heightForWidth(110), 44);
    }
};

TRESSOM_VIEW_TEST(FlowLayoutTests)

#include "FlowLayoutTests.moc"
