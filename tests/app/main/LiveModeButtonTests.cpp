// The Live button in its three states and the glow over the running-order pane: images, tints,
// help texts, what a click calls, the Live version's colours, one polling loop however often the
// button is shown, and clicks passing through the glow.
#include "LiveFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "main/RunningOrderPane.h"
#include "livemode/FireGlow.h"
#include "livemode/LiveModeButton.h"
#include "ui/Motion.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QVariantAnimation>

using livetest::LiveWorld;
using ViewTests::sameColor;

namespace {

// The three help texts are compared whole with the button's tooltip, so a change of wording in the
// button has to be made here as well.
const QString offHelp = QStringLiteral("Tressom Live: edit the set that's open in Ableton");
const QString detectedHelp = QStringLiteral("Ableton is open. Tap to go Live.");
const QString onHelp = QStringLiteral("Live mode is on: edits go to the open set, and Build opens the result in Ableton. Tap to leave.");

// Works on its own copy, so the caller's colour stays as it was. The given alpha replaces the old
// one and is not multiplied with it: a colour at 0.5 passed with 0.85 comes back at 0.85.
QColor withAlpha(QColor c, double a)
{
    c.setAlphaF(float(a));
    return c;
}

} // namespace

// Each slot builds its own worlds and panes, so no Live mode or version carries over from one to
// the next. The world is declared before its pane because the pane is given the world's model by
// reference and must be destroyed first. Motion's reduce-motion setting is static and outlives a
// slot, so the slots that switch it on switch it off again.
class LiveModeButtonTests : public QObject {
    Q_OBJECT
private slots:
    void threeStatesAndWhatAClickCalls()
    {
        LiveWorld quiet(false);
        RunningOrderPane quietPane(*quiet.model);
        quietPane.resize(520, 640);
        quietPane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&quietPane));
        LiveModeButton& off = *quietPane.liveModeButton();
        QCOMPARE(off.text(), QStringLiteral("Live"));
        QCOMPARE(off.imageName(), QStringLiteral("dot.radiowaves.left.and.right"));
        QVERIFY(!off.imagePulsing());
        // The expected tint comes from the button's own palette, not from fixed numbers, so the
        // check holds under a light or a dark theme.
        QVERIFY(sameColor(off.tint(), withAlpha(TextStyles::secondary(off.palette()), 0.25)));
        QCOMPARE(off.foreground(), off.palette().color(QPalette::WindowText));
        QCOMPARE(off.toolTip(), offHelp);
        QVERIFY(!quietPane.fireGlow()->isActive());
        // Active and hidden are asked separately because they part ways when Live mode ends: the
        // glow stops being active at once but is hidden only some time later.
        QVERIFY(quietPane.fireGlow()->isHidden());
        ViewTests::saveScreenshot(&quietPane, QStringLiteral("live-button-off"));

        LiveWorld w;
        RunningOrderPane pane(*w.model);
        pane.resize(520, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        LiveModeButton& button = *pane.liveModeButton();
        // Shown, the button started the polling that finds the bridge.
        QVERIFY(QTest::qWaitFor([&] { return w.live->detected(); }, livetest::waitMs));
        QVERIFY(button.imagePulsing());
        QVERIFY(sameColor(button.tint(), withAlpha(LiveModeButton::accent(LiveVersion::live12), 0.85)));
        QCOMPARE(button.foreground(), QColor(Qt::white));
        QCOMPARE(button.toolTip(), detectedHelp);
        ViewTests::saveScreenshot(&pane, QStringLiteral("live-button-detected"));

        // A click only switches Live mode through the model.
        button.click();
        QVERIFY(w.model->liveMode());
        QCOMPARE(button.imageName(), QStringLiteral("flame.fill"));
        QVERIFY(!button.imagePulsing());
        QVERIFY(sameColor(button.tint(), QColor::fromRgbF(1.0f, 0.42f, 0.10f)));
        QCOMPARE(button.toolTip(), onHelp);
        QVERIFY(pane.fireGlow()->isActive());
        // The glow fades in, so its presence is waited for; it need not be full right after the
        // click.
        QVERIFY(QTest::qWaitFor([&] { return pane.fireGlow()->presence() >= 1.0; }, 2000));
        QVERIFY(pane.fireGlow()->pulse()->isRunning());
        // The extra parentheses keep the commas inside the braces from being read as further macro
        // arguments.
        QCOMPARE(pane.fireGlow()->pulse()->spec(), (PulseSpec { true, 0.0, 1.0, 1.0 }));
        // This wait serves only the screenshot, which then shows the glow with its pulse under
        // way; no check depends on it.
        QTest::qWait(500);
        ViewTests::saveScreenshot(&pane, QStringLiteral("live-button-on-glow-live12"));

        button.click();
        QVERIFY(!w.model->liveMode());
        QVERIFY(!pane.fireGlow()->isActive());
        QVERIFY(QTest::qWaitFor([&] { return pane.fireGlow()->isHidden(); }, 2000));
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // Compares the button with its own earlier state, so whatever Live mode sets on it must be
    // undone completely. The quiet world will do, since the model enters Live mode here without
    // anything being detected first.
    void leavingLiveModeGivesBackTheFirstColours()
    {
        LiveWorld quiet(false);
        RunningOrderPane pane(*quiet.model);
        pane.resize(520, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        LiveModeButton& button = *pane.liveModeButton();
        const QColor firstTint = button.tint();
        const QColor firstText = button.foreground();
        // The style sheet is kept too, because a leftover rule in it could change the look while
        // the tint and foreground still read as before.
        const QString firstSheet = button.styleSheet();
        // Ties the remembered colour to the palette; otherwise a wrong colour that was merely the
        // same before and after would pass.
        QCOMPARE(firstText, pane.palette().color(QPalette::WindowText));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(quiet.model->liveMode());
        QCOMPARE(button.foreground(), QColor(Qt::white));
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(!quiet.model->liveMode());
        QCOMPARE(button.tint(), firstTint);
        QCOMPARE(button.foreground(), firstText);
        QCOMPARE(button.styleSheet(), firstSheet);
        ViewTests::saveScreenshot(&pane, QStringLiteral("live-button-after-live-mode"));
    }

    void liveElevenTurnsItBlueWithoutASecondPoll()
    {
        LiveWorld w;
        RunningOrderPane pane(*w.model);
        pane.resize(520, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        QCOMPARE(w.live->preferredMajor(), 12);
        QVERIFY(QTest::qWaitFor([&] { return w.live->detected(); }, livetest::waitMs));

        w.model->setLiveVersion(LiveVersion::live11);
        // Read straight after the change with no wait: the model has to hand the version on within
        // the call.
        QCOMPARE(w.live->preferredMajor(), 11);
        QVERIFY(sameColor(LiveModeButton::accent(LiveVersion::live11), QColor::fromRgbF(0.36f, 0.66f, 0.92f)));
        QVERIFY(sameColor(pane.liveModeButton()->tint(), withAlpha(QColor::fromRgbF(0.36f, 0.66f, 0.92f), 0.85)));
        const auto colors = FireGlow::gradientColors(LiveVersion::live11);
        QCOMPARE(colors.size(), size_t(8));
        QCOMPARE(colors.front(), QColor(Qt::blue));
        QCOMPARE(colors[1], QColor(Qt::cyan));
        QVERIFY(sameColor(FireGlow::glowColor(LiveVersion::live11), QColor::fromRgbF(0.36f, 0.66f, 0.92f)));
        QVERIFY(FireGlow::gradientColors(LiveVersion::live12).front() != QColor(Qt::blue));

        // Shown again, the button does not start a second loop: pings keep one per cycle.
        QElapsedTimer clock;
        clock.start();
        // The count starts from here because the first loop has been pinging since the pane was
        // shown. The clock is started just before it, so the measured time covers every ping
        // counted.
        const int before = w.bridge->count(QStringLiteral("/zelk/ping"));
        pane.liveModeButton()->hide();
        pane.liveModeButton()->show();
        pane.hide();
        pane.show();
        QTest::qWait(600);
        // Allows one ping per 60 ms plus two for cycles cut at either end. A wait of 600 ms gives
        // 600 / 60 + 2 = 12, while two loops would send about 20. The time is measured, so a slow
        // machine that stretches the wait raises the limit with it. Only too many pings fail;
        // fewer pass.
        const int cycles = int(clock.elapsed() / 60) + 2;
        QVERIFY2(w.bridge->count(QStringLiteral("/zelk/ping")) - before <= cycles, "one ping per port per cycle");

        // Must be set before the click, since the presence is read right after it with no time for
        // a fade.
        Motion::setReduceMotion(true);
        pane.liveModeButton()->click();
        QCOMPARE(pane.fireGlow()->presence(), 1.0); // no fade with reduce motion
        Motion::setReduceMotion(false);
        // Adopting the open set may switch the version to the connected Live's; the picture is Live 11's.
        QVERIFY(w.idle());
        w.model->setLiveVersion(LiveVersion::live11);
        QTest::qWait(500);
        ViewTests::saveScreenshot(&pane, QStringLiteral("live-button-on-glow-live11"));
    }

    void thePaneTitleFollowsTheLiveVersion()
    {
        LiveWorld w;
        RunningOrderPane pane(*w.model);
        pane.resize(520, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // True when title and flame both carry the version's accent. The title is searched for the
        // colour's hex name, so 0.36, 0.66, 0.92 is looked for as "color:#5ca8eb". The flame is
        // drawn afresh at the same size and compared pixel by pixel; the null test comes first so
        // that no symbol is asked for at an empty size.
        const auto shows = [&](LiveVersion version) {
            const QColor accent = LiveModeButton::accent(version);
            const QPixmap flame = pane.liveFlame()->pixmap();
            return pane.liveTitle()->text().contains(QStringLiteral("color:") + accent.name()) && !flame.isNull()
                && flame.toImage() == SymbolIcon::pixmap(QStringLiteral("flame.fill"), flame.size(), accent).toImage();
        };
        // Before any reading the title is "Live"; orange for Live 12, blue for Live 11.
        w.model->setLiveMode(true);
        QVERIFY(pane.liveTitle()->isVisible());
        QVERIFY(pane.liveFlame()->isVisible());
        // The angle brackets make "Live" the whole text of its element, so a longer name that
        // merely contains the word does not match.
        QVERIFY(pane.liveTitle()->text().contains(QStringLiteral(">Live<")));
        QVERIFY(shows(LiveVersion::live12));
        w.model->setLiveVersion(LiveVersion::live11);
        QVERIFY(shows(LiveVersion::live11));
        // Shows that the helper can tell the two versions apart, and that nothing orange was left
        // behind.
        QVERIFY(!shows(LiveVersion::live12));
        // With the open set read, its name in the same colour; back to Live 12, orange again.
        QVERIFY(w.goLive());
        QVERIFY(QTest::qWaitFor([&] { return pane.liveTitle()->text().contains(w.live->scene()->displayName()); }, livetest::waitMs));
        // Asks the model which version holds, because reading the open set may have changed it
        // from the Live 11 set above.
        QVERIFY(shows(w.model->liveVersion()));
        w.model->setLiveVersion(LiveVersion::live12);
        QVERIFY(shows(LiveVersion::live12));
        w.model->setLiveMode(false);
        QVERIFY(!pane.liveTitle()->isVisible());
        QVERIFY(!pane.liveFlame()->isVisible());
    }

    // The title is the open set's file name, else the name the bridge gives, else "Untitled".
    void thePaneTitleNamesTheOpenSet()
    {
        // A null path or name means that the field is absent from the scene, not that it is empty.
        struct Case {
            const char* path;
            const char* name;
            const char* title;
        };
        // The cases follow the order of fallback. In the first both fields are given and differ,
        // which shows that the file name wins over "Spring".
        for (const Case& c : { Case { "/Gigs/Spring Tour.als", "Spring", "Spring Tour.als" }, Case { nullptr, "Spring", "Spring" },
                               Case { nullptr, nullptr, "Untitled" } }) {
            QJsonObject fixture = FakeBridge::fixture(QStringLiteral("inspector-scene"));
            QJsonObject scene = fixture.value(QStringLiteral("scene")).toObject();
            // Both fields go first, so a case with null does not keep the values the fixture came
            // with.
            scene.remove(QStringLiteral("path"));
            scene.remove(QStringLiteral("name"));
            if (c.path)
                scene.insert(QStringLiteral("path"), QString::fromUtf8(c.path));
            if (c.name)
                scene.insert(QStringLiteral("name"), QString::fromUtf8(c.name));
            // toObject gave a copy, so the changed scene has to be put back or the bridge would
            // serve the old one.
            fixture.insert(QStringLiteral("scene"), scene);
            LiveWorld w(true, fixture);
            RunningOrderPane pane(*w.model);
            pane.resize(520, 640);
            pane.show();
            QVERIFY(QTest::qWaitForWindowExposed(&pane));
            QVERIFY(w.goLive());
            // The brackets matter here: without them "Spring" would also be found in "Spring
            // Tour.als".
            QVERIFY2(QTest::qWaitFor([&] { return pane.liveTitle()->text().contains(QStringLiteral(">") + QString::fromUtf8(c.title) + QStringLiteral("<")); },
                                     livetest::waitMs),
                     qPrintable(pane.liveTitle()->text()));
        }
    }

    void clicksPassThroughTheGlow()
    {
        LiveWorld w;
        w.order({ livetest::orderSong(QStringLiteral("A")) });
        RunningOrderPane pane(*w.model);
        pane.resize(520, 640);
        pane.show();
        QVERIFY(QTest::qWaitForWindowExposed(&pane));
        // Without a fade the glow is there at once, so the checks below need no wait.
        Motion::setReduceMotion(true);
        w.model->setLiveMode(true);
        Motion::setReduceMotion(false);
        QVERIFY(pane.fireGlow()->isVisible());
        // The glow covers the whole pane, the Review button included, so every click in the pane
        // depends on its letting the mouse through.
        QCOMPARE(pane.fireGlow()->geometry(), pane.rect());
        QVERIFY(pane.fireGlow()->testAttribute(Qt::WA_TransparentForMouseEvents));
        // What a click at the Review button's centre reaches is the button, not the glow.
        const QPoint centre = pane.reviewButton()->mapTo(&pane, pane.reviewButton()->rect().center());
        // childAt skips widgets that are transparent for mouse events, as the delivery of a real
        // click does. The cast gives both sides the same pointer type, which QCOMPARE needs.
        QCOMPARE(pane.childAt(centre), static_cast<QWidget*>(pane.reviewButton()));
        QStringList opened;
        // Notes the id of the window asked for, so the click can be checked by what it requests.
        pane.setOpenWindow([&](const QString& id) { opened << id; });
        QTest::mouseClick(pane.childAt(centre), Qt::LeftButton);
        QCOMPARE(opened, QStringList { QStringLiteral("setupReview") });

        // The glow's image: strokes near the edge, nothing in the middle.
        const QImage layer = FireGlow::layer(QSize(200, 160), LiveVersion::live12, 4.5, 18);
        // Both points lie at half the height of 160: x = 5 is near the left edge, x = 100 is the
        // middle of the 200 width. Near the edge any opacity will do, but the middle must be fully
        // clear.
        QVERIFY(qAlpha(layer.pixel(5, 80)) > 0);
        QCOMPARE(qAlpha(layer.pixel(100, 80)), 0);
    }
};

TRESSOM_VIEW_TEST(LiveModeButtonTests)

#include "LiveModeButtonTests.moc"
