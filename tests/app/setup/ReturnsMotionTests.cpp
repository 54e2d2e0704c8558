// The short motions of the Returns page and the Track Rules sheet: the left column's
// transitions (focusing a song and back, collapsing, a drop), a final return coming into and out
// of use, the room a drop mark opens, and the sheet's collapse and drops. Each animation's time
// is stepped by hand. Also where the focused song's rows stand, and the sheet's category header.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "common/Indicators.h"
#include "setup/RememberedDefaultsView.h"
#include "setup/ReturnsReviewView.h"
#include "setup/RoutingCanvas.h"
#include "setup/SnapshotTransition.h"
#include "setup/TrackDropTarget.h"
#include "ui/Motion.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace setuptest;

namespace {

// The shared lists with a tagged track in song 2.
struct ListsWithVox : ReturnsLists {
    ListsWithVox() { tracks.push_back(track(2, QStringLiteral("Lead Vox [noshift]"), 1)); }
};

void stepTo(QVariantAnimation* animation, int milliseconds)
{
    if (animation->state() == QAbstractAnimation::Running)
        animation->pause();
    animation->setCurrentTime(milliseconds);
}

void show(QWidget& w, QSize size)
{
    w.resize(size);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
}

// The row of a final return: its card's holder.
QWidget* finalRow(ReturnsReviewView& page, const QUuid& id) { return page.finalNameField(id)->parentWidget()->parentWidget(); }

double finalRowOpacity(ReturnsReviewView& page, const QUuid& id)
{
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(finalRow(page, id)->graphicsEffect());
    return effect ? effect->opacity() : 1.0;
}

int finalRowShift(ReturnsReviewView& page, const QUuid& id) { return finalRow(page, id)->layout()->contentsMargins().left(); }

void dragOver(QWidget* target, const QString& text, bool leave = false)
{
    if (leave) {
        QDragLeaveEvent e;
        QApplication::sendEvent(target, &e);
        return;
    }
    QMimeData data;
    data.setText(text);
    QDragEnterEvent e(target->rect().center(), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &e);
}

} // namespace

class ReturnsMotionTests : public QObject {
    Q_OBJECT
private slots:
    void init() { Motion::setReduceMotion(false); }
    void cleanup() { Motion::setReduceMotion(true); }

    void focusingScalesAndFades()
    {
        Harness h;
        ListsWithVox l;
        l.apply(h.m());
        ReturnsReviewView page(h.m());
        show(page, { 1000, 640 });
        RoutingCanvas* canvas = page.routingCanvas();

        page.focusSong(2);
        page.refreshNow();
        SnapshotTransition* in = page.leftColumnTransition();
        QVERIFY(in);
        // Held still while the rest of the page settles.
        in->animation()->pause();
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        // The song grows in from 0.85 while the overview grows away towards 1.12.
        QCOMPARE(in->style().arrivingScale, 0.85);
        QCOMPARE(in->style().leavingScale, 1.12);
        QCOMPARE(in->animation()->duration(), Motion::move().milliseconds);
        QCOMPARE(in->style().easing, Motion::move().easing);
        QCOMPARE(in->geometry(), page.leftColumnScroll()->viewport()->geometry());
        stepTo(in->animation(), 0);
        QCOMPARE(in->arrivingScale(), 0.85);
        QCOMPARE(in->arrivingOpacity(), 0.0);
        QCOMPARE(in->leavingOpacity(), 1.0);
        QCOMPARE(canvas->linesOpacity(), 0.0);
        stepTo(in->animation(), Motion::move().milliseconds / 2);
        QVERIFY(in->arrivingScale() > 0.85 && in->arrivingScale() < 1);
        QVERIFY(in->leavingScale() > 1 && in->leavingScale() < 1.12);
        QVERIFY(in->arrivingOpacity() > 0 && in->arrivingOpacity() < 1);
        QCOMPARE(canvas->linesOpacity(), in->arrivingOpacity());
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-focus-transition-midway"));
        stepTo(in->animation(), Motion::move().milliseconds);
        QTRY_VERIFY(!page.leftColumnTransition());
        QCOMPARE(canvas->linesOpacity(), 1.0);
        QVERIFY(page.returnPill(l.s2first.id)->isVisible());

        // Back: the overview settles from 1.12 while the song shrinks to 0.85.
        page.backButton()->click();
        page.refreshNow();
        SnapshotTransition* out = page.leftColumnTransition();
        QVERIFY(out);
        QCOMPARE(out->style().arrivingScale, 1.12);
        QCOMPARE(out->style().leavingScale, 0.85);
        stepTo(out->animation(), Motion::move().milliseconds);
        QTRY_VERIFY(!page.leftColumnTransition());
        QVERIFY(page.songHeader(0)->isVisible());
        QVERIFY(!page.focusedSong());

        // Collapsing cross-fades in 0.18 s; with reduced motion nothing runs.
        page.toggleSongCollapsed(0);
        page.refreshNow();
        SnapshotTransition* collapse = page.leftColumnTransition();
        QVERIFY(collapse);
        QCOMPARE(collapse->style().arrivingScale, 1.0);
        QCOMPARE(collapse->style().leavingScale, 1.0);
        QCOMPARE(collapse->animation()->duration(), 180);
        QCOMPARE(collapse->style().easing, Motion::move().easing);
        stepTo(collapse->animation(), 180);
        QTRY_VERIFY(!page.leftColumnTransition());
        Motion::setReduceMotion(true);
        page.toggleSongCollapsed(0);
        page.focusSong(2);
        page.refreshNow();
        QVERIFY(!page.leftColumnTransition());
        QCOMPARE(canvas->linesOpacity(), 1.0);
    }

    void focusedRowsStandRightAligned()
    {
        Harness h;
        ListsWithVox l;
        l.apply(h.m());
        Motion::setReduceMotion(true);
        ReturnsReviewView page(h.m());
        show(page, { 1000, 640 });
        page.focusSong(2);
        page.refreshNow();
        // The new rows show themselves, then lay out.
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
        std::optional<int> right;
        int left = INT_MAX;
        for (const auto& row : page.review().songTrackRowsOfSong(2)) {
            QWidget* holder = page.routeChip(row.id)->parentWidget();
            const QRect at(holder->mapTo(&page, QPoint(0, 0)), holder->size());
            if (right)
                QCOMPARE(at.right(), *right);
            right = at.right();
            left = std::min(left, at.left());
        }
        QVERIFY(right);
        // The tracks stand at the leading side, the returns past a gap of at least 56.
        QVERIFY(left < page.width() / 4);
        const QWidget* capsule = page.returnCapsule(l.s2other.id);
        QVERIFY(capsule->mapTo(&page, QPoint(0, 0)).x() >= *right + 56);
    }

    void finalReturnSlidesIntoUse()
    {
        Harness h;
        ListsWithVox l;
        h.m().setFinalReturns({ l.a, l.b });
        h.m().setSongReturnRows({ l.s0, songReturn(0, 1, QStringLiteral("B-Delay"), l.b.id) });
        h.m().setSongTrackRows({ track(0, QStringLiteral("Drums"), 0) });
        ReturnsReviewView page(h.m());
        show(page, { 1000, 600 });
        page.addReturnButton()->click();
        page.refreshNow();
        const QUuid added = h.m().finalReturns().back().id;
        // New and unused: aside and faded from the start, nothing to animate.
        QVERIFY(!page.finalReturnMotion(added));
        QCOMPARE(finalRowShift(page, added), 30);
        QCOMPARE(finalRowOpacity(page, added), 0.4);

        auto tracks = h.m().songTrackRows();
        tracks[0].redirectFinalID = added;
        h.m().setSongTrackRows(tracks);
        page.refreshNow();
        QVariantAnimation* motion = page.finalReturnMotion(added);
        QVERIFY(motion);
        QCOMPARE(motion->state(), QAbstractAnimation::Running);
        QCOMPARE(motion->duration(), Motion::move().milliseconds);
        QCOMPARE(motion->easingCurve().type(), Motion::move().easing);
        stepTo(motion, 0);
        QCOMPARE(finalRowShift(page, added), 30);
        QCOMPARE(finalRowOpacity(page, added), 0.4);
        stepTo(motion, Motion::move().milliseconds / 2);
        QVERIFY(finalRowShift(page, added) > 0 && finalRowShift(page, added) < 30);
        QVERIFY(finalRowOpacity(page, added) > 0.4 && finalRowOpacity(page, added) < 1);
        const int paints = page.routingCanvas()->paintCount();
        stepTo(motion, Motion::move().milliseconds);
        QCOMPARE(motion->state(), QAbstractAnimation::Stopped);
        QCOMPARE(finalRowShift(page, added), 0);
        QVERIFY(!finalRow(page, added)->graphicsEffect());
        // Its dot moved: the lines follow.
        QTRY_VERIFY(page.routingCanvas()->paintCount() > paints);

        // Out of use again: back aside, faded.
        tracks[0].redirectFinalID.reset();
        h.m().setSongTrackRows(tracks);
        page.refreshNow();
        motion = page.finalReturnMotion(added);
        QVERIFY(motion);
        stepTo(motion, Motion::move().milliseconds);
        QCOMPARE(finalRowShift(page, added), 30);
        QCOMPARE(finalRowOpacity(page, added), 0.4);
        // A rebuild that changes nothing of it moves nothing.
        page.refreshNow();
        QVERIFY(!page.finalReturnMotion(added));
    }

    void dropsAndDropMarksEase()
    {
        Harness h;
        const auto a = finalReturn(QStringLiteral("A"));
        h.m().setFinalReturns({ a });
        h.m().setSongReturnRows({ songReturn(0, 0, QStringLiteral("A-Verb"), a.id) });
        std::vector<ZelkModel::SongTrackRow> rows;
        for (const QString& n : { QStringLiteral("Drums"), QStringLiteral("Bass"), QStringLiteral("Keys"), QStringLiteral("Lead Vox [noshift]") })
            rows.push_back(track(0, n, 0));
        h.m().setSongTrackRows(rows);
        h.m().setFamilyOrderPref(ZelkModel::builtInCategories());
        h.m().setCollapseToOneGroup(true);
        ReturnsReviewView page(h.m());
        show(page, { 1000, 700 });

        // The room above a hovered row opens to 9 in 0.08 s, easing out, and closes the same way.
        TrackDropTarget* keys = page.categoryTrackTarget(QStringLiteral("Keys"));
        dragOver(keys, QStringLiteral("Bass"));
        QVariantAnimation* mark = page.dropMarkMotion(QStringLiteral("Keys"));
        QVERIFY(mark);
        QCOMPARE(mark->duration(), 80);
        QCOMPARE(mark->easingCurve().type(), QEasingCurve::OutCubic);
        QCOMPARE(mark->endValue().toInt(), 9);
        // The insertion line fades in with it.
        QWidget* line = keys->findChild<InsertionLine*>();
        QVERIFY(line && line->isVisible());
        QVariantAnimation* fade = keys->lineFade();
        QVERIFY(fade);
        QCOMPARE(fade->duration(), 80);
        QCOMPARE(fade->endValue().toDouble(), 1.0);
        stepTo(mark, 80);
        stepTo(fade, 80);
        QCOMPARE(keys->layout()->contentsMargins().top(), 9);
        QVERIFY(!keys->lineFade() && line->isVisible() && !line->graphicsEffect());
        dragOver(keys, QString(), true);
        QCOMPARE(mark->endValue().toInt(), 0);
        QVERIFY(keys->lineFade() && line->isVisible());
        stepTo(mark, 80);
        stepTo(keys->lineFade(), 80);
        QCOMPARE(keys->layout()->contentsMargins().top(), 0);
        QVERIFY(!line->isVisible());

        // A track dropped on a row eases the list into its new order.
        keys->drop(QStringLiteral("Lead Vox [noshift]"));
        QTRY_VERIFY(page.leftColumnTransition());
        SnapshotTransition* change = page.leftColumnTransition();
        QCOMPARE(change->animation()->duration(), 120);
        QCOMPARE(change->style().easing, QEasingCurve::OutCubic);
        QCOMPARE(change->style().arrivingScale, 1.0);
        stepTo(change->animation(), 120);
        QTRY_VERIFY(!page.leftColumnTransition());

        // A drop that changes nothing runs nothing, now or at the next rebuild.
        page.categoryTrackTarget(QStringLiteral("Keys"))->drop(QStringLiteral("grp:Guitars"));
        QTest::qWait(20);
        QVERIFY(!page.leftColumnTransition());
        page.refreshNow();
        QVERIFY(!page.leftColumnTransition());

        // A new category eases in the same way.
        page.startNewCategory();
        page.refreshNow();
        QTest::keyClicks(page.newCategoryField(), QStringLiteral("Horns"));
        page.newCategoryAddButton()->click();
        QTRY_VERIFY(page.leftColumnTransition());
        QCOMPARE(page.leftColumnTransition()->animation()->duration(), 120);
        QVERIFY(h.m().familyOrderPref().contains(QStringLiteral("Horns")));
    }

    void sheetCollapsesAndDropsEase()
    {
        Harness h;
        const QString drums = QStringLiteral("Drums / Perc");
        const QString guitars = QStringLiteral("Guitars");
        h.m().setFamilyOrderPref({ drums, guitars });
        h.m().setTrackOrder({ QStringLiteral("Drums"), QStringLiteral("Perc") });
        RememberedDefaultsView sheet(h.m());
        show(sheet, sheet.size());

        // The header is one button; the title and the count keep their own styles.
        QAbstractButton* button = sheet.collapseButton(drums);
        QLabel* title = sheet.categoryTitleLabel(drums);
        QLabel* count = sheet.categoryCountLabel(drums);
        QCOMPARE(title->text(), QStringLiteral("DRUMS / PERC"));
        QCOMPARE(count->text(), QStringLiteral("2"));
        QVERIFY(button->isAncestorOf(title) && button->isAncestorOf(count));
        QVERIFY(title->font().bold() && !count->font().bold());
        QVERIFY(ViewTests::sameColor(title->palette().color(QPalette::WindowText), TextStyles::secondary(sheet.palette())));
        QVERIFY(ViewTests::sameColor(count->palette().color(QPalette::WindowText), TextStyles::tertiary(sheet.palette())));
        // A click on the count is a click on the button.
        QTest::mouseClick(button, Qt::LeftButton, {}, count->geometry().center());
        QVERIFY(sheet.collapsed().contains(drums));

        // Collapsing eases over 0.15 s.
        QTRY_VERIFY(sheet.transition());
        QCOMPARE(sheet.transition()->animation()->duration(), 150);
        QCOMPARE(sheet.transition()->style().easing, Motion::move().easing);
        stepTo(sheet.transition()->animation(), 150);
        QTRY_VERIFY(!sheet.transition());
        QVERIFY(!sheet.trackRow(QStringLiteral("Drums")));
        QCOMPARE(sheet.categoryCountLabel(drums)->text(), QStringLiteral("2"));

        // A name dropped on a header eases in 0.12 s; a category moves at once.
        QVERIFY(sheet.dropOnCategory(QStringLiteral("trk:Perc"), guitars));
        QTRY_VERIFY(sheet.transition());
        QCOMPARE(sheet.transition()->animation()->duration(), 120);
        QCOMPARE(sheet.transition()->style().easing, QEasingCurve::OutCubic);
        stepTo(sheet.transition()->animation(), 120);
        QTRY_VERIFY(!sheet.transition());
        QCOMPARE(h.m().category(QStringLiteral("Perc")), guitars);
        QVERIFY(sheet.dropOnCategory(QStringLiteral("grp:Guitars"), drums));
        QTRY_COMPARE(h.m().familyOrderPref().first(), guitars);
        QTest::qWait(20);
        QVERIFY(!sheet.transition());
    }
};

TRESSOM_VIEW_TEST(ReturnsMotionTests)

#include "ReturnsMotionTests.moc"
