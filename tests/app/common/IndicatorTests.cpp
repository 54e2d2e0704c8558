// The pulsing border, the no-shift badge and the insertion line.
#include "app/support/ShellFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "common/Indicators.h"
#include "ui/RenderPulse.h"
#include "ui/VersionAccent.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

using ViewTests::sameColor;

// Checks three small widgets on properties that are easy to lose in a redesign: passing clicks
// through, keeping a constant size, and following the model's version. The first two tests need no
// model; the last one starts an app shell to get one.
class IndicatorTests : public QObject {
    Q_OBJECT
private slots:
    void pulsingBorderPulsesAndLetsClicksThrough()
    {
        QWidget box;
        box.resize(200, 80);
        // Created before the border, so the border lies above it as a later sibling and covers the
        // point clicked below.
        auto* button = new QPushButton(QStringLiteral("Under"), &box);
        button->setGeometry(10, 10, 100, 30);
        auto* border = new PulsingBorder(Qt::red, &box);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        // Nobody sets the border's geometry here; it has to fit itself to its parent.
        QCOMPARE(border->geometry(), box.rect());
        QCOMPARE(border->pulse()->spec(), (PulseSpec { true, 1.0, 0.3, 0.6 }));
        QVERIFY(border->pulse()->isRunning());
        QSignalSpy clicked(button, &QPushButton::clicked);
        // The click goes to the window, not to the button, so Qt picks the receiver by position.
        // The point 40, 20 lies inside the button, which spans 10 to 110 across and 10 to 40 down.
        QTest::mouseClick(box.windowHandle(), Qt::LeftButton, {}, QPoint(40, 20));
        QCOMPARE(clicked.count(), 1);
    }

    void noShiftBadgeLitAndUnlit()
    {
        NSBadge badge(true);
        QCOMPARE(badge.textColor(), QColor(Qt::black));
        QCOMPARE(badge.fillColor(), QColor(Qt::yellow));
        QCOMPARE(badge.outlineColor().alpha(), 0);
        const QSize litSize = badge.sizeHint();
        badge.setOn(false);
        QCOMPARE(badge.fillColor().alpha(), 0);
        QVERIFY(badge.outlineColor().alpha() > 0);
        // Lit and unlit badges ask for the same size, so toggling one does not shift its
        // neighbours.
        QCOMPARE(badge.sizeHint(), litSize);
    }

    void insertionLineTakesTheAccentAtOnce()
    {
        shelltest::Shell shell;
        TressomApp& app = shell.start();
        InsertionLine line(app.model());
        QVERIFY(sameColor(line.color(), VersionAccent::live12Accent()));
        app.model().setLiveVersion(LiveVersion::live11);
        // Read right after the change with no event processing between, so the line has to take
        // the colour within that call.
        QVERIFY(sameColor(line.color(), VersionAccent::live11Accent()));
        QVERIFY(line.testAttribute(Qt::WA_TransparentForMouseEvents));
    }
};

TRESSOM_VIEW_TEST(IndicatorTests)

#include "IndicatorTests.moc"
