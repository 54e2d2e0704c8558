// The pulse, the pulsing ring, the press look, routes and motion timings.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/LiveRoute.h"
#include "ui/Motion.h"
#include "ui/PressButton.h"
#include "ui/RenderPulse.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QVariantAnimation>

using ViewTests::rgb;
using ViewTests::sameColor;

// Shows small widgets in real windows and checks the state they report, first for RenderPulse
// alone, then for the Pulsing ring that creates one, and then for PressButton. A pulse gets its
// settings through apply() but runs only while it is on screen, so the tests wait for the window
// to be exposed before they expect it to run. The last test pins the route tints and the Motion
// numbers, including the press scale that the button test relies on.
class PulseAndPressTests : public QObject {
    Q_OBJECT
private slots:
    void inactivePulseRestsAtFrom()
    {
        QWidget window;
        window.resize(200, 100);
        auto* pulse = new RenderPulse(new QWidget, &window);
        pulse->apply({ false, 0.3, 0.9, 0.5 });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!pulse->isRunning());
        QCOMPARE(pulse->opacity(), 0.3);
    }

    void activePulseSwingsForever()
    {
        QWidget window;
        auto* pulse = new RenderPulse(new QWidget, &window);
        pulse->apply({ true, 0.0, 0.85, 0.9 });
        QVERIFY2(!pulse->isRunning(), "nothing runs before the pulse is on screen");
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(pulse->isRunning());
        const QVariantAnimation* animation = pulse->animation();
        QCOMPARE(animation->loopCount(), -1);
        QCOMPARE(animation->duration(), 1800); // there and back
        // The end value equals the start value, so the loop begins again without a jump in
        // opacity.
        QCOMPARE(animation->keyValueAt(0.0).toDouble(), 0.0);
        QCOMPARE(animation->keyValueAt(0.5).toDouble(), 0.85);
        QCOMPARE(animation->keyValueAt(1.0).toDouble(), 0.0);
    }

    void sameSettingsKeepItRunningOthersRestart()
    {
        QWidget window;
        auto* pulse = new RenderPulse(new QWidget, &window);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        pulse->apply({ true, 0.0, 1.0, 2.0 });
        // More than 30 ms must have passed, or a restart from 0 could not be told apart from a
        // pulse that simply ran on.
        QTRY_VERIFY(pulse->animation()->currentTime() > 30);
        const int before = pulse->animation()->currentTime();
        pulse->apply({ true, 0.0, 1.0, 2.0 });
        QVERIFY(pulse->animation()->currentTime() >= before);

        // Only the time changes here, from 2 s to 3 s one way, so the loop starts again near 0 and
        // lasts 2 x 3000 = 6000 ms.
        pulse->apply({ true, 0.0, 1.0, 3.0 });
        QVERIFY(pulse->isRunning());
        QVERIFY(pulse->animation()->currentTime() < before);
        QCOMPARE(pulse->animation()->duration(), 6000);

        pulse->hide();
        QVERIFY(!pulse->isRunning());
        QCOMPARE(pulse->opacity(), 0.0);
        pulse->show();
        QVERIFY(pulse->isRunning());

        pulse->apply({ false, 0.2, 1.0, 3.0 });
        QVERIFY(!pulse->isRunning());
        QCOMPARE(pulse->opacity(), 0.2);
    }

    void clicksPassThroughThePulse()
    {
        QWidget window;
        window.resize(200, 100);
        auto* button = new QPushButton(QStringLiteral("Under"), &window);
        button->setGeometry(20, 20, 120, 40);
        auto* pulse = new RenderPulse(new QWidget, &window);
        // The pulse fills the window and was created after the button, so it lies on top of it.
        pulse->setGeometry(0, 0, 200, 100);
        pulse->apply({ true, 0, 1, 1 });
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy clicked(button, &QPushButton::clicked);
        // The click goes to the window and not to the button, so Qt's own hit test picks the
        // receiver. The point (60, 40) is inside the button, which spans 20 to 140 across and 20
        // to 60 down.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 40));
        QCOMPARE(clicked.count(), 1);
    }

    void pulsingRingSitsOutsideItsTarget()
    {
        QWidget window;
        window.resize(300, 200);
        auto* target = new QPushButton(QStringLiteral("Review"), &window);
        target->setGeometry(50, 50, 100, 30);
        Pulsing ring(target, Qt::red);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(!ring.pulse());
        ring.setActive(true);
        QVERIFY(ring.pulse());
        // The ring reaches 3 pixels past the target on each side: 50 - 3 = 47, 100 + 6 = 106 and
        // 30 + 6 = 36.
        QCOMPARE(ring.pulse()->geometry(), QRect(47, 47, 106, 36));
        QCOMPARE(ring.pulse()->spec(), (PulseSpec { true, 0, 0.85, 0.9 }));
        QVERIFY(ring.pulse()->isRunning());
        ViewTests::saveScreenshot(&window, QStringLiteral("pulsing-ring"));
        ring.setActive(false);
        QVERIFY(!ring.pulse());
    }

    void pressedButtonShrinksUnlessMotionIsReduced()
    {
        PressButton button;
        button.setText(QStringLiteral("Chip"));
        button.resize(80, 30);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));

        Motion::setReduceMotion(false);
        // setDown() does not emit signals, so the test emits pressed() itself.
        button.setDown(true);
        emit button.pressed();
        // The target changes at once, while the content scale only gets there over the animation.
        QCOMPARE(button.targetScale(), 0.97);
        QTRY_COMPARE(button.contentScale(), 0.97);
        button.setDown(false);
        emit button.released();
        QTRY_COMPARE(button.contentScale(), 1.0);

        Motion::setReduceMotion(true);
        button.setDown(true);
        emit button.pressed();
        QCOMPARE(button.contentScale(), 1.0);
        button.setDown(false);
    }

    void routesAndTimings()
    {
        QVERIFY(sameColor(LiveRoutes::tint(LiveRoute::ableSet), rgb(0.25, 0.56, 1.0)));
        QVERIFY(sameColor(LiveRoutes::tint(LiveRoute::extensions), rgb(0.18, 0.78, 0.45)));
        QCOMPARE(Motion::open().milliseconds, 200);
        QCOMPARE(Motion::close().milliseconds, 160);
        QCOMPARE(Motion::move().milliseconds, 220);
        QCOMPARE(Motion::move().easing, QEasingCurve::InOutCubic);
        QCOMPARE(Motion::pressScale, 0.97);
    }
};

TRESSOM_VIEW_TEST(PulseAndPressTests)

#include "PulseAndPressTests.moc"
