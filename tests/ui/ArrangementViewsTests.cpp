// The section editor's timeline, cards, waveform and trim views, and its sheets.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "card/ArrangementDraft.h"
#include "ui/SymbolIcon.h"
#include "ui/arrangement/AddSongSectionSheet.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/ArrangementTimeline.h"
#include "ui/arrangement/ClickLoopSheet.h"
#include "ui/arrangement/InsertDot.h"
#include "ui/arrangement/LoopCountSheet.h"
#include "ui/arrangement/SeamCrossfadeSheet.h"
#include "ui/arrangement/SeamMarker.h"
#include "ui/arrangement/TrimPopover.h"
#include "ui/arrangement/TrimPreview.h"
#include "support/HostilePdfs.h"
#include "support/TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using TemplateSongBuilder::ArrangedSection;
using TemplateSongBuilder::MapSection;

namespace {

// The end beat is worked out as four beats to a bar, so this helper only fits 4/4 sections. Beat
// and bar are passed separately and must agree: Verse 1 starts at bar 5, which is beat (5 - 1) * 4
// = 16, and with 8 bars ends at 48, where Chorus begins.
MapSection mapSection(const QString& name, double beat, int64_t bar, int64_t bars, int64_t color)
{
    MapSection m;
    m.name = name;
    m.beat = beat;
    m.endBeat = beat + double(bars) * 4;
    m.bar = bar;
    m.barCount = bars;
    m.color = color;
    return m;
}

// Harbor: 120 bpm, 4/4, 32 bars.
std::vector<MapSection> harborMap()
{
    // The sections meet without gaps at beats 0, 16, 48, 80 and 112, and the last ends at 112 + 4
    // * 4 = 128, the length that draft() passes on. The ">" and "{fade}" in the last name are
    // there so that names with markup go through the views too.
    return { mapSection("Intro", 0, 1, 4, 12), mapSection("Verse 1", 16, 5, 8, 3), mapSection("Chorus", 48, 13, 8, 20),
        mapSection("Verse 2", 80, 21, 8, 3), mapSection("> Outro {fade}", 112, 29, 4, 40) };
}

// The index is zero-based into harborMap(), so at(2) is Chorus. Everything else in the section
// keeps its default, which makes it a plain use of that map section.
ArrangedSection at(int64_t mapIndex)
{
    ArrangedSection s;
    s.mapIndex = mapIndex;
    return s;
}

// Leaving out the sections passes nullopt, which is different from passing an empty list. The 128
// is the song's length in beats, 32 bars of 4, and has to change together with harborMap().
std::shared_ptr<const ArrangementDraft> draft(std::optional<std::vector<ArrangedSection>> sections = std::nullopt, bool via = false)
{
    return std::make_shared<const ArrangementDraft>(harborMap(), BarMap(), 128, QStringList(), std::move(sections), QString(), via);
}

// Builds one complete set of timeline inputs around a draft. The draft and the peaks are held
// through shared pointers to const data, so copying the values and changing one field in a test
// leaves the rest shared.
ArrangementTimeline::Values values(std::shared_ptr<const ArrangementDraft> d)
{
    ArrangementTimeline::Values v;
    v.draft = std::move(d);
    // A fixed formula gives the same picture on each run. Both sine factors stay between 0 and 1,
    // so the peaks lie between 0.2 and 0.9 and no stretch of the waveform is silent or full
    // height.
    v.peaks = std::make_shared<const std::vector<float>>([] {
        std::vector<float> p(1800);
        for (size_t i = 0; i < p.size(); ++i)
            p[i] = float(0.2 + 0.7 * std::abs(std::sin(double(i) / 23.0)) * (0.5 + 0.5 * std::sin(double(i) / 170.0)));
        return p;
    }());
    // Seconds, matching the map: 128 beats at 120 bpm take 128 * 0.5 = 64.
    v.duration = 64;
    v.accent = ArrangementColors::accent(LiveVersion::live12);
    return v;
}

} // namespace

// Qt Test runs the private slots as test functions, and a slot ending in _data fills the table of
// rows for the slot of the same name without the ending. The static rules (widths, titles, number
// reading, limits) are checked without a window, while the sheets and the timeline are mostly
// shown and driven through their controls, with results collected by the callbacks. Lambdas
// capture local variables by reference, so those locals are declared before the widget that may
// call them.
class ArrangementViewsTests : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before each test function and data row. The record of missing symbol
    // names is shared static state, so without clearing it a name missed in one test would fail
    // the check at the end of timelineCardsDotsAndSeams().
    void init() { SymbolIcon::clearMissingNames(); }

    // The rows pin down a width of 26 points per bar times the zoom, held between a floor of 66
    // and the largest size a Qt widget may have.
    void cardWidthsAndTitles_data()
    {
        QTest::addColumn<qlonglong>("bars");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<double>("width");
        // 4 * 26 * 0.4 = 41.6 falls under the floor, so the card is 66 wide.
        QTest::newRow("4 bars at 0.4") << 4LL << 0.4 << 66.0;
        QTest::newRow("0 bars as one") << 0LL << 1.0 << 66.0;
        // Lands exactly on the floor, because 26 * (66 / 26) = 66.
        QTest::newRow("1 bar at 66/26") << 1LL << 66.0 / 26 << 66.0;
        // Clear of both limits: 8 * 26 * 1 = 208.
        QTest::newRow("8 bars at 1") << 8LL << 1.0 << 208.0;
        // 2^40 bars would be far wider than a widget can be. 16777215 is Qt's QWIDGETSIZE_MAX, and
        // the width has to stop there before it is handed to a widget.
        QTest::newRow("huge stops at the widget limit") << (1LL << 40) << 3.0 << 16777215.0;
    }
    void cardWidthsAndTitles()
    {
        QFETCH(qlonglong, bars);
        QFETCH(double, zoom);
        QFETCH(double, width);
        // QCOMPARE compares doubles with a small relative tolerance, so rounding in a product such
        // as 26 * (66 / 26) does not fail the row.
        QCOMPARE(SectionCard::cardWidth(bars, zoom), width);
    }

    void titlesBadgesAndHelp()
    {
        // For this name the switch from the short title to the full one lies between widths 96 and
        // 97. These two lines hold both sides of that border.
        QCOMPARE(SectionCard::title(96, "Chorus 2"), QStringLiteral("C2"));
        QCOMPARE(SectionCard::title(97, "Chorus 2"), QStringLiteral("Chorus 2"));
        // The leading ">" and the part in braces are not shown in the title. The help text keeps
        // the braces' content and puts it after a colon, so nothing is lost to the user when the
        // title is shortened.
        QCOMPARE(SectionCard::title(200, "> Outro {fade}"), QStringLiteral("Outro"));
        QCOMPARE(SectionCard::titleHelp(200, "> Outro {fade}"), QStringLiteral("Outro: fade"));
        QCOMPARE(SectionCard::title(66, "LOOP {4/4 · 120 BPM · count-in}"), QStringLiteral("L"));
        QCOMPARE(SectionCard::titleHelp(130, "LOOP {4/4 · 120 BPM · count-in}"), QStringLiteral("LOOP: 4/4 · 120 BPM · count-in"));
        QCOMPARE(SectionCard::titleBoxWidth(66, true, true), 20.0);
        QCOMPARE(SectionCard::titleBoxWidth(200, false, false), 154.0);
        // The "×" part needs both a count above 1 and the last argument set. With that argument
        // false a count of 12 leaves no trace in the text.
        QCOMPARE(SectionCard::barCountText(8, 12, true), QStringLiteral("8 bars ×12"));
        QCOMPARE(SectionCard::barCountText(8, 12, false), QStringLiteral("8 bars"));
        // A count of 1 adds no "×1", and the word stays "bars" for a single bar.
        QCOMPARE(SectionCard::barCountText(1, 1, true), QStringLiteral("1 bars"));
        QCOMPARE(SectionCard::loopHelp(12, true), QStringLiteral("Loops ×12 in AbleSet"));
        // A count of 1 is a loop with no fixed number of repeats, so the text says it runs until
        // the user moves on instead of naming a number.
        QCOMPARE(SectionCard::loopHelp(1, true), QStringLiteral("Loops in AbleSet until you move on"));
        QCOMPARE(SectionCard::loopHelp(5, false), QStringLiteral("Loops in AbleSet (+LOOP)"));
        // 12 is not among the counts the menu lists, so no item may carry the check mark. Such
        // counts are reached through the last item, which asks for another number.
        const auto items = SectionCard::loopMenu(12, true);
        QVERIFY(std::none_of(items.begin(), items.end(), [](const SectionCard::LoopMenuItem& i) { return i.checked; }));
        QCOMPARE(items.back().text, QStringLiteral("Other count…"));
        // A listed count is checked. The item is addressed by its place in the menu, so adding or
        // moving entries above ×3 means changing the 4 here.
        QCOMPARE(SectionCard::loopMenu(3, false)[4].text, QStringLiteral("×3  (+LOOP:3)"));
        QVERIFY(SectionCard::loopMenu(3, false)[4].checked);
    }

    void timelineCardsDotsAndSeams()
    {
        // An unnamed click loop at 120 BPM in 4/4 with a one-bar count-in, then the song.
        std::vector<ArrangedSection> sections { at(0), at(1), at(2), at(3), at(4) };
        ArrangedSection loop = ArrangedSection::makeClickLoop(1);
        loop.clickLoopBPM = 120;
        loop.clickLoopNumerator = 4;
        loop.clickLoopDenominator = 4;
        loop.clickLoopCountIn = true;
        // Inserting at 2 pushes the later sections up by one, so Chorus, which was at 2, is now at
        // 3. The loop count on the next line is set after this for that reason; before it, index 3
        // would be Verse 2.
        sections.insert(sections.begin() + 2, loop);
        sections[3].loopCount = 12;
        ArrangementTimeline::Values v = values(draft(sections, true));
        // Positions name the gaps between cards, not the cards. With six cards they run from 0,
        // before the first, to 6, after the last, and 0 belongs to the leading dot.
        v.addingAt = 0;
        // Each splice pairs a position with its on or off state. Position 2 is the seam in front
        // of the click loop and 3 the one behind it. Other seams get no entry and therefore no
        // marker.
        v.splices = { { 2, true }, { 3, false } };

        ArrangementTimeline timeline;
        ArrangementTimeline::Callbacks callbacks;
        QList<qlonglong> added;
        QList<qlonglong> seams;
        callbacks.onAdd = [&](int64_t p) { added << p; };
        callbacks.onSeam = [&](int64_t p) { seams << p; };
        callbacks.onSetLoop = [](int64_t, int64_t) {};
        // Whether onSeam is set decides if markers appear, so the callbacks go in before
        // setValues(). The same order is used further down when onSeam is taken away.
        timeline.setCallbacks(callbacks);
        timeline.resize(1100, 240);
        timeline.setValues(v);
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        // Five song sections and the inserted click loop.
        QCOMPARE(int(timeline.cards().size()), 6);
        // addingAt is 0, so the leading dot alone is armed. The loop below makes sure no card's
        // dot claims the same position.
        QVERIFY(timeline.leadingDot()->armed());
        for (SectionCard* card : timeline.cards())
            QVERIFY(!card->insertDot()->armed());

        const SectionCard::Values loopCard = timeline.cards()[2]->values();
        QCOMPARE(loopCard.color, -1LL);
        QCOMPARE(loopCard.displayName, QStringLiteral("LOOP {4/4 · 120 BPM · count-in}"));
        // Uses the card's real width instead of a made-up one, showing that a loop of one bar is
        // drawn too narrow for more than the short title.
        QCOMPARE(SectionCard::title(loopCard.width, loopCard.displayName), QStringLiteral("L"));
        QCOMPARE(timeline.cards()[3]->values().loopCount, 12LL);
        QCOMPARE(timeline.cards()[3]->loopButton()->toolTip(), QStringLiteral("Loops ×12 in AbleSet"));

        // seamMarker() gives null for a seam without a splice, so the pointer is tested before
        // isOn() is called. A marker that exists but is off, as at 3, differs from no marker at
        // all, as at 1.
        QVERIFY(timeline.seamMarker(2) && timeline.seamMarker(2)->isOn());
        QVERIFY(timeline.seamMarker(3) && !timeline.seamMarker(3)->isOn());
        QVERIFY(!timeline.seamMarker(1));
        timeline.seamMarker(3)->click();
        QCOMPARE(seams, QList<qlonglong>({ 3 }));
        // The marker straddling a seam covers neither "+" before it nor "−" after it: a click
        // at their near edges reaches them.
        for (size_t k : { size_t(2), size_t(3) }) {
            // Marker k sits between card k - 1 and card k. Its neighbours are therefore the "+" of
            // the card before and the "−" of the card after.
            SeamMarker* marker = timeline.seamMarker(int64_t(k));
            // The marker and the buttons may have different parents, so their own coordinates
            // cannot be compared. Both rectangles are mapped into the timeline first.
            const QRect seam(marker->mapTo(&timeline, QPoint(0, 0)), marker->size());
            for (QWidget* control : { static_cast<QWidget*>(timeline.cards()[k - 1]->insertDot()), static_cast<QWidget*>(timeline.cards()[k]->removeButton()) }) {
                const QRect at(control->mapTo(&timeline, QPoint(0, 0)), control->size());
                QVERIFY2(!seam.intersects(at), qPrintable(QStringLiteral("seam %1").arg(k)));
            }
        }
        // Clicks one point in from the left edge of the remove button, the side nearest to marker
        // 3, at half its height. If the marker lay on top it would take the click and a second 3
        // would show up in seams.
        QTest::mouseClick(timeline.cards()[3]->removeButton(), Qt::LeftButton, {}, QPoint(1, timeline.cards()[3]->removeButton()->height() / 2));
        QCOMPARE(seams, QList<qlonglong>({ 3 }));
        // A card's dot adds behind that card, so card 5 reports position 6.
        timeline.cards()[5]->insertDot()->click();
        QCOMPARE(added, QList<qlonglong>({ 6 }));
        ViewTests::saveScreenshot(&timeline, QStringLiteral("arrangement-timeline"));

        // Tab walks the strip: the leading dot, then each card's marker, buttons and dot.
        QList<QWidget*> chain;
        // Qt's focus chain is a ring that has no end, so the walk stops when it meets a widget it
        // has already listed. Widgets that Tab does not stop at are passed over and left out of
        // the list.
        for (QWidget* w = timeline.leadingDot(); w && !chain.contains(w); w = w->nextInFocusChain())
            if (w->focusPolicy() & Qt::TabFocus)
                chain << w;
        for (SectionCard* card : timeline.cards())
            for (QWidget* control : { static_cast<QWidget*>(card->removeButton()), static_cast<QWidget*>(card->loopButton()),
                     static_cast<QWidget*>(card->menuButton()), static_cast<QWidget*>(card->insertDot()) })
                QVERIFY(chain.contains(control));
        QVERIFY(chain.contains(timeline.seamMarker(2)));
        // Being in the chain is not enough. The marker stands to the left of card 2's buttons, so
        // Tab has to reach it first for the order to match the picture.
        QVERIFY(chain.indexOf(timeline.seamMarker(2)) < chain.indexOf(timeline.cards()[2]->removeButton()));

        // The last card's dot arms at the end; a visible count of 0 leaves the leading dot.
        v.addingAt = 6;
        // The same position that the last dot reported when clicked now arms it, and the leading
        // dot lets go.
        timeline.setValues(v);
        QVERIFY(!timeline.leadingDot()->armed());
        QVERIFY(timeline.cards().back()->insertDot()->armed());
        v.visibleCount = 0;
        timeline.setValues(v);
        QCOMPARE(int(timeline.cards().size()), 0);
        // A visible count above the number of sections is held to what exists, so 99 shows all six
        // cards. It also proves that the cards come back after a count of 0.
        v.visibleCount = 99;
        timeline.setValues(v);
        QCOMPARE(int(timeline.cards().size()), 6);

        // Loops off: no loop control and no "×" anywhere.
        v.loopsEnabled = false;
        timeline.setValues(v);
        // The button stays as an object and is only hidden, so the pointer can still be used here.
        // The seam marker below is different and is null when absent.
        QVERIFY(timeline.cards()[3]->loopButton()->isHidden());
        // Without onSeam no marker is drawn.
        callbacks.onSeam = nullptr;
        timeline.setCallbacks(callbacks);
        timeline.setValues(v);
        QVERIFY(!timeline.seamMarker(2));
        // Passes when no symbol asked for since init() was unknown, which covers the icons drawn
        // in the states walked through above.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // Counts how often a card's waveform is drawn, to hold the rule that setting values which
    // compare equal costs no new drawing. The comparison itself is checked at the end of
    // waveformColumns().
    void equalCardsDoNotRedraw()
    {
        ArrangementTimeline timeline;
        ArrangementTimeline::Values v = values(draft());
        timeline.setValues(v);
        timeline.show();
        QVERIFY(QTest::qWaitForWindowExposed(&timeline));
        // grab() renders the widget right away, so the counter can be read without waiting for a
        // paint event. The window was already exposed before this, and the count must still be 1:
        // a second paint reuses the first drawing.
        timeline.grab();
        const int draws = timeline.cards()[1]->waveformDraws();
        QCOMPARE(draws, 1);
        // Other peak values and another tempo map: the same waveform value.
        ArrangementTimeline::Values other = v;
        // The new list has the same 1800 entries and only their values differ.
        other.peaks = std::make_shared<const std::vector<float>>(1800, 0.5f);
        other.tempo = TempoMap::constant(90);
        timeline.setValues(other);
        timeline.grab();
        QCOMPARE(timeline.cards()[1]->waveformDraws(), draws);
        // The zoom changes the card's width and so its waveform. Exactly one more drawing is
        // expected, which also shows that the counter does move when it should.
        other.zoom = 2;
        timeline.setValues(other);
        timeline.grab();
        QCOMPARE(timeline.cards()[1]->waveformDraws(), draws + 1);
    }

    void waveformColumns()
    {
        SectionWaveform w;
        w.bars = 4;
        // Only lines between bars are returned. 400 points over 4 bars gives 100 a bar, so lines
        // fall at 100, 200 and 300, with none on the two edges. A single bar has no inner border
        // and gives an empty list.
        const std::vector<double> lines = w.barLines(400);
        QCOMPARE(lines, std::vector<double>({ 100, 200, 300 }));
        w.bars = 1;
        QVERIFY(w.barLines(400).empty());

        // 2 bins of 1 s each; a range over both at 60 bpm: two columns at 0 and W.
        w.peaks = std::make_shared<const std::vector<float>>(std::vector<float> { 0.5f, 1.0f });
        w.duration = 2;
        // At 60 bpm a beat lasts one second, so the range, the duration and the bins can be read
        // with the same numbers.
        w.tempo = TempoMap::constant(60);
        w.range = std::make_pair(0.0, 2.0);
        SectionWaveform::Outline o = w.outline(100, 50);
        QCOMPARE(o.x, std::vector<double>({ 0, 100 }));
        // Half of the height 50 is 25, and each peak scales it: 0.5 * 25 = 12.5 and 1.0 * 25 = 25.
        QCOMPARE(o.halfHeight, std::vector<double>({ 12.5, 25 }));
        // W of 1.5 with many bins still gives 2 columns.
        w.peaks = std::make_shared<const std::vector<float>>(100, 0.0f);
        w.duration = 100;
        w.range = std::make_pair(0.0, 100.0);
        // Rounding 1.5 down would leave one column, and an outline needs two points to span any
        // width, so two is the least.
        QCOMPARE(w.outline(1.5, 10).x.size(), size_t(2));
        // Zeros: a 0.8-point band.
        QCOMPARE(w.outline(50, 10).halfHeight.front(), 0.4);
        // More bins than points: one column per whole point.
        QCOMPARE(w.outline(40.7, 10).x.size(), size_t(40));
        // Ranges clamp to the bins; a single bin draws nothing.
        w.range = std::make_pair(-10.0, 500.0);
        // The range is cut to the 100 bins that exist. At 200 points there is more room than bins,
        // so the count follows the bins and not the width.
        QCOMPARE(w.outline(200, 10).x.size(), size_t(100));
        // With bins of one second, 5.0 to 5.5 touches only one of them.
        w.range = std::make_pair(5.0, 5.5);
        QVERIFY(w.outline(200, 10).x.empty());
        // No range at all draws nothing as well, even though peaks are present.
        w.range.reset();
        QVERIFY(w.outline(200, 10).x.empty());

        // Equality leaves out peak values and tempo.
        SectionWaveform a = w;
        SectionWaveform b = w;
        // The replacement has the same 100 entries, so this covers other values only and says
        // nothing about a list of another length.
        b.peaks = std::make_shared<const std::vector<float>>(100, 1.0f);
        b.tempo = TempoMap::constant(200);
        QVERIFY(a == b);
        // The bar count does take part in the comparison, since it moves the bar lines.
        b.bars = 3;
        QVERIFY(!(a == b));
    }

    void trimPreviewBands()
    {
        // The first two numbers are bars cut at the head and at the tail, followed by the
        // section's bars and the width. Two of 8 bars on 400 points make a band of 2 / 8 * 400 =
        // 100.
        const auto head = TrimPreview { 2, 0, 8, 400, 190 }.bands();
        QCOMPARE(head.size(), size_t(1));
        QCOMPARE(head[0].x0, 0.0);
        QCOMPARE(head[0].x1, 100.0);
        QCOMPARE(head[0].edge, 100.0);
        // The label uses the real minus sign U+2212, not a hyphen, so a plain "-2" would not
        // match. value_or() turns a missing label into a failed comparison instead of an access to
        // an empty optional.
        QCOMPARE(head[0].label.value_or(QString()), QString(QChar(0x2212)) + "2");
        const auto narrow = TrimPreview { 2, 0, 8, 100, 190 }.bands();
        QCOMPARE(narrow[0].x1, 25.0);
        // The same cut on a width of 100 leaves a band of 25 points, too narrow for its label. The
        // band itself is still drawn.
        QVERIFY(!narrow[0].label);
        const auto whole = TrimPreview { 0, 8, 8, 400, 190 }.bands();
        QCOMPARE(whole[0].x0, 0.0);
        QCOMPARE(whole[0].edge, 400.0);
        // With no bars there is nothing to scale the cuts by, so no band comes back even though
        // both cuts are set.
        QVERIFY((TrimPreview { 2, 2, 0, 400, 190 }.bands().empty()));
    }

    void trimPopoverSteppers()
    {
        // At least one bar must keep playing, so each side may grow to the bars minus the other
        // side minus one: 8 - 2 - 1 = 5 for the head and 8 - 3 - 1 = 4 for the tail. What plays is
        // 8 - 3 - 2 = 3.
        const TrimPopover::Limits l = TrimPopover::limits(8, 3, 2);
        QCOMPARE(l.headMaximum, 5LL);
        QCOMPARE(l.tailMaximum, 4LL);
        QCOMPARE(l.plays, 3LL);
        // The extreme case: 7 bars off the head leave one to play, so nothing may be taken from
        // the tail.
        const TrimPopover::Limits seven = TrimPopover::limits(8, 7, 0);
        QCOMPARE(seven.plays, 1LL);
        QCOMPARE(seven.tailMaximum, 0LL);

        MapSection chorus = mapSection(">>Chorus", 48, 13, 8, 20);
        TrimPopover popover(chorus, 3, 2, ArrangementColors::accent(LiveVersion::live12));
        QList<QPair<qlonglong, qlonglong>> changes;
        popover.onChange = [&](int64_t h, int64_t t) { changes << qMakePair(qlonglong(h), qlonglong(t)); };
        popover.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popover));
        QCOMPARE(popover.headStepper()->maximum(), 5);
        QCOMPARE(popover.tailStepper()->maximum(), 4);
        QCOMPARE(popover.playsLabel()->text(), QStringLiteral("Plays 3 bars"));
        ViewTests::saveScreenshot(&popover, QStringLiteral("arrangement-trim-popover"));
        // Stepping one side has to tighten the other. The head goes from 3 to 4, both values are
        // reported together, and the tail's maximum falls from 4 to 8 - 4 - 1 = 3.
        popover.headStepper()->stepUp();
        QCOMPARE(changes.last(), qMakePair(4LL, 2LL));
        QCOMPARE(popover.tailStepper()->maximum(), 3);
        QCOMPARE(TrimPopover::titleText(chorus), QStringLiteral("Trim Chorus"));
    }

    void addSongSectionSheet()
    {
        std::vector<MapSection> map { mapSection("Intro", 0, 1, 4, 12), mapSection(">>Intro 2", 16, 5, 4, 200), mapSection("Verse", 32, 9, 8, -1) };
        // The set holds map indexes to be marked. Without a colour the mark reads "dropped" in
        // orange; with one, as further down, it reads "skipped" in the colour given.
        const auto dropped = AddSongSectionSheet::rows(map, { 1 }, std::nullopt);
        QCOMPARE(dropped[1].mark, QStringLiteral("dropped"));
        QVERIFY(ViewTests::sameColor(dropped[1].markColor, ArrangementColors::orange()));
        QVERIFY(dropped[0].mark.isEmpty() && dropped[2].mark.isEmpty());
        QCOMPARE(dropped[1].name, QStringLiteral("Intro 2"));
        QCOMPARE(dropped[1].badge, QStringLiteral("I2"));
        // Index 7 lies beyond the three sections of this map and must not disturb the other rows.
        const auto skipped = AddSongSectionSheet::rows(map, { 1, 7 }, ArrangementColors::ableSetBlue());
        QCOMPARE(skipped[1].mark, QStringLiteral("skipped"));
        QVERIFY(ViewTests::sameColor(skipped[1].markColor, ArrangementColors::ableSetBlue()));

        QList<qlonglong> picked;
        AddSongSectionSheet sheet(map, { 1 }, ArrangementColors::accent(LiveVersion::live12), std::nullopt, [&](int64_t i) { picked << i; }, [] {});
        QCOMPARE(sheet.size(), QSize(430, 540));
        // setOnAddClickLoop() was not called on this sheet, and both accessors return null. Code
        // using them has to allow for that.
        QVERIFY(!sheet.clickLoopButton());
        QVERIFY(!sheet.clickLoopHeading());
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        bool closedAfterPick = false;
        // Records what had been picked at the moment the dialog finished. It is true only if the
        // pick was reported before the sheet closed, which checking the list afterwards could not
        // show.
        connect(&sheet, &QDialog::finished, this, [&] { closedAfterPick = picked == QList<qlonglong>({ 1 }); });
        sheet.rowButtons()[1]->click();
        QVERIFY(closedAfterPick);
        QVERIFY(!sheet.isVisible());

        AddSongSectionSheet withLoop(map, { 1 }, ArrangementColors::accent(LiveVersion::live12), ArrangementColors::ableSetBlue(), [](int64_t) {}, [] {});
        int loops = 0;
        withLoop.setOnAddClickLoop([&] { ++loops; });
        withLoop.show();
        QVERIFY(QTest::qWaitForWindowExposed(&withLoop));
        QCOMPARE(withLoop.clickLoopHeading()->text(), QStringLiteral("NOT PART OF THE SONG"));
        ViewTests::saveScreenshot(&withLoop, QStringLiteral("arrangement-add-section-sheet"));
        withLoop.clickLoopButton()->click();
        QCOMPARE(loops, 1);
    }

    // Accepted are numbers from 0 to 16 with both ends included, and blank text counts as 0. In
    // the refused rows the value column is a filler that is never compared.
    void seamBeatsInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blank") << "" << 0.0 << true;
        QTest::newRow("spaces") << " 2 " << 2.0 << true;
        QTest::newRow("tab") << "\t0.25" << 0.25 << true;
        QTest::newRow("sixteen") << "16" << 16.0 << true;
        // Exponent notation is read as a number, but hexadecimal below is not, although some
        // number parsers take both.
        QTest::newRow("exponent") << "1e1" << 10.0 << true;
        QTest::newRow("above") << "16.5" << 0.0 << false;
        QTest::newRow("negative") << "-1" << 0.0 << false;
        // A decimal comma is refused here, while the tempo field accepts it in
        // loopTempoInput_data().
        QTest::newRow("comma") << "0,5" << 0.0 << false;
        QTest::newRow("nan") << "nan" << 0.0 << false;
        QTest::newRow("inf") << "inf" << 0.0 << false;
        QTest::newRow("hex") << "0x10" << 0.0 << false;
        // Too large for a double. It has to be refused as such and not pass as infinity.
        QTest::newRow("overflow") << "1e400" << 0.0 << false;
        QTest::newRow("trailing") << "2x" << 0.0 << false;
        QTest::newRow("line break before") << "\n2" << 0.0 << false;
    }
    void seamBeatsInput()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, valid);
        const std::optional<double> read = SeamCrossfadeSheet::readBeats(text);
        QCOMPARE(read.has_value(), valid);
        // Reading the value of an empty optional is undefined behaviour, so the comparison is made
        // for valid rows only.
        if (valid)
            QCOMPARE(*read, value);
    }

    // Whole numbers from 0 up, with an optional plus sign. Blank and 0 both read as 0, which the
    // sheet treats as clearing the loop.
    void loopCountInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qlonglong>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("3") << "3" << 3LL << true;
        QTest::newRow("+4") << "+4" << 4LL << true;
        QTest::newRow("blank") << "" << 0LL << true;
        QTest::newRow("0") << " 0 " << 0LL << true;
        QTest::newRow("2.5") << "2.5" << 0LL << false;
        QTest::newRow("-1") << "-1" << 0LL << false;
        QTest::newRow("two") << "two" << 0LL << false;
        QTest::newRow("sign") << "+" << 0LL << false;
        // Twenty nines are about 10^20, above the 64-bit limit of about 9.2 * 10^18. The text is
        // refused instead of wrapping round to some other count.
        QTest::newRow("huge") << "99999999999999999999" << 0LL << false;
    }
    void loopCountInput()
    {
        QFETCH(QString, text);
        QFETCH(qlonglong, value);
        QFETCH(bool, valid);
        const std::optional<int64_t> read = LoopCountSheet::readCount(text);
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(qlonglong(*read), value);
    }

    // The range is 20 to 999 with both ends included. Blank reads as 0, a value that cannot be
    // typed because it lies below the range, so it can be told apart from a real tempo.
    void loopTempoInput_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        QTest::newRow("blank") << "" << 0.0 << true;
        QTest::newRow("spaces") << " 128 " << 128.0 << true;
        // One comma stands for the decimal point. Several, as in "1,2,3", are not a number.
        QTest::newRow("comma") << "120,5" << 120.5 << true;
        QTest::newRow("20") << "20" << 20.0 << true;
        QTest::newRow("999") << "999" << 999.0 << true;
        QTest::newRow("19.9") << "19.9" << 0.0 << false;
        QTest::newRow("1000") << "1000" << 0.0 << false;
        QTest::newRow("abc") << "abc" << 0.0 << false;
        QTest::newRow("1,2,3") << "1,2,3" << 0.0 << false;
        QTest::newRow("inf") << "inf" << 0.0 << false;
        QTest::newRow("line break before") << "\n128" << 0.0 << false;
    }
    void loopTempoInput()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, valid);
        const std::optional<double> read = ClickLoopSheet::readTempo(text);
        QCOMPARE(read.has_value(), valid);
        if (valid)
            QCOMPARE(*read, value);
    }

    // The number fields as typed: spaces of any kind and tabs around the number go, a line
    // break at either end stays and the number is refused.
    void paddedNumbersTyped_data()
    {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("valid");
        const std::pair<const char*, QString> fields[] { { "seam", "4" }, { "loop count", "4" }, { "tempo", "128" } };
        const std::pair<const char*, QString> paddings[] { { "spaces", " %1 " }, { "tab", "\t%1" }, { "no-break space", "%1\u00A0" },
            { "ideographic space", "\u3000%1" }, { "line break before", "\n%1" }, { "line break after", "%1\n" } };
        // Crosses three fields with six paddings to make 18 rows. Whether a row is valid follows
        // from the pattern alone: one containing a line break is refused, any other is accepted
        // with the bare number as its value.
        for (const auto& [sheet, number] : fields)
            for (const auto& [padding, pattern] : paddings)
                QTest::addRow("%s, %s", sheet, padding)
                    << QString::fromLatin1(sheet) << pattern.arg(number) << number.toDouble() << !pattern.contains(QLatin1Char('\n'));
    }
    void paddedNumbersTyped()
    {
        QFETCH(QString, sheet);
        QFETCH(QString, text);
        QFETCH(double, value);
        QFETCH(bool, valid);
        // Declared before the dialog because the callbacks write to it by reference. Locals are
        // destroyed in reverse order, so the dialog goes first.
        QList<double> applied;
        std::unique_ptr<QDialog> dialog;
        QLineEdit* field = nullptr;
        QPushButton* apply = nullptr;
        if (sheet == QLatin1String("seam")) {
            // The field and button accessors belong to the concrete sheet class, so a typed
            // pointer is used to fetch them before the QDialog pointer takes ownership. The other
            // two branches follow the same pattern.
            auto* seam = new SeamCrossfadeSheet(true, "", "", false, false, [&](bool, double before, double) { applied << before; });
            field = seam->beforeField();
            apply = seam->applyButton();
            dialog.reset(seam);
        } else if (sheet == QLatin1String("loop count")) {
            auto* count = new LoopCountSheet("", [&](int64_t n) { applied << double(n); });
            field = count->field();
            apply = count->applyButton();
            dialog.reset(count);
        } else {
            ClickLoopSheet::Inputs inputs;
            inputs.onApply = [&](double tempo, std::optional<TimeSignature>, bool, int64_t) { applied << tempo; };
            auto* loop = new ClickLoopSheet(inputs);
            field = loop->tempoField();
            apply = loop->applyButton();
            dialog.reset(loop);
        }
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        field->setFocus();
        ViewTests::typeText(field, text);
        // The field must hold the text exactly as typed, line break included. Otherwise a padding
        // could be removed on entry and the reader would never see it.
        QCOMPARE(field->text(), text);
        QCOMPARE(apply->isEnabled(), valid);
        // Clicked in the refused rows as well. A disabled button ignores the click, so the list
        // stays empty there.
        QTest::mouseClick(apply, Qt::LeftButton);
        QCOMPARE(applied, valid ? QList<double> { value } : QList<double> {});
    }

    void seamSheet()
    {
        QList<std::tuple<bool, double, double>> applied;
        SeamCrossfadeSheet sheet(true, "0.25", "2", false, false, [&](bool on, double b, double a) { applied << std::tuple { on, b, a }; });
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        QCOMPARE(sheet.beforeField()->text(), QStringLiteral("0.25"));
        QVERIFY(sheet.applyButton()->isEnabled());
        QVERIFY(sheet.warning()->isHidden());
        // Off with an invalid field: the line still shows and Apply stays off; Return does nothing.
        sheet.fadeSwitch()->setChecked(false);
        // 16.5 is just over the upper limit of 16. The fade was switched off first, so this shows
        // that an invalid number blocks Apply even when the fade is not in use.
        sheet.afterField()->setText("16.5");
        QVERIFY(!sheet.beforeField()->isEnabled());
        QVERIFY(!sheet.warning()->isHidden());
        QCOMPARE(sheet.warning()->text(), QStringLiteral("beats, 0 to 16"));
        QVERIFY(!sheet.applyButton()->isEnabled());
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-seam-sheet"));
        // Calls apply() directly, since clicking the disabled button would prove nothing. The
        // method has to check the fields itself.
        sheet.apply();
        QVERIFY(applied.isEmpty());
        // Blank reads as 0, which clears the error. Both lengths are still handed over with the
        // fade off, giving (false, 0.25, 0.0).
        sheet.afterField()->setText("");
        sheet.applyButton()->click();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(applied[0], std::make_tuple(false, 0.25, 0.0));

        QCOMPARE(SeamCrossfadeSheet::titleText(true, true), QStringLiteral("Fade around the skipped section"));
        QCOMPARE(SeamCrossfadeSheet::titleText(true, false), QStringLiteral("Fade around this click loop"));
        SeamCrossfadeSheet both(true, "", "", true, true, [](bool, double, double) {});
        QCOMPARE(both.fadeSwitch()->text(), QStringLiteral("Fade"));
        QCOMPARE(both.beforeField()->accessibleName(), QStringLiteral("Out"));
    }

    void loopCountSheet()
    {
        QList<qlonglong> applied;
        QString bound;
        LoopCountSheet sheet("2", [&](int64_t n) { applied << n; });
        sheet.onEdit = [&](const QString& t) { bound = t; };
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.field()->setText("two");
        QCOMPARE(sheet.note()->text(), QStringLiteral("whole numbers only"));
        QVERIFY(!sheet.applyButton()->isEnabled());
        // Return could reach apply without going through the disabled button, so it is tried with
        // invalid text separately.
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        QVERIFY(applied.isEmpty());
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-loop-count-sheet"));
        sheet.field()->setText("0");
        QCOMPARE(sheet.note()->text(), QStringLiteral("clears the loop"));
        sheet.field()->setText("7");
        // onEdit passes the text on as it changes, before anything is applied.
        QCOMPARE(bound, QStringLiteral("7"));
        QTest::keyClick(sheet.field(), Qt::Key_Return);
        QCOMPARE(applied, QList<qlonglong>({ 7 }));
        QVERIFY(!sheet.isVisible());

        // Escape cancels: nothing is applied, the bound text keeps the edit.
        LoopCountSheet again("2", [&](int64_t n) { applied << n; });
        again.onEdit = [&](const QString& t) { bound = t; };
        again.show();
        QVERIFY(QTest::qWaitForWindowExposed(&again));
        again.field()->setText("9");
        QTest::keyClick(&again, Qt::Key_Escape);
        QVERIFY(!again.isVisible());
        QCOMPARE(again.result(), int(QDialog::Rejected));
        // The list is shared with the first sheet, so the 7 is that sheet's result and the 9 typed
        // here was not added.
        QCOMPARE(applied, QList<qlonglong>({ 7 }));
        QCOMPARE(bound, QStringLiteral("9"));
    }

    void clickLoopRules()
    {
        // The count-in offers one or two bars, and a stored number outside that is brought to the
        // nearest: 3 shows as 2 and 0 as 1. When it is off the number does not matter.
        QCOMPARE(ClickLoopSheet::countInText(true, 3), QStringLiteral("2 bars"));
        QCOMPARE(ClickLoopSheet::countInText(true, 0), QStringLiteral("1 bar"));
        QCOMPARE(ClickLoopSheet::countInText(false, 2), QStringLiteral("None"));
        // Keys come out with flat names and an explicit "maj" or "min", so F#m becomes Gbmin.
        // Spaces around the text are ignored, but a space inside it, a lower-case root, E# and Cb
        // give no key.
        const QList<std::pair<QString, std::optional<QString>>> keys { { "F#m", "Gbmin" }, { " Bb ", "Bbmaj" }, { "C#maj", "Dbmaj" },
            { "Am", "Amin" }, { "am", std::nullopt }, { "E#", std::nullopt }, { "Cb", std::nullopt }, { "F# min", std::nullopt } };
        for (const auto& [text, key] : keys)
            QCOMPARE(ClickLoopSheet::normalizedKey(text), key);

        ClickLoopSheet::Fields fields;
        fields.bpm = "100";
        fields.meter = "4/4";
        // An empty string means there is a key field with nothing chosen, while nullopt means
        // there is no key field. applySongInfo() fills the first and leaves the second alone.
        fields.key = QString();
        // Each item is taken or left by itself. The tempo and key are adopted, but 7/4 is not
        // accepted as a meter and 4/4 stays, whereas 12/8 in the next call is.
        ClickLoopSheet::applySongInfo(fields, 128.0, QStringLiteral("7/4"), QStringLiteral("F#m"));
        QCOMPARE(fields.bpm, QStringLiteral("128"));
        QCOMPARE(fields.meter, QStringLiteral("4/4"));
        QCOMPARE(fields.key.value_or(QString()), QStringLiteral("Gbmin"));
        // The tempo is rounded to two decimals, 250.126 to 250.13. A missing key leaves the
        // earlier one in place.
        ClickLoopSheet::applySongInfo(fields, 250.126, QStringLiteral("12/8"), std::nullopt);
        QCOMPARE(fields.bpm, QStringLiteral("250.13"));
        QCOMPARE(fields.meter, QStringLiteral("12/8"));
        // 19 is below the lowest tempo the field accepts, so the previous text is kept.
        ClickLoopSheet::applySongInfo(fields, 19.0, std::nullopt, std::nullopt);
        QCOMPARE(fields.bpm, QStringLiteral("250.13"));
        // Without a key field a chart's key is never taken.
        ClickLoopSheet::Fields keyless;
        ClickLoopSheet::applySongInfo(keyless, std::nullopt, std::nullopt, QStringLiteral("G"));
        QVERIFY(!keyless.key);

        // A song replaces a chart; the chart item and the import item change nothing.
        TemplateSongBuilder::LoopLyrics chart;
        chart.title = "Setlist";
        chart.chart = QStringLiteral("[G]Hello");
        const std::vector<ClickLoopSheet::LyricsSong> songs { { "/s/Harbor.als", "Harbor" } };
        // Starts out true so that the check after the call proves the function wrote false.
        bool changed = true;
        QCOMPARE(ClickLoopSheet::chooseLyricsSource(ClickLoopSheet::chartValue(), chart, songs, &changed), std::optional(chart));
        QVERIFY(!changed);
        QCOMPARE(ClickLoopSheet::chooseLyricsSource(ClickLoopSheet::importValue(), chart, songs, &changed), std::optional(chart));
        // Choosing a listed song gives new lyrics with the song's path and title and no chart. The
        // last argument may be left out.
        const auto song = ClickLoopSheet::chooseLyricsSource("/s/Harbor.als", chart, songs);
        QVERIFY(song && !song->chart && song->song == "/s/Harbor.als" && song->title == "Harbor");
        // A path that is not in the list of songs gives no lyrics at all.
        QVERIFY(!ClickLoopSheet::chooseLyricsSource("/s/Other.als", chart, songs));
        // Looks the arrangement up by name among those passed in and stores its sections along
        // with the name.
        const auto arranged = ClickLoopSheet::chooseArrangement("Short", song, { { "Short", { at(0), at(2) } } });
        QCOMPARE(arranged->arrangement, QStringLiteral("Short"));
        QCOMPARE(arranged->sections.size(), size_t(2));
    }

    void clickLoopSheetApplies()
    {
        ClickLoopSheet::Inputs inputs;
        inputs.fields.name = "Walk-in";
        inputs.fields.countIn = true;
        // Outside the one or two bars on offer. The two-bar button shows as checked, yet the
        // stored 3 is not rewritten, as the check after switching the count-in off confirms.
        inputs.fields.countInBars = 3;
        inputs.lyricsSongs = { { "/s/Harbor.als", "Harbor" }, { "/s/Dune.als", "Dune" } };
        QList<std::tuple<double, std::optional<TimeSignature>, bool, qlonglong>> applied;
        inputs.onApply = [&](double tempo, std::optional<TimeSignature> meter, bool countIn, int64_t bars) {
            applied << std::tuple { tempo, meter, countIn, qlonglong(bars) };
        };
        ClickLoopSheet sheet(inputs);
        ClickLoopSheet::Fields seen;
        sheet.onEdit = [&](const ClickLoopSheet::Fields& f) { seen = f; };
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        // The inputs gave no key, so the sheet has no key menu and the accessor returns null.
        QVERIFY(!sheet.keyMenu());
        QVERIFY(sheet.countInButton(2)->isChecked());
        sheet.countInButton(0)->click();
        QVERIFY(!seen.countIn);
        QCOMPARE(seen.countInBars, 3LL);
        sheet.tempoField()->setText("abc");
        QVERIFY(!sheet.tempoWarning()->isHidden());
        QVERIFY(!sheet.applyButton()->isEnabled());
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-click-loop-sheet"));
        // The padded text is valid and Apply hands over plain 128.0. The earlier "abc" had
        // disabled the button, so this also shows that it becomes usable again.
        sheet.tempoField()->setText(" 128 ");
        sheet.meterMenu()->setCurrentIndex(sheet.meterMenu()->findData("6/8"));
        sheet.chooseLyrics("/s/Dune.als");
        QCOMPARE(seen.lyrics->title, QStringLiteral("Dune"));
        sheet.applyButton()->click();
        QCOMPARE(applied.size(), 1);
        QCOMPARE(std::get<0>(applied[0]), 128.0);
        QCOMPARE(std::get<1>(applied[0]), std::optional(TimeSignature { 6, 8 }));
        QVERIFY(!std::get<2>(applied[0]));
    }

    void chartReadsThroughTheHooks()
    {
        QTemporaryDir dir;
        QFile latin(dir.filePath("x.txt"));
        QVERIFY(latin.open(QIODevice::WriteOnly));
        // Not text in any encoding a chart is read in: 0x81 is undefined in Windows-1252.
        latin.write("Caf\xe9 \x81 [G]song\n");
        latin.close();
        QFile text(dir.filePath("good.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("[G]Hello [C]there\n");
        text.close();

        // Answers for the file panel, used up in this order by the imports below. Once they run
        // out, the hook returns nullopt, which stands for a cancelled panel.
        QStringList answers { latin.fileName(), text.fileName(), dir.filePath("slow.pdf") };
        int sheetsShown = 0;
        ClickLoopSheet::Inputs inputs;
        inputs.charts.pickFile = [&]() -> std::optional<QString> {
            if (answers.isEmpty())
                return std::nullopt;
            return answers.takeFirst();
        };
        // Stands in for the chart sheet. It applies the chart and reports itself closed before
        // returning, so the results can be checked right after chooseLyrics().
        inputs.charts.presentChartSheet = [&](QWidget*, const ClickLoopSheet::ChartJob& job, const QList<QString>&, bool hasKey,
                                              std::function<void(const TemplateSongBuilder::LoopLyrics&)> apply, auto, std::function<void()> closed) {
            ++sheetsShown;
            QVERIFY(!hasKey);
            TemplateSongBuilder::LoopLyrics lyrics;
            lyrics.title = "good";
            lyrics.chart = job.chart.body;
            apply(lyrics);
            closed();
        };
        ClickLoopSheet sheet(inputs);
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QCOMPARE(sheet.chartError().value_or(QString()), QStringLiteral("Couldn\u2019t read \u201cx.txt\u201d."));
        QVERIFY(!sheet.chartErrorLabel()->isHidden());
        ViewTests::saveScreenshot(&sheet, QStringLiteral("arrangement-click-loop-chart-error"));
        // A text chart opens the chart sheet at once and clears the error.
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QCOMPARE(sheetsShown, 1);
        QVERIFY(!sheet.chartError());
        QVERIFY(sheet.fields().lyrics && sheet.fields().lyrics->chart);
        QCOMPARE(sheet.lyricsMenu()->currentData().toString(), ClickLoopSheet::chartValue());
        // A PDF shows the reading line until its read ends (this one does not open).
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QVERIFY(sheet.readingChart());
        QVERIFY(!sheet.readingLabel()->isHidden());
        // The read ends through the event loop, so the test keeps processing events until the flag
        // drops or the wait times out.
        QTRY_VERIFY(!sheet.readingChart());
        QVERIFY(sheet.chartError().has_value());
        // Cancelling the panel keeps the error on screen.
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QVERIFY(sheet.chartError().has_value());
        // Neither the failed PDF nor the cancelled panel opened a chart sheet, so the count is
        // still the one from the text file.
        QCOMPARE(sheetsShown, 1);
    }

    void olderChartReadDoesNotWin()
    {
        // A PDF read still under way when a text chart is imported: the text's sheet stays, and
        // the PDF read is stopped, so no late result or error comes from it.
        QTemporaryDir dir;
        QFile text(dir.filePath("good.txt"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("[G]Hello\n");
        text.close();
        const QString slow = dir.filePath("slow.pdf");
        testsupport::writeBytes(slow, testsupport::cyclicPageTreePdf());
        // Exactly two imports are made. takeFirst() needs a non-empty list, so a third import
        // would need another entry here.
        QStringList answers { slow, text.fileName() };
        QList<QString> jobs;
        ClickLoopSheet::Inputs inputs;
        inputs.charts.pickFile = [&]() -> std::optional<QString> { return answers.takeFirst(); };
        // Short enough that a read left running would report within the wait below.
        inputs.charts.pdfLimits.wallClockMs = 300;
        // Only notes the chart's text and calls none of its callbacks, so jobs counts how many
        // chart sheets were asked for.
        inputs.charts.presentChartSheet = [&](QWidget*, const ClickLoopSheet::ChartJob& job, const QList<QString>&, bool, auto, auto, auto) {
            jobs << job.chart.body;
        };
        ClickLoopSheet sheet(inputs);
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QVERIFY(sheet.readingChart());
        // A positive process id shows that the PDF is read by a separate helper process. It must
        // be 0 after the second import, meaning the helper was let go at once and not when its
        // time ran out.
        const qint64 helper = sheet.pdfReaderProcessId();
        QVERIFY(helper > 0);
        sheet.chooseLyrics(ClickLoopSheet::importValue());
        QCOMPARE(jobs.size(), 1);
        QCOMPARE(sheet.pdfReaderProcessId(), 0);
        // Twice the 300 ms limit, so a read that was still alive would have hit its limit and
        // reported by now. The checks after it look for a second sheet, an error or a reading line
        // left on.
        QTest::qWait(600);
        QCOMPARE(jobs.size(), 1);
        QVERIFY(!sheet.chartError());
        QVERIFY(!sheet.readingChart());
    }
};

TRESSOM_VIEW_TEST(ArrangementViewsTests)
#include "ArrangementViewsTests.moc"
