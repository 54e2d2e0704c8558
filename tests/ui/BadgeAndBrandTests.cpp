// Version badges and pills, the update pill, return dots, symbols, and the brand views.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/BrandMark.h"
#include "ui/RenderPulse.h"
#include "ui/ReturnDotKey.h"
#include "ui/SymbolIcon.h"
#include "ui/UpdatePill.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using ViewTests::rgb;
using ViewTests::sameColor;

// Each slot builds its own widgets and reads their state back through getters, and a slot whose
// name has a _data twin runs once for every row of that twin. The missing-name lists of SymbolIcon
// and AssetImage are static and so outlive a slot, which is why init() empties them before every
// run. Checks on text, colour and size do the testing, while the saved screenshots are not
// compared with anything here.
class BadgeAndBrandTests : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        SymbolIcon::clearMissingNames();
        AssetImage::clearMissingNames();
    }

    void badgeLabelColour_data()
    {
        QTest::addColumn<QColor>("fill");
        QTest::addColumn<QColor>("label");
        QTest::addColumn<double>("outlineAlpha");
        QTest::newRow("Live 12 amber") << VersionAccent::live12Accent() << QColor(Qt::black) << 0.18;
        QTest::newRow("Live 11 blue") << VersionAccent::live11Accent() << QColor(Qt::white) << 0.0;
        // With equal channels a weighted brightness comes to 0.6 as well, so this row pins the
        // boundary to the white side, with no outline.
        QTest::newRow("grey of exactly 0.6") << QColor::fromRgbF(0.6f, 0.6f, 0.6f) << QColor(Qt::white) << 0.0;
        QTest::newRow("yellow") << QColor::fromRgbF(1, 1, 0) << QColor(Qt::black) << 0.18;
        // A default QColor is invalid. It has to be treated like a light fill, with a black label
        // and the faint outline.
        QTest::newRow("invalid") << QColor() << QColor(Qt::black) << 0.18;
    }
    void badgeLabelColour()
    {
        QFETCH(QColor, fill);
        QFETCH(QColor, label);
        QFETCH(double, outlineAlpha);
        QCOMPARE(VersionBadge::labelColor(fill), label);
        // QColor keeps its channels as integers, so an alpha of 0.18 does not come back exactly
        // and needs a tolerance.
        QVERIFY(qAbs(VersionBadge::outlineColor(fill).alphaF() - outlineAlpha) < 0.01);
    }

    void oneCharacterBadge()
    {
        VersionBadge badge(QStringLiteral("9"), VersionAccent::live12Accent());
        // One character alone would give a very narrow badge, so the width has a floor of 28.
        QVERIFY(badge.sizeHint().width() >= 28);
        QCOMPARE(badge.toolTip(), QStringLiteral("9 song"));
        QCOMPARE(badge.accessibleName(), QStringLiteral("9 song"));
        Pill pill(QStringLiteral("C#m"), Qt::red);
        // The pill is given an opaque red, yet its fill reports an alpha near 0.18: the tint is
        // thinned by the pill, not by the caller.
        QVERIFY(qAbs(pill.fillColor().alphaF() - 0.18) < 0.01);
    }

    void updatePillStates()
    {
        UpdatePill pill(QStringLiteral("0.1"), QStringLiteral("Check for Updates…"));
        // A spy records only what is emitted after it is made, so it has to exist before the
        // click.
        QSignalSpy clicked(&pill, &UpdatePill::clicked);
        pill.show();
        // The click further down goes through windowHandle(), which needs a window that is really
        // on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&pill));
        QCOMPARE(pill.text(), QStringLiteral("v0.1"));
        QCOMPARE(pill.toolTip(), QStringLiteral("Check for Updates…"));
        // While idle there is no pulse object at all, rather than one that is stopped.
        QVERIFY(!pill.pulse());
        QCOMPARE(pill.outlineColor().alpha(), 0);
        QVERIFY(qAbs(pill.fillColor().alphaF() - 0.14) < 0.01);
        // The expected colour is worked out from the pill's own palette, so the check holds under
        // a light or a dark desktop theme.
        QVERIFY(sameColor(pill.textColor(), [&] {
            QColor c = pill.palette().color(QPalette::WindowText);
            c.setAlphaF(0.55f);
            return c;
        }()));
        ViewTests::saveScreenshot(&pill, QStringLiteral("update-pill-idle"));

        pill.setUpdateAvailable(true);
        QCOMPARE(pill.toolTip(), QStringLiteral("A new version is available"));
        QVERIFY(pill.pulse());
        QVERIFY(pill.pulse()->isRunning());
        QCOMPARE(pill.pulse()->spec(), (PulseSpec { true, 0, 1, 1.2 }));
        // Only the hue is compared, which leaves saturation, brightness and alpha of the orange
        // text free to differ.
        QCOMPARE(pill.textColor().hue(), QColor(255, 149, 0).hue());
        QVERIFY(qAbs(pill.outlineColor().alphaF() - 0.25) < 0.01);
        ViewTests::saveScreenshot(&pill, QStringLiteral("update-pill-available"));

        // The pulse lies over the capsule; the click still reaches the pill.
        QTest::mouseClick(pill.windowHandle(), Qt::LeftButton, {}, pill.rect().center());
        QCOMPARE(clicked.count(), 1);

        // An empty version leaves the bare prefix, with no placeholder after it.
        pill.setVersion(QString());
        QCOMPARE(pill.text(), QStringLiteral("v"));
    }

    void laterReturnDotWins()
    {
        QWidget page;
        auto* first = new QWidget(&page);
        first->setGeometry(10, 10, 8, 8);
        auto* second = new QWidget(&page);
        second->setGeometry(100, 40, 8, 8);
        ReturnDots gathered;
        // reduce() merges a batch into what is already gathered. After the second batch "row-1"
        // has moved from the first widget to the second and "row-2" is new, which makes two
        // entries and not three.
        ReturnDotKey::reduce(gathered, { { QStringLiteral("row-1"), ReturnDotKey::centreOf(first) } });
        ReturnDotKey::reduce(gathered, { { QStringLiteral("row-1"), ReturnDotKey::centreOf(second) },
                                           { QStringLiteral("row-2"), ReturnDotKey::centreOf(first) } });
        QCOMPARE(gathered.size(), 2);
        // The second widget starts at (100, 40) and is 8 by 8, so its centre in page coordinates
        // is (104, 44).
        QCOMPARE(*gathered.value(QStringLiteral("row-1")).resolve(&page), QPointF(104, 44));
        // The gathered dot outlives its widget here. Resolving it afterwards has to give nothing
        // instead of reaching for the deleted widget.
        delete second;
        QVERIFY(!gathered.value(QStringLiteral("row-1")).resolve(&page));
    }

    void symbolsAreTintedAndMissingOnesRecorded()
    {
        const QPixmap drawn = SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(24, 24), Qt::red);
        QCOMPARE(drawn.size(), QSize(24, 24));
        // This has to be checked before the unknown name is asked for below, which adds an entry
        // to the same list.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
        const QImage image = drawn.toImage();
        // A point on the ring is the asked colour; the cross in the middle is cut out.
        QCOMPARE(image.pixelColor(12, 4).rgb(), QColor(Qt::red).rgb());
        QCOMPARE(image.pixelColor(12, 12).alpha(), 0);

        const QPixmap missing = SymbolIcon::pixmap(QStringLiteral("no.such.symbol"), QSize(16, 16), Qt::black);
        // An unknown symbol still gives a pixmap of the requested size, so a layout around it
        // keeps its shape.
        QCOMPARE(missing.size(), QSize(16, 16));
        QCOMPARE(SymbolIcon::missingNames(), QStringList { QStringLiteral("no.such.symbol") });
    }

    void brandMarkFollowsTheAppearance()
    {
        QWidget host;
        auto* layout = new QHBoxLayout(&host);
        auto* pill = new UpdatePill(QStringLiteral("0.1"), QStringLiteral("Check for Updates…"));
        auto* mark = new BrandMark(QStringLiteral("Tres"), QStringLiteral("som"), VersionAccent::live12Accent(),
            QStringLiteral("Tressom"), pill);
        // The layout is installed on host, so adding the mark makes host its parent and the mark
        // is deleted with it.
        layout->addWidget(mark);
        QPalette light = host.palette();
        // Setting the window colour explicitly keeps the test independent of the desktop theme.
        // Children inherit the palette of host, and the mark picks its image and lead colour to
        // suit.
        light.setColor(QPalette::Window, QColor(236, 236, 236));
        host.setPalette(light);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(mark->markImageName(), QStringLiteral("AppMarkColorLight"));
        QVERIFY(sameColor(mark->leadColor(), BrandColors::ink()));
        QCOMPARE(mark->wordmarkText(), QStringLiteral("Tressom"));
        QCOMPARE(mark->accessibleName(), QStringLiteral("Tressom"));
        QCOMPARE(mark->trailing(), pill);
        ViewTests::saveScreenshot(&host, QStringLiteral("brand-mark-light"));

        QPalette dark = light;
        dark.setColor(QPalette::Window, QColor(30, 30, 32));
        dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
        host.setPalette(dark);
        // No events are processed after setPalette(), so the mark must already answer for the new
        // palette when it returns.
        QCOMPARE(mark->markImageName(), QStringLiteral("AppMarkColor"));
        QVERIFY(sameColor(mark->leadColor(), BrandColors::paper()));
        QVERIFY(sameColor(mark->tailColor(), VersionAccent::live12Accent()));
        ViewTests::saveScreenshot(&host, QStringLiteral("brand-mark-dark"));
        // Both the light and the dark image have been asked for by now, so an empty list means
        // that neither was missing.
        QVERIFY(AssetImage::missingNames().isEmpty());
    }

    void aboutVersionLine_data()
    {
        QTest::addColumn<QString>("version"); // "-" for none
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("version and build") << "2.1" << "57" << "Version 2.1 (57)";
        QTest::newRow("no build") << "2.1" << "" << "Version 2.1";
        // Without a version the line falls back to 1.0 but still shows the build.
        QTest::newRow("no version") << "-" << "57" << "Version 1.0 (57)";
    }
    void aboutVersionLine()
    {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        // The column holds plain strings, so "-" is turned into an empty optional here, while an
        // empty build is passed on as it is.
        QCOMPARE(AppAboutView::versionLine(version == "-" ? std::nullopt : std::optional<QString>(version), build), line);
    }

    void aboutViewIsFixedAndDark()
    {
        AppAboutView about(QStringLiteral("Tres"), QStringLiteral("som"), VersionAccent::live12Accent(),
            QStringLiteral("Finished songs → one Ableton set"),
            QStringLiteral("Builds one gapless Live set\nfor the whole show."));
        about.show();
        QVERIFY(QTest::qWaitForWindowExposed(&about));
        QCOMPARE(about.size(), QSize(420, 470));
        // Equal minimum and maximum sizes are what keep the user from resizing the window.
        QCOMPARE(about.minimumSize(), about.maximumSize());
        // None of the constructor arguments carries a version, so this number comes from outside
        // the test and must be kept in step with it.
        QCOMPARE(about.versionText(), QStringLiteral("Version 0.1"));
        const QStringList texts = [&] {
            QStringList all;
            for (QLabel* label : about.findChildren<QLabel*>())
                all << label->text();
            return all;
        }();
        // contains() on a string list compares whole entries, so one label must hold exactly this
        // text.
        QVERIFY(texts.contains(QStringLiteral("Finished songs → one Ableton set")));
        ViewTests::saveScreenshot(&about, QStringLiteral("about-view"));
        QVERIFY(AssetImage::missingNames().isEmpty());
    }
};

TRESSOM_VIEW_TEST(BadgeAndBrandTests)

#include "BadgeAndBrandTests.moc"
