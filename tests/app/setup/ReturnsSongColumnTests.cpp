// The song column of the Returns page: the overview's songs, the focused song with its pill and
// capsules, the way back to the overview, and "Add Return" with its dimmed new final return.
// Screenshots go to build/screenshots.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/ReturnsReviewView.h"
#include "setup/RoutingCanvas.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

using namespace setuptest;

namespace {

using Lists = ReturnsLists;

QGraphicsOpacityEffect* fadeOf(QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (auto* effect = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()))
            return effect;
    return nullptr;
}

QStringList labelTexts(QWidget* w)
{
    QStringList out;
    for (QLabel* l : w->findChildren<QLabel*>())
        out.append(l->text());
    return out;
}

} // namespace

class ReturnsSongColumnTests : public QObject {
    Q_OBJECT
private slots:
    void overview()
    {
        Harness h;
        Lists l;
        l.apply(h.m());
        ReturnsReviewView page(h.m());
        QVERIFY(page.songHeader(0) && page.songHeader(2) && !page.songHeader(1));
        h.m().setSongReturnRows({});
        page.refreshNow();
        QVERIFY(labelTexts(page.routingArea()).contains(QStringLiteral("No returns in these songs.")));
    }

    void focusedSong()
    {
        Harness h;
        Lists l;
        l.apply(h.m());
        ReturnsReviewView page(h.m());
        page.resize(1000, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.toggleSongCollapsed(0);
        page.focusSong(2);
        page.refreshNow();
        QCOMPARE(page.routingArea()->findChild<QLabel*>(QStringLiteral("focusedSongTitle"))->text(), QStringLiteral("Gamma"));
        QVERIFY(labelTexts(page.routingArea()).contains(QStringLiteral("in the song's order \u00b7 route each track")));
        // The first return (local 1) is the pill, with the output of the final it feeds.
        QWidget* pill = page.returnPill(l.s2first.id);
        QVERIFY(pill);
        QVERIFY(labelTexts(pill).contains(QStringLiteral("Gamma")));
        QCOMPARE(pill->findChild<QLabel*>(QStringLiteral("pillOutput"))->text(), QStringLiteral("\u00b7 Ext. Out 1/2"));
        QWidget* capsule = page.returnCapsule(l.s2other.id);
        QVERIFY(capsule);
        QCOMPARE(capsule->property("returnColor").value<QColor>(), page.review().finalReturnColor(l.c.id));
        QVERIFY(page.dots().contains(ReturnsReview::anchorID(l.s2first.id)));
        QTRY_VERIFY(!page.routingCanvas()->drawnLines().empty());
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-focused-song"));

        // A track skipping to a final draws an arch.
        auto tracks = l.tracks;
        tracks[2].redirectFinalID = l.a.id;
        h.m().setSongTrackRows(tracks);
        page.refreshNow();
        auto hasSkip = [&page] {
            const auto drawn = page.routingCanvas()->drawnLines();
            return std::any_of(drawn.begin(), drawn.end(), [](const RoutingCanvas::Drawn& d) { return d.line.kind == RouteLine::Kind::skip; });
        };
        QTRY_VERIFY(hasSkip());
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-focused-song-skip"));

        // A pill whose final is gone: the song return's own label.
        auto finals = h.m().finalReturns();
        finals.erase(finals.begin() + 1);
        h.m().setFinalReturns(finals);
        page.refreshNow();
        QCOMPARE(page.returnPill(l.s2first.id)->findChild<QLabel*>(QStringLiteral("pillOutput"))->text(), QStringLiteral("\u00b7 Main"));

        // Back to the overview, collapsed as before.
        page.backButton()->click();
        page.refreshNow();
        QVERIFY(!page.focusedSong());
        QVERIFY(page.collapsedSongs().contains(0));
        QVERIFY(page.songHeader(0));

        // A focused song without return rows shows the overview and keeps the focus.
        page.focusSong(0);
        h.m().setSongReturnRows({ l.s2first });
        page.refreshNow();
        QCOMPARE(page.focusedSong(), std::optional<int64_t>(0));
        QVERIFY(page.songHeader(2));
        QVERIFY(!page.returnPill(l.s2first.id));
        h.m().setSongReturnRows({ l.s2first, l.s0 });
        page.refreshNow();
        QVERIFY(page.returnPill(l.s0.id));
    }

    void addReturnDimmedUntilUsed()
    {
        Harness h;
        Lists l;
        h.m().setFinalReturns({ l.a, l.b });
        ZelkModel::SongReturnRow r = l.s0;
        h.m().setSongReturnRows({ r, songReturn(0, 1, QStringLiteral("B-Delay"), l.b.id) });
        h.m().setSongTrackRows({ track(0, QStringLiteral("Drums"), 0) });
        ReturnsReviewView page(h.m());
        page.resize(1000, 600);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        const int paints = page.routingCanvas()->paintCount();
        page.addReturnButton()->click();
        QCOMPARE(h.m().finalReturns().size(), size_t(3));
        const auto added = h.m().finalReturns().back();
        QCOMPARE(added.name, QStringLiteral("Return"));
        QCOMPARE(added.outputLabel, QStringLiteral("Main"));
        page.refreshNow();
        QCOMPARE(page.finalLetter(added.id)->text(), QStringLiteral("C"));
        QGraphicsOpacityEffect* fade = fadeOf(page.finalLetter(added.id));
        QVERIFY(fade);
        QCOMPARE(fade->opacity(), 0.4);
        QCOMPARE(page.finalNameField(added.id)->parentWidget()->parentWidget()->layout()->contentsMargins().left(), 30);
        // The overlay repainted for the new row.
        QTRY_VERIFY(page.routingCanvas()->paintCount() > paints);

        // Routing a track to it brings it back in place.
        auto tracks = h.m().songTrackRows();
        tracks[0].redirectFinalID = added.id;
        h.m().setSongTrackRows(tracks);
        page.refreshNow();
        QVERIFY(!fadeOf(page.finalLetter(added.id)));
    }

    // "&" is no shortcut mark in a name: each final return is listed and chosen as it is named.
    void namesWithAmpersandsAreListedAndChosenAsTheyAre()
    {
        for (const QString& name : { QStringLiteral("Rock & Roll"), QStringLiteral("A&&B"), QStringLiteral("&") }) {
            Harness h;
            Lists l;
            l.c.name = name;
            l.apply(h.m());
            ReturnsReviewView page(h.m());
            page.resize(1000, 600);
            page.show();
            QVERIFY(QTest::qWaitForWindowExposed(&page));
            QToolButton* menu = page.songReturnMenu(l.s0.id);
            QVERIFY(menu);
            bool listed = false;
            ViewTests::chooseShownInPopup(QStringLiteral("C \u00B7 ") + name, &listed);
            QTest::mouseClick(menu, Qt::LeftButton);
            QVERIFY2(listed, qPrintable(name));
            QCOMPARE(h.m().songReturnRows().front().finalID, l.c.id);
        }
    }

    // A name longer than its field reads from its start, as built and after an edit is left.
    void longFinalNamesShowTheirStart()
    {
        Harness h;
        Lists l;
        l.a.name = QStringLiteral("Plate Room | EQ Eight");
        l.apply(h.m());
        ReturnsReviewView page(h.m());
        page.resize(860, 640);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Focus moves only in the active window; offscreen, a popup closed before may leave none.
        page.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&page));
        QLineEdit* field = page.finalNameField(l.a.id);
        QVERIFY(field);
        QVERIFY(field->fontMetrics().horizontalAdvance(field->text()) > field->contentsRect().width());
        QCOMPARE(field->cursorPosition(), 0);
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-long-final-name"));

        QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral(" 2"));
        QCOMPARE(h.m().finalReturns()[0].name, QStringLiteral("Plate Room | EQ Eight 2"));
        QLineEdit* typed = page.finalNameField(l.a.id);
        QTest::keyClick(typed, Qt::Key_Tab);
        QVERIFY(!typed->hasFocus());
        QCOMPARE(typed->cursorPosition(), 0);
    }
};

TRESSOM_VIEW_TEST(ReturnsSongColumnTests)
#include "ReturnsSongColumnTests.moc"
