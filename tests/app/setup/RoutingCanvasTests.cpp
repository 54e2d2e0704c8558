// The route lines of the Returns page: the two curves, each kind's look, which lines a routing
// state gives, and the layer over the page drawing them between the dots on screen, also after
// the left column scrolls. Screenshots go to build/screenshots.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/ReturnsReviewView.h"
#include "setup/RouteLines.h"
#include "setup/RoutingCanvas.h"

#include <QApplication>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QLayout>
#include <QTest>
#include <QToolButton>

using namespace setuptest;
using Kind = RouteLine::Kind;

namespace {

// Three songs (1 without returns), finals A to C; song 0 has returns 0 (to A) and 1 (to B),
// song 2 returns 0 (to B) and 1 (to C).
struct CanvasLists {
    ZelkModel::FinalReturn a = finalReturn(QStringLiteral("A"));
    ZelkModel::FinalReturn b = finalReturn(QStringLiteral("B"), QStringLiteral("AudioOut/External/S0"), QStringLiteral("Ext. Out 1/2"));
    ZelkModel::FinalReturn c = finalReturn(QStringLiteral("C"), QStringLiteral("AudioOut/External/S1"), QStringLiteral("Ext. Out 3/4"));
    ZelkModel::SongReturnRow s0r0 = songReturn(0, 0, QStringLiteral("A-Verb"), a.id);
    ZelkModel::SongReturnRow s0r1 = songReturn(0, 1, QStringLiteral("B-Delay"), b.id);
    ZelkModel::SongReturnRow s2r0 = songReturn(2, 0, QStringLiteral("A-Verb"), b.id);
    ZelkModel::SongReturnRow s2r1 = songReturn(2, 1, QStringLiteral("B-Delay"), c.id);
    std::vector<ZelkModel::SongTrackRow> tracks { track(0, QStringLiteral("Drums"), 0), track(0, QStringLiteral("Bass"), 1),
        track(1, QStringLiteral("Keys"), 0), track(2, QStringLiteral("EG"), 0), track(2, QStringLiteral("AG"), 1) };

    void apply(ZelkModel& m)
    {
        m.setFinalReturns({ a, b, c });
        m.setSongReturnRows({ s0r0, s0r1, s2r0, s2r1 });
        m.setSongTrackRows(tracks);
    }
    ZelkModel::SongTrackRow& named(const QString& name, int64_t song)
    {
        for (auto& t : tracks)
            if (t.trackName == name && t.songIndex == song)
                return t;
        return tracks.front();
    }
};

QString id(const QUuid& u) { return ReturnsReview::anchorID(u); }

std::vector<std::pair<Kind, QString>> fromKinds(const std::vector<RouteLine>& lines)
{
    std::vector<std::pair<Kind, QString>> out;
    for (const auto& l : lines)
        out.push_back({ l.kind, l.from + QStringLiteral("->") + l.to });
    return out;
}

int countKind(const std::vector<RouteLine>& lines, Kind kind)
{
    return int(std::count_if(lines.begin(), lines.end(), [kind](const RouteLine& l) { return l.kind == kind; }));
}

// Counts layout requests on the watched widget.
struct LayoutCounter : QObject {
    int requests = 0;
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::LayoutRequest)
            ++requests;
        return false;
    }
};

} // namespace

class RoutingCanvasTests : public QObject {
    Q_OBJECT
private slots:
    void curves()
    {
        QPainterPath s;
        RouteLines::routeCurveBack(s, QPointF(100, 50), QPointF(0, 0));
        QCOMPARE(s.elementCount(), 4);
        QCOMPARE(QPointF(s.elementAt(0)), QPointF(0, 0));
        QCOMPARE(QPointF(s.elementAt(1)), QPointF(50, 0));
        QCOMPARE(QPointF(s.elementAt(2)), QPointF(50, 50));
        QCOMPARE(QPointF(s.elementAt(3)), QPointF(100, 50));

        // A skip between two points at one height arches 54 above them.
        const QPainterPath arch = RouteLines::path(Kind::skip, QPointF(0, 100), QPointF(100, 100));
        QCOMPARE(QPointF(arch.elementAt(1)), QPointF(35, 46));
        QCOMPARE(QPointF(arch.elementAt(2)), QPointF(65, 46));
        QCOMPARE(QPointF(arch.elementAt(3)), QPointF(100, 100));
    }

    void looks()
    {
        struct Case {
            Kind kind;
            double width;
            QVector<qreal> dash;
            double opacity;
        };
        const std::vector<Case> cases {
            { Kind::mergedTrack, 1.4, {}, 0.9 },
            { Kind::songReturn, 2, {}, 0.9 },
            { Kind::collapsedSong, 2, {}, 0.9 },
            { Kind::extraRoute, 2, { 3, 4 }, 0.95 },
            { Kind::ridden, 1.4, {}, 0.9 },
            { Kind::skip, 1.6, { 4, 4 }, 0.95 },
        };
        for (const Case& c : cases) {
            const auto look = RouteLines::look(c.kind);
            QCOMPARE(look.width, c.width);
            QCOMPARE(look.dash, c.dash);
            QCOMPARE(look.opacity, c.opacity);
        }
    }

    void whichLines()
    {
        Harness h;
        CanvasLists l;
        // Song 2's tracks all go to C, which only its return 1 feeds: not an extra final.
        // Song 0's two tracks both go to C, which none of its returns feeds: one dashed line.
        l.named(QStringLiteral("Drums"), 0).redirectFinalID = l.c.id;
        l.named(QStringLiteral("Bass"), 0).redirectFinalID = l.c.id;
        l.named(QStringLiteral("EG"), 2).redirectFinalID = l.c.id;
        l.apply(h.m());
        ReturnsReview review(h.m());

        auto overview = RouteLines::lines(review, {}, std::nullopt);
        QCOMPARE(countKind(overview, Kind::extraRoute), 1);
        const auto extra = std::find_if(overview.begin(), overview.end(), [](const RouteLine& x) { return x.kind == Kind::extraRoute; });
        QCOMPARE(extra->from, QStringLiteral("route-0"));
        QCOMPARE(extra->to, id(l.c.id));
        QCOMPARE(extra->color, review.finalReturnColorByID(l.c.id));
        // Song 0 rides neither return now: its first return is left out; song 2 still rides its
        // return 1 only, so return 0 goes too.
        QVERIFY(std::none_of(overview.begin(), overview.end(), [&](const RouteLine& x) { return x.from == id(l.s0r0.id); }));
        QVERIFY(std::any_of(overview.begin(), overview.end(), [&](const RouteLine& x) { return x.from == id(l.s0r1.id); }));

        // Collapsing song 0 moves its lines to its header mark: one per distinct final, the
        // dashed one too.
        auto collapsed = RouteLines::lines(review, { 0 }, std::nullopt);
        std::vector<std::pair<Kind, QString>> fromSong;
        for (const auto& x : collapsed)
            if (x.from == QStringLiteral("song-0"))
                fromSong.push_back({ x.kind, x.to });
        const std::vector<std::pair<Kind, QString>> expected { { Kind::collapsedSong, id(l.a.id) }, { Kind::collapsedSong, id(l.b.id) },
            { Kind::extraRoute, id(l.c.id) } };
        QCOMPARE(fromSong, expected);
        QVERIFY(std::none_of(collapsed.begin(), collapsed.end(), [](const RouteLine& x) { return x.from == QStringLiteral("route-0"); }));

        // A return that is a song's only one is listed and drawn even when no track rides it.
        Harness h2;
        CanvasLists only;
        only.s2r0.finalID = only.a.id;
        only.named(QStringLiteral("EG"), 2).direct = ALSMerger::ReturnPlan::Direct::nothing;
        only.named(QStringLiteral("AG"), 2).direct = ALSMerger::ReturnPlan::Direct::nothing;
        h2.m().setFinalReturns({ only.a, only.b, only.c });
        h2.m().setSongReturnRows({ only.s2r0 });
        h2.m().setSongTrackRows(only.tracks);
        ReturnsReview review2(h2.m());
        const auto single = RouteLines::lines(review2, {}, std::nullopt);
        QCOMPARE(fromKinds(single), (std::vector<std::pair<Kind, QString>> { { Kind::songReturn, id(only.s2r0.id) + "->" + id(only.a.id) } }));
    }

    void focusedAndMergedLines()
    {
        Harness h;
        CanvasLists l;
        l.named(QStringLiteral("EG"), 2).redirectFinalID = l.a.id;   // a skip
        l.named(QStringLiteral("AG"), 2).returnLocal = 7;            // names no return: nothing
        l.apply(h.m());
        ReturnsReview review(h.m());
        const auto focused = RouteLines::lines(review, {}, int64_t(2));
        QCOMPARE(countKind(focused, Kind::songReturn), 2);
        QCOMPARE(countKind(focused, Kind::skip), 1);
        QCOMPARE(countKind(focused, Kind::ridden), 0);
        // A focused song without return rows: the song column's lines.
        const auto unfocused = RouteLines::lines(review, {}, int64_t(1));
        QCOMPARE(unfocused, RouteLines::lines(review, {}, std::nullopt));

        // Merged: a name whose tracks have no return gets no line.
        l.named(QStringLiteral("Keys"), 1).direct = ALSMerger::ReturnPlan::Direct::nothing;
        l.apply(h.m());
        h.m().setCollapseToOneGroup(true);
        const auto merged = RouteLines::lines(review, {}, std::nullopt);
        QVERIFY(std::all_of(merged.begin(), merged.end(), [](const RouteLine& x) { return x.kind == Kind::mergedTrack; }));
        QVERIFY(std::none_of(merged.begin(), merged.end(), [](const RouteLine& x) { return x.from == QStringLiteral("ctk-Keys"); }));
        QVERIFY(std::any_of(merged.begin(), merged.end(), [](const RouteLine& x) { return x.from == QStringLiteral("ctk-Drums"); }));
    }

    void linesMeetTheDotsAfterScrolling()
    {
        Harness h;
        CanvasLists l;
        // Enough songs for the left column to scroll.
        std::vector<ZelkModel::SongReturnRow> rows { l.s0r0, l.s0r1, l.s2r0, l.s2r1 };
        for (int64_t song = 3; song < 30; ++song)
            rows.push_back(songReturn(song, 0, QStringLiteral("A-Verb"), song % 2 ? l.b.id : l.c.id));
        h.m().setFinalReturns({ l.a, l.b, l.c });
        h.m().setSongReturnRows(rows);
        h.m().setSongTrackRows(l.tracks);
        ReturnsReviewView page(h.m());
        page.resize(900, 520);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        page.refreshNow();
        QScrollBar* bar = page.leftColumnScroll()->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() >= 200);
        RoutingCanvas* canvas = page.routingCanvas();
        QVERIFY(canvas);
        QCOMPARE(canvas->geometry(), page.routingArea()->rect());

        auto checkEnds = [&](const char* when) {
            const auto drawn = canvas->drawnLines();
            QVERIFY2(!drawn.empty(), when);
            for (const auto& d : drawn) {
                for (const auto& [key, point] : { std::pair { d.line.from, d.from }, std::pair { d.line.to, d.to } }) {
                    const ReturnDotAnchor anchor = page.dots().value(key);
                    QVERIFY2(anchor.widget, when);
                    const QPointF expected = anchor.widget->mapTo(canvas->parentWidget(), QRectF(anchor.widget->rect()).center())
                        - QPointF(canvas->pos());
                    QVERIFY2(QLineF(expected, point).length() < 1.01, when);
                    const QPainterPath& p = d.path;
                    QVERIFY2(QLineF(QPointF(p.elementAt(0)), d.from).length() < 0.01, when);
                    QVERIFY2(QLineF(QPointF(p.elementAt(p.elementCount() - 1)), d.to).length() < 0.01, when);
                }
            }
        };
        // What a paint puts down: every line's stroke passes through its curve's midpoint (the
        // S-curve's is halfway between its ends), from the layer the canvas keeps between paints.
        auto checkPainted = [&](const char* when) {
            QImage frame(canvas->size(), QImage::Format_ARGB32_Premultiplied);
            frame.fill(Qt::transparent);
            {
                QPainter painter(&frame);
                canvas->paintLines(painter);
            }
            for (const auto& d : canvas->drawnLines()) {
                const QPoint middle = ((d.from + d.to) / 2).toPoint();
                int strongest = 0;
                for (int dx = -1; dx <= 1; ++dx)
                    for (int dy = -1; dy <= 1; ++dy)
                        strongest = std::max(strongest, qAlpha(frame.pixel(middle + QPoint(dx, dy))));
                QVERIFY2(strongest > 150, qPrintable(QStringLiteral("%1: %2 %3").arg(QLatin1String(when), d.line.from).arg(strongest)));
            }
        };
        // Rows added to a shown page show on the next turn of the loop.
        QTRY_VERIFY(!canvas->drawnLines().empty());
        checkEnds("before scrolling");
        checkPainted("before scrolling");
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-route-lines"));

        LayoutCounter layouts;
        page.routingArea()->installEventFilter(&layouts);
        const int paintsBefore = canvas->paintCount();
        bar->setValue(200);
        QApplication::processEvents();
        QTRY_VERIFY(canvas->paintCount() > paintsBefore);
        QCOMPARE(layouts.requests, 0);
        checkEnds("after scrolling 200 px");
        // Song 0's rows went above the visible part: their lines went with them.
        QVERIFY(!canvas->anchorPoint(id(l.s0r0.id)) && !canvas->anchorPoint(id(l.s0r1.id)));
        const auto after = canvas->drawnLines();
        QVERIFY(std::none_of(after.begin(), after.end(), [&](const auto& d) { return d.line.from == id(l.s0r1.id); }));
        QVERIFY(page.dots().value(id(l.s0r1.id)).widget);
        checkPainted("after scrolling 200 px");
        ViewTests::saveScreenshot(&page, QStringLiteral("returns-route-lines-scrolled"));

        // A return sent elsewhere: the next paint draws its new line, not the kept one.
        auto changed = rows;
        changed[2].finalID = l.a.id;
        h.m().setSongReturnRows(changed);
        page.refreshNow();
        bar->setValue(0);
        QTRY_VERIFY(canvas->anchorPoint(id(l.s2r0.id)));
        const auto moved = canvas->drawnLines();
        QVERIFY(std::any_of(moved.begin(), moved.end(), [&](const auto& d) { return d.line.from == id(l.s2r0.id) && d.line.to == id(l.a.id); }));
        checkPainted("after a return went to A");
    }
};

TRESSOM_VIEW_TEST(RoutingCanvasTests)
#include "RoutingCanvasTests.moc"
