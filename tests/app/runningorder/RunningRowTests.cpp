// Running rows: the transition strip, the transpose control, the song card, the click-loop card,
// the two-part row layout, the three layouts of a row with arranged sections, the detail line
// that drops its note and conflict indicator to a second line, the Live-version
// colour fade, the hover latch and how often rows are rebuilt.
#include "app/support/RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "runningorder/AccentFade.h"
#include "runningorder/ArrangedRowLayout.h"
#include "runningorder/ArrangementChip.h"
#include "runningorder/ClickLoopCard.h"
#include "runningorder/IdentityThenControls.h"
#include "runningorder/RunningRow.h"
#include "runningorder/RunningRowDetailLine.h"
#include "runningorder/RunningRowTextLine.h"
#include "sections/SectionArrangeView.h"
#include "cues/CueLibrarySheet.h"
#include "ui/arrangement/ClickLoopSheet.h"
#include "runningorder/TransitionPreviewPlayer.h"
#include "runningorder/TransitionView.h"
#include "runningorder/TransposeControl.h"
#include "ui/Motion.h"
#include "ui/VersionAccent.h"
#include "ui/VersionBadge.h"

#include <QComboBox>
#include <QEnterEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMutex>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVariantAnimation>
#include <QVBoxLayout>
#include <memory>
#include <set>

using rotest::Pane;
using rotest::song;
using ViewTests::sameColor;
using Section = TemplateSongBuilder::ArrangedSection;

namespace {

// A player whose two ids the test sets; it records its toggles.
class FakePlayer : public TransitionPreviewPlayer {
public:
    // Items are noted by id, which is enough to tell which junction was toggled and avoids keeping
    // copies of whole items.
    struct Toggle {
        QUuid from;
        QUuid to;
        SongTransition transition;
    };
    std::vector<Toggle> toggles;
    void toggle(const SetItem& from, const SetItem& to, const SongTransition& transition) override { toggles.push_back({ from.id, to.id, transition }); }
    // These two pass the id on to the base class, so the strip is notified as it would be by real
    // playback. No id means that nothing is playing or being prepared.
    void setPlaying(const std::optional<QUuid>& id) { setPlayingBoundaryID(id); }
    void setPreparing(const std::optional<QUuid>& id) { setPreparingBoundaryID(id); }
};

// A plain song item. Its transition defaults to a one-bar gap, the same as the default in
// context(), so a strip built from both shows the default state.
SetItem item(const Song& s, SongTransition transition = SongTransition::gap(1))
{
    return SetItem(s, 0, transition, QString(), {}, false, std::nullopt);
}

// Every call draws a new id, so two loops made here are different items even though their contents
// are equal.
SetItem loopItem()
{
    return SetItem::makeClickLoop(Section::makeClickLoop(1), QUuid::createUuid());
}

// The conflicts the guide check finds in each song, by the song's file name; read on the model's
// pool while the test may change them.
class SongConflicts {
public:
    // Replaces the whole list for the song. A check that runs on another thread at that moment
    // sees either the old list or the new one, but no mixture.
    void set(const QString& song, std::vector<GuideConflict> conflicts)
    {
        QMutexLocker lock(&m_lock);
        m_bySong[song] = std::move(conflicts);
    }
    // Returns a copy made under the lock, so the caller can use it after the lock is gone. A song
    // that was not set yields an empty list, which means no conflicts.
    std::vector<GuideConflict> of(const QString& song) const
    {
        QMutexLocker lock(&m_lock);
        return m_bySong.value(song);
    }

private:
    // Mutable because the const reader has to lock it too.
    mutable QMutex m_lock;
    QMap<QString, std::vector<GuideConflict>> m_bySong;
};

// Every song answers the MIDI probe with `midi`; its guide profile names the song as its one cue,
// which the guide check looks up in `conflicts`.
void withGuides(ZelkModelEnvironment::Environment& environment, GuideClickDetector::Availability midi, std::shared_ptr<SongConflicts> conflicts)
{
    // The lambdas outlive this function inside the environment. They hold the probe answer by
    // value and the conflicts by shared pointer, so the store lives as long as they do and a test
    // can still change it through its own pointer.
    environment.core.detectGuideClick = [midi](const QString&) { return midi; };
    environment.core.loadGuideProfile = [](const QString& setPath) {
        // The check gets a profile and not a song, so the song's name is passed through the cue
        // list: a set file named Warned.als gives the one cue "Warned", and the check uses it as
        // its key.
        SongGuideProfile profile;
        profile.cueNames = { QFileInfo(setPath).completeBaseName() };
        return profile;
    };
    environment.core.checkGuideConflicts = [conflicts](const SongGuideProfile& profile, const QString&, const GuidePack::Pack*) {
        return conflicts->of(profile.cueNames.value(0));
    };
}

// The row context with its usual values. The gap is the default transition that a strip compares
// itself with, and forced tells whether the crossfade is switched on for every overlap.
ZelkModel::RowContext context(int64_t gap = 1, bool forced = false, LiveVersion version = LiveVersion::live12)
{
    return { version, SongTransition::gap(gap), forced };
}

// A transition strip without a row or a list around it. Picks are collected and not written back,
// so the strip keeps the transition it was built with and repeated picks all start from that same
// state.
struct Strip {
    std::vector<SongTransition> picks;
    std::unique_ptr<TransitionView> view;
    Strip(const SongTransition& transition, bool crossfadeAvailable = true, ZelkModel::RowContext ctx = context(), bool live = true,
        SetItem from = item(song(QStringLiteral("A"))), SetItem to = item(song(QStringLiteral("B"))), TransitionPreviewPlayer* player = nullptr)
    {
        TransitionView::Inputs in(from, to);
        in.transition = transition;
        // The callback captures this, so a Strip has to stay where it was built. The view is
        // declared after the picks and is therefore destroyed first, while the list it reports to
        // still exists.
        in.onPick = [this](const SongTransition& t) { picks.push_back(t); };
        in.crossfadeAvailable = crossfadeAvailable;
        in.context = ctx;
        in.live = live;
        in.preview = player;
        view = std::make_unique<TransitionView>(in);
    }
    // Finds a menu entry by its exact text and returns null if there is none. The menu itself
    // exists only on a live strip.
    QAction* entry(const QString& text) const
    {
        for (QAction* action : view->menu()->actions())
            if (action->text() == text)
                return action;
        return nullptr;
    }
    QStringList entries() const
    {
        QStringList out;
        for (QAction* action : view->menu()->actions())
            out << action->text();
        return out;
    }
    // setText does not emit editingFinished, so the signal is sent by hand to play the user
    // leaving the field. The strip must have a bars field, which an AutoLink strip has not.
    void commit(const QString& text)
    {
        QLineEdit* field = view->barsField();
        field->setText(text);
        emit field->editingFinished();
    }
};

// One song row on its own, in a window of the width asked, its item held here.
struct LoneRow {
    SetItem value;
    QWidget host;
    RunningRow* row = nullptr;
    // The row reads and writes its item through the two closures, so a change made in the row ends
    // up in value. As they capture this, a LoneRow must not be moved after construction.
    LoneRow(ZelkModel& model, SetItem item, const std::function<void(RunningRow::Inputs&)>& adjust = {})
        : value(std::move(item))
    {
        RunningRow::Inputs in(value);
        in.number = 1;
        in.context = context();
        in.allowsRemove = true;
        // The adjustment runs after the defaults are filled in and before the row is built, so it
        // can replace any of them and the row sees the result from the start.
        if (adjust)
            adjust(in);
        RunningRow::Actions actions;
        actions.item = { [this] { return value; }, [this](const SetItem& v) { value = v; } };
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        row = new RunningRow(in, actions, model);
        column->addWidget(row);
        // The stretch takes the spare height. Without it the row would be pulled to the host's 400
        // px and its height would say nothing about its contents.
        column->addStretch(1);
    }
    // The row's card laid out at this width for its sections' layout.
    void layOut(int layoutWidth)
    {
        // The host is 24 px wider than the layout, which is what the card takes at its two sides.
        // Asking for 500 gives a host of 524 and a layout of exactly 500.
        host.resize(layoutWidth + 24, 400);
        // Layout requests are posted events, and handling one can post the next for the level
        // above. Several rounds let nested layouts reach their final geometry before anything is
        // measured.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // Unlike layOut, this sets the width of the host itself, for tests that work out the space
    // lost to margins and controls on their own.
    void settle(int hostWidth)
    {
        host.resize(hostWidth, 400);
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }
    // The identity is item 0 of the arranged layout and the controls are item 1. Both accessors
    // need a row with arranged sections, because for other rows arrangedLayout() is null.
    QWidget* identity() const { return row->arrangedLayout()->itemAt(0)->widget(); }
    QWidget* controls() const { return row->arrangedLayout()->itemAt(1)->widget(); }
};

// The sections make the row use the arranged layout, and the arrangement name is what its chip
// shows. An item from item() has neither and gets the two-part layout.
SetItem arrangedItem(const QString& title, const QString& arrangement)
{
    SetItem it = item(song(title));
    it.sections = { Section(), Section() };
    it.arrangement = arrangement;
    return it;
}

// Strictly between the two ends, which may come in either order. This lets one check serve for a
// colour channel that rises during a fade and for one that falls.
bool between(double from, double value, double to) { return std::min(from, to) < value && value < std::max(from, to); }

} // namespace

class RunningRowTests : public QObject {
    Q_OBJECT
private slots:
    void stripLabelsFieldsAndSwitch()
    {
        struct Case {
            SongTransition transition;
            bool crossfadeForced;
            bool available;
            QString summary;
            QString unit;
            bool field;
            bool switchShown;
        };
        // The unit is singular for exactly 1, so a gap of 0 has "bars". Forcing puts the cross on
        // an overlap whose own flag is off. Without crossfade available the cross and the switch
        // both go, even though the transition asks for a crossfade.
        const Case cases[] = {
            { SongTransition::gap(1), false, true, QStringLiteral("+1 bar gap"), QStringLiteral("bar"), true, false },
            { SongTransition::gap(2), false, true, QStringLiteral("+2 bar gap"), QStringLiteral("bars"), true, false },
            { SongTransition::gap(0), false, true, QStringLiteral("gapless"), QStringLiteral("bars"), true, false },
            { SongTransition::autoLink(), false, true, QStringLiteral("gapless (AutoLink)"), QString(), false, false },
            { SongTransition::overlap(2, true), false, true, QStringLiteral("overlap \u2715"), QStringLiteral("bars"), true, true },
            { SongTransition::overlap(1, false), true, true, QStringLiteral("overlap \u2715"), QStringLiteral("bar"), true, true },
            { SongTransition::overlap(2, true), false, false, QStringLiteral("overlap"), QStringLiteral("bars"), true, false },
        };
        for (const Case& c : cases) {
            Strip strip(c.transition, c.available, context(1, c.crossfadeForced));
            QCOMPARE(strip.view->chip()->summary(), c.summary);
            // AutoLink has no length, so it has neither unit text nor field. The other kinds have
            // both.
            QCOMPARE(strip.view->unitText(), c.unit);
            QCOMPARE(strip.view->barsField() != nullptr, c.field);
            QCOMPARE(strip.view->crossfadeButton() != nullptr, c.switchShown);
        }
        // The forced switch shows on, cannot be used, and says why.
        Strip forced(SongTransition::overlap(1, false), true, context(1, true));
        QVERIFY(forced.view->crossfadeButton()->property("on").toBool());
        QVERIFY(!forced.view->crossfadeButton()->isEnabled());
        QVERIFY(forced.view->crossfadeButton()->toolTip().startsWith(QStringLiteral("Always on here")));
        // Secondary at the default gap, accent otherwise.
        Strip atDefault(SongTransition::gap(1));
        // The colour depends on the comparison with the context's default gap, which is 1 here. A
        // gap of 2 differs from it and takes the accent.
        QVERIFY(!sameColor(atDefault.view->chip()->color(), VersionAccent::live12Accent()));
        Strip other(SongTransition::gap(2));
        QVERIFY(sameColor(other.view->chip()->color(), VersionAccent::live12Accent()));
    }

    void stripPicks()
    {
        Strip gap5(SongTransition::gap(5));
        // Picking the gap entry resets the length to the default of one bar; the 5 bars of the
        // current gap are not kept.
        gap5.entry(QStringLiteral("Gap (bars)"))->trigger();
        QCOMPARE(gap5.picks, (std::vector<SongTransition> { SongTransition::gap(1) }));
        QVERIFY(gap5.entry(QStringLiteral("Gap (bars)"))->property("marked").toBool());
        QVERIFY(!gap5.entry(QStringLiteral("Overlap (bars)"))->property("marked").toBool());

        Strip fromGap(SongTransition::gap(2));
        fromGap.entry(QStringLiteral("Overlap (bars)"))->trigger();
        fromGap.entry(QStringLiteral("Gapless (AutoLink)"))->trigger();
        // Both picks come from the same strip still at a two-bar gap. The overlap starts at 1 bar
        // without crossfade and does not take over the 2 from the gap.
        QCOMPARE(fromGap.picks, (std::vector<SongTransition> { SongTransition::overlap(1, false), SongTransition::autoLink() }));
        Strip overlap3(SongTransition::overlap(3, true));
        overlap3.entry(QStringLiteral("Overlap (bars)"))->trigger();
        // Choosing the kind that is already set reports nothing. Otherwise the pick would cut the
        // three bars back to one and drop the crossfade.
        QVERIFY(overlap3.picks.empty());

        // Bar fields: gap floors at 0, overlap at 1 keeping the crossfade; no number, no commit.
        Strip gap(SongTransition::gap(1));
        gap.commit(QStringLiteral("-4"));
        Strip lap(SongTransition::overlap(2, true));
        lap.commit(QStringLiteral("0"));
        lap.commit(QStringLiteral("-2"));
        lap.commit(QStringLiteral("abc"));
        lap.commit(QStringLiteral("99999999999"));
        QCOMPARE(gap.picks, (std::vector<SongTransition> { SongTransition::gap(0) }));
        // "0" and "-2" both come out as an overlap of 1 with the crossfade kept, so there are two
        // equal picks. "abc" is no number and the eleven-digit value is too large, so neither adds
        // one.
        QCOMPARE(lap.picks, (std::vector<SongTransition> { SongTransition::overlap(1, true), SongTransition::overlap(1, true) }));

        Strip fade(SongTransition::overlap(2, false));
        fade.view->crossfadeButton()->click();
        // The switch flips the crossfade flag and keeps the length of 2 bars.
        QCOMPARE(fade.picks, (std::vector<SongTransition> { SongTransition::overlap(2, true) }));
    }

    void clickLoopJunctionsAndMeterNote()
    {
        Song four = song(QStringLiteral("Four"));
        Song six = song(QStringLiteral("Six"), std::nullopt, 90.0, TimeSignature { 6, 8 });
        Strip loopAfter(SongTransition::gap(1), true, context(), true, item(four), loopItem());
        // An overlap needs a song on both sides of the junction, so next to a click loop the menu
        // has just the gap and AutoLink entries.
        QCOMPARE(loopAfter.entries(), (QStringList { QStringLiteral("Gap (bars)"), QStringLiteral("Gapless (AutoLink)") }));
        // With a loop as the next item there is no preview to offer, which shows as an empty face.
        QVERIFY(loopAfter.view->previewFace().isEmpty());

        SetItem endsInLoop = item(four);
        // Here the loop is the last section of the song and not an item of its own. It takes the
        // overlap entry away just the same, but the next item is a song, so the preview stays.
        endsInLoop.sections = { Section(), Section::makeClickLoop(2) };
        Strip songEndingInLoop(SongTransition::gap(1), true, context(), true, endsInLoop, item(six));
        QCOMPARE(songEndingInLoop.entries().size(), 2);
        QCOMPARE(songEndingInLoop.view->previewFace(), QStringLiteral("play.circle"));
        // The note names only the meter of the next song and appears when it differs from the one
        // before. Equal meters give no note, and neither does a next song without a meter.
        QCOMPARE(songEndingInLoop.view->meterNoteShown(), QStringLiteral("\u00B7 meter \u2192 6/8"));

        Strip sameMeter(SongTransition::gap(1), true, context(), true, item(four), item(four));
        QVERIFY(sameMeter.view->meterNoteShown().isEmpty());
        Strip noMeter(SongTransition::gap(1), true, context(), true, item(four), item(song(QStringLiteral("X"), std::nullopt, 90.0, std::nullopt)));
        QVERIFY(noMeter.view->meterNoteShown().isEmpty());
    }

    void previewFollowsThePlayer()
    {
        FakePlayer player;
        const SetItem from = item(song(QStringLiteral("A")));
        const SetItem to = item(song(QStringLiteral("B")));
        Strip strip(SongTransition::gap(1), true, context(), true, from, to, &player);
        QCOMPARE(strip.view->previewFace(), QStringLiteral("play.circle"));
        // A junction goes by the id of the item before it, so the player has to report from.id to
        // reach this strip.
        player.setPreparing(from.id);
        QCOMPARE(strip.view->previewFace(), QStringLiteral("spinner"));
        player.setPreparing(std::nullopt);
        player.setPlaying(from.id);
        QCOMPARE(strip.view->previewFace(), QStringLiteral("stop.circle.fill"));
        // Something else is playing now. The strip must go back to its play face and not take any
        // playing id for its own.
        player.setPlaying(QUuid::createUuid());
        QCOMPARE(strip.view->previewFace(), QStringLiteral("play.circle"));
        strip.view->previewButton()->click();
        QCOMPARE(player.toggles.size(), size_t(1));
        QCOMPARE(player.toggles[0].from, from.id);
        QCOMPARE(player.toggles[0].to, to.id);
        QCOMPARE(player.toggles[0].transition, SongTransition::gap(1));

    }

    void transposeSteps()
    {
        // The columns down and up hold the value written by a click on minus or plus. Where the
        // button is disabled the value is not used.
        struct Case {
            int64_t semis;
            QString shown;
            bool minus;
            bool plus;
            int64_t down;
            int64_t up;
        };
        // The range is -12 to +12, and each end disables the button that leads out of it. A stored
        // -15 is shown as it is; its minus is disabled and plus goes one step to -14, without a
        // jump to the limit.
        const Case cases[] = {
            { 0, QStringLiteral("0"), true, true, -1, 1 },
            { -1, QStringLiteral("-1"), true, true, -2, 0 },
            { 1, QStringLiteral("+1"), true, true, 0, 2 },
            { -12, QStringLiteral("-12"), false, true, -12, -11 },
            { 12, QStringLiteral("+12"), true, false, 11, 12 },
            { -11, QStringLiteral("-11"), true, true, -12, -10 },
            { -15, QStringLiteral("-15"), false, true, -15, -14 },
        };
        for (const Case& c : cases) {
            std::vector<int64_t> written;
            // The control reports a new value but keeps showing the one it was given. Both clicks
            // therefore start from the same number: at 0 they write -1 and then 1, not -1 and then
            // 0.
            TransposeControl control(c.semis, true, [&](int64_t v) { written.push_back(v); });
            QCOMPARE(control.shownValue(), c.shown);
            QCOMPARE(control.minusButton()->isEnabled(), c.minus);
            QCOMPARE(control.plusButton()->isEnabled(), c.plus);
            control.minusButton()->click();
            control.plusButton()->click();
            // click() on a disabled button does nothing, so the expected list holds values just
            // for the buttons that are enabled, in the order of the clicks.
            std::vector<int64_t> expected;
            if (c.minus)
                expected.push_back(c.down);
            if (c.plus)
                expected.push_back(c.up);
            QCOMPARE(written, expected);
        }
        // Before the row is entered: look-alikes at full opacity that do nothing.
        std::vector<int64_t> written;
        TransposeControl inert(12, false, [&](int64_t v) { written.push_back(v); });
        // At +12 a live plus button is disabled, while the look-alike keeps full opacity. The
        // click goes to minus, which would write 11 on a live control, so the empty list shows
        // that the look-alike is inert.
        QCOMPARE(inert.plusButton()->faceOpacity(), 1.0);
        inert.show();
        QTest::mouseClick(inert.minusButton(), Qt::LeftButton);
        QVERIFY(written.empty());
    }

    void songCardTexts()
    {
        Pane p;
        QVERIFY(p.show());
        Song harbor = song(QStringLiteral("Harbor Lane"));
        Song noKey = song(QStringLiteral("No Key"), std::nullopt, 98.0);
        // Without key, tempo, meter and artist nothing is left for the key line, which then has to
        // be empty and without stray separators.
        Song bare = song(QStringLiteral("Bare"), std::nullopt, std::nullopt, std::nullopt, QString());
        p.add({ harbor, noKey, bare });
        // The row is looked up again at each use, so the checks do not depend on a pointer fetched
        // before the items changed.
        auto row = [&](int i) { return p.list().rowSlots()[i]->row(); };
        QCOMPARE(row(0)->keyLine(), QStringLiteral("The Band \u00B7 120 BPM \u00B7 Cmaj"));
        QVERIFY(row(0)->transposedKeyText().isEmpty());
        QVERIFY(!row(0)->showsKeyMenu());
        QCOMPARE(row(2)->keyLine(), QString());

        std::vector<SetItem> items = p.model().items();
        items[0].transpose = 1;
        items[1].transpose = 2;
        p.model().setItems(items);
        // One semitone up from C is written as Db, with a flat. The second song was transposed as
        // well but has no key, so there is nothing to show for it.
        QCOMPARE(row(0)->transposedKeyText(), QStringLiteral("\u2192 Dbmaj"));
        QVERIFY(row(1)->transposedKeyText().isEmpty());

        // "Set key" works once the row is live, and only on this item's copy of the song.
        QVERIFY(row(1)->showsKeyMenu());
        // The row tells that it offers a key menu before the menu exists. The menu itself is built
        // when the row becomes live.
        QVERIFY(!row(1)->keyMenu());
        row(1)->markLive(true);
        QMenu* keys = row(1)->keyMenu();
        QCOMPARE(keys->actions().size(), 12);
        // The menu has one submenu per root, counted in semitones from C, so entry 10 is Bb. The
        // second action in it is the minor key.
        QMenu* bb = keys->actions()[10]->menu();
        QCOMPARE(bb->title(), QStringLiteral("Bb"));
        bb->actions()[1]->trigger();
        QCOMPARE(p.model().items()[1].song.key, std::optional<MusicalKey>(MusicalKey(10, MusicalKey::Mode::minor)));
        // Only the item's copy of the song took the key. The library song stays without one, and
        // the row has no more need of the menu.
        QVERIFY(!p.model().songs()[1].key);
        QVERIFY(!row(1)->showsKeyMenu());
        QVERIFY(row(1)->keyLine().endsWith(QStringLiteral("Bbmin")));
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-rows"));
    }

    void forcedAudioConflictsAndOverrides()
    {
        // The arguments are guide and click. The note names what has to use the song's audio, and
        // it is empty when neither does.
        QCOMPARE(RunningRow::forcedAudioNote(true, true), QStringLiteral("audio guide + click"));
        QCOMPARE(RunningRow::forcedAudioNote(false, true), QStringLiteral("audio click"));
        QCOMPARE(RunningRow::forcedAudioNote(false, false), QString());

        GuideConflict warning;
        warning.severity = GuideConflict::Severity::warning;
        warning.title = QStringLiteral("Mixed guide");
        warning.detail = QStringLiteral("Some cues come from another family.");
        GuideConflict info;
        info.kind = GuideConflict::Kind::mixed;
        info.title = QStringLiteral("Other family");
        info.detail = QStringLiteral("This song was made with another guide.");
        // Neither song has a MIDI guide or click; the guide check finds what `conflicts` holds.
        auto conflicts = std::make_shared<SongConflicts>();
        // The milder conflict comes first on purpose. The icon has to follow the most severe
        // conflict in the list, while the accessible name keeps the order of the list, so the two
        // results differ.
        conflicts->set(QStringLiteral("Warned"), { info, warning });
        conflicts->set(QStringLiteral("Informed"), { info });
        Pane p([conflicts](ZelkModelEnvironment::Environment& environment) {
            withGuides(environment, { false, false }, conflicts);
        });
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Warned")), song(QStringLiteral("Informed")) });
        RunningRow* warned = p.list().rowSlots()[0]->row();
        RunningRow* informed = p.list().rowSlots()[1]->row();
        // The model's probes and its conflict pass publish in the background.
        QTRY_VERIFY(warned->forcedNote() && !warned->conflictSymbol().isEmpty() && !informed->conflictSymbol().isEmpty());
        QCOMPARE(warned->forcedNote()->text(), QStringLiteral("audio guide + click"));
        QCOMPARE(warned->forcedNote()->toolTip(), QStringLiteral("No MIDI instrument for guide + click in this song: it uses the song's audio"));
        QCOMPARE(warned->conflictSymbol(), QStringLiteral("exclamationmark.triangle.fill"));
        QCOMPARE(informed->conflictSymbol(), QStringLiteral("info.circle.fill"));
        QCOMPARE(warned->conflictIcon()->accessibleName(), QStringLiteral("Other family, Mixed guide"));
        warned->setConflictsShown(true);
        QVERIFY(warned->conflictPopover()->isVisible());
        // The button that leads to the cue library depends on a conflict with silent cues, and
        // none of these has any yet.
        QVERIFY(!warned->conflictPopover()->matchButton());
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-conflicts"));

        // Silent cues offer the cue library. The check runs again when the guide voice changes.
        info.silentCues = { QStringLiteral("BRIDGE") };
        conflicts->set(QStringLiteral("Informed"), { info });
        // Changing the store tells the model nothing. A voice different from the current one is
        // what makes it check again, and appending to the present name makes sure that it differs.
        p.model().setGuideVoice(p.model().guideVoice() + QStringLiteral(" Other"));
        const SetItem informedItem = p.model().items()[1];
        // Asks the model and not the row, because the new result arrives in the background. An
        // empty answer counts as not ready, which also keeps front() from being called on an empty
        // list.
        auto informedSilentCues = [&] {
            const std::vector<GuideConflict> found = p.model().itemGuideConflicts(informedItem);
            return !found.empty() && !found.front().silentCues.isEmpty();
        };
        QTRY_VERIFY(informedSilentCues());
        std::vector<SetItem> items = p.model().items();
        // The swap brings the informed song to row 0 and the warned one to row 1. The rows are
        // fetched again after it, since the earlier pointers were taken for the old order.
        std::swap(items[0], items[1]);
        p.model().setItems(items);
        RunningRow* first = p.list().rowSlots()[0]->row();
        first->setConflictsShown(true);
        QVERIFY(first->conflictPopover()->matchButton());
        // The button closes the popover and opens the cue library as the row's sheet. The sheet is
        // accepted at once so that it does not stay open over the rest of the test.
        first->conflictPopover()->matchButton()->click();
        QVERIFY(!first->conflictPopover()->isVisible());
        QVERIFY(qobject_cast<CueLibrarySheet*>(first->openSheet()));
        static_cast<QDialog*>(first->openSheet())->accept();

        // A title override shows as typed and names the library title.
        items = p.model().items();
        // After the swap, item 1 is the warned song. That is why the tooltip below gives "Warned"
        // as the library title.
        items[1].titleOverride = QStringLiteral("Encore");
        p.model().setItems(items);
        RunningRow* renamed = p.list().rowSlots()[1]->row();
        QCOMPARE(renamed->titleLabel()->text(), QStringLiteral("Encore"));
        QCOMPARE(renamed->titleLabel()->toolTip(), QStringLiteral("Renamed in the set. In your library it's Warned."));
    }

    void theConflictPopoverGoesWhenLeftOrDismissed()
    {
        GuideConflict warning;
        warning.severity = GuideConflict::Severity::warning;
        warning.title = QStringLiteral("Mixed guide");
        warning.detail = QStringLiteral("Some cues come from another family.");
        auto conflicts = std::make_shared<SongConflicts>();
        conflicts->set(QStringLiteral("Warned"), { warning });
        Pane p([conflicts](ZelkModelEnvironment::Environment& environment) { withGuides(environment, { false, false }, conflicts); });
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Warned")), song(QStringLiteral("Plain")) });
        RunningRow* row = p.list().rowSlots()[0]->row();
        QTRY_VERIFY(row->conflictIcon());
        // Enter and leave are sent straight to the widget, which makes the hover independent of
        // where the real pointer is.
        auto enter = [](QWidget* w) {
            QEnterEvent e(QPointF(2, 2), w->mapToGlobal(QPointF(2, 2)), w->mapToGlobal(QPointF(2, 2)));
            QApplication::sendEvent(w, &e);
        };
        auto leave = [](QWidget* w) {
            QEvent e(QEvent::Leave);
            QApplication::sendEvent(w, &e);
        };
        enum class Way { pointerLeaves, escape, clickElsewhere };
        // The popover is opened by hover and then dismissed in one of three ways. The rounds share
        // one row, so each of them also shows that the popover can be opened again after the way
        // before it.
        for (const Way way : { Way::pointerLeaves, Way::escape, Way::clickElsewhere }) {
            QLabel* icon = row->conflictIcon();
            enter(icon);
            // A guarded pointer, because the popover may be deleted once it is closed. It then
            // turns null and does not dangle.
            QPointer<ConflictPopover> popover = row->conflictPopover();
            QVERIFY(popover && popover->isVisible());
            // Into the popover: it stays.
            leave(icon);
            enter(popover);
            // Between icon and popover the pointer is over neither for a moment. The wait leaves
            // time for a close started by leaving the icon, so a popover still visible after it
            // was kept open by the pointer entering it.
            QTest::qWait(350);
            QVERIFY(popover->isVisible());
            switch (way) {
            case Way::pointerLeaves:
                leave(popover);
                break;
            case Way::escape:
                // The key goes to a field outside the popover, so Escape has to work without the
                // popover having the keyboard focus. The click below goes to the same field for
                // the same reason.
                QTest::keyClick(p.pane().nameField(), Qt::Key_Escape);
                break;
            case Way::clickElsewhere:
                QTest::mouseClick(p.pane().nameField(), Qt::LeftButton);
                break;
            }
            QTRY_VERIFY(!popover->isVisible());
            // With Escape or a click the popover closes while it still counts as hovered. The
            // missing leave is sent afterwards so that the next round starts with the pointer
            // outside.
            if (way != Way::pointerLeaves)
                leave(popover);
        }
    }

    void detailLineDropsTheNoteAndIndicatorWhenOneLineDoesNotFit()
    {
        Pane p;
        GuideConflict warning;
        warning.severity = GuideConflict::Severity::warning;
        warning.title = QStringLiteral("Mixed guide");
        struct Case {
            const char* name;
            bool guide;
            bool click;
            bool conflicts;
        };
        // The cases cover the note and the indicator together, each of them alone, and neither. In
        // the last one the line has just the key part and has to stay on one line at every width.
        const Case cases[] = {
            { "note-and-conflicts", true, true, true },
            { "note", false, true, false },
            { "conflicts", false, false, true },
            { "neither", false, false, false },
        };
        for (const Case& c : cases) {
            LoneRow lone(p.model(), item(song(QStringLiteral("Harbor Lane"))), [&](RunningRow::Inputs& in) {
                in.forcedAudioGuide = c.guide;
                in.forcedAudioClick = c.click;
                if (c.conflicts)
                    in.conflicts = { warning };
            });
            lone.host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&lone.host));
            RunningRow* row = lone.row;
            RunningRowDetailLine* detail = row->detailLine();
            QVERIFY(detail);
            const bool extras = c.guide || c.click || c.conflicts;
            // The note and the indicator share one block, so the detail line has two parts at
            // most, and one when there is nothing to add.
            QCOMPARE(detail->count(), extras ? 2 : 1);
            QWidget* key = detail->itemAt(0)->widget();
            QWidget* block = detail->parentWidget();

            // The one-line form is as wide as the key line, 5 and the note and indicator 5 apart.
            int ideal = key->sizeHint().width();
            if (extras) {
                int parts = 0;
                int count = 0;
                for (QWidget* part : { static_cast<QWidget*>(row->forcedNote()), static_cast<QWidget*>(row->conflictIcon()) })
                    if (part) {
                        parts += part->sizeHint().width();
                        ++count;
                    }
                // One gap of 5 stands before the extras and one between them if there are two. A
                // note of 60 and an icon of 14 add 5 + 74 + 5 = 84; the note alone adds 5 + 60 =
                // 65.
                ideal += 5 + parts + 5 * (count - 1);
            }
            QCOMPARE(detail->oneLineWidth(), ideal);

            // While the row's own parts stay on one line, the title block widens with the host.
            lone.settle(900);
            QVERIFY(detail->showsOneLine());
            // What the host has beyond the title block is constant as long as the controls stay
            // beside it, so one measurement at 900 gives the host width for any block width. With
            // a block of 700 the offset is 200, and a one-line width of 300 puts the boundary at a
            // host of 500.
            const int offset = 900 - block->width();
            const int boundary = detail->oneLineWidth() + offset;
            // The height of the row with everything on one line, taken as the base for the growth
            // checked at each step.
            const int oneLineRow = row->height();

            struct Step {
                int hostWidth;
                bool oneLine;
            };
            // The steps lie on both sides of the boundary, down to a single pixel, and the last
            // one returns to it. That shows the second line goes away again and the choice does
            // not depend on the width before. Without extras nothing can wrap, so every step is
            // one line.
            const Step steps[] = { { boundary + 200, true }, { boundary + 1, true }, { boundary, true }, { boundary - 1, !extras },
                { boundary - 30, !extras }, { boundary, true } };
            for (const Step& step : steps) {
                lone.settle(step.hostWidth);
                const QByteArray where = QByteArray(c.name) + " at " + QByteArray::number(step.hostWidth);
                // Checks the premise of the offset: if the controls had moved below the title, the
                // block would be wider and the boundary would mean nothing.
                QVERIFY2(row->findChild<IdentityThenControls*>()->fitsOnOneLine(row->findChild<IdentityThenControls*>()->geometry().width()), where);
                QVERIFY2(block->width() == step.hostWidth - offset, where);
                QVERIFY2(detail->showsOneLine() == step.oneLine, where);
                const QRect keyBox = key->geometry();
                QVERIFY2(keyBox.x() == 0, where);
                if (extras) {
                    const QRect extrasBox = detail->itemAt(1)->widget()->geometry();
                    if (step.oneLine) {
                        QVERIFY2(extrasBox.x() == keyBox.x() + key->sizeHint().width() + 5, where);
                        QVERIFY2(std::abs(extrasBox.center().y() - keyBox.center().y()) <= 1, where);
                        // QRect::right() is the last pixel inside, so a block of width w ends at w
                        // - 1. The same holds for the bottom checks below.
                        QVERIFY2(extrasBox.right() <= block->width() - 1, where);
                    } else {
                        QVERIFY2(extrasBox.x() == 0, where);
                        // bottom() + 1 is the first free pixel under the key line, and 4 is the
                        // gap between the two lines.
                        QVERIFY2(extrasBox.y() == keyBox.bottom() + 1 + 4, where);
                    }
                    QVERIFY2(extrasBox.bottom() <= block->height() - 1, where);
                }
                // The row's height follows the detail line's, and the card still holds it all.
                const int grown = detail->heightForWidth(block->width()) - detail->heightForWidth(detail->oneLineWidth());
                QVERIFY2(row->height() == oneLineRow + grown, where);
                // The growth must be above zero exactly when the second line is shown. A line that
                // wraps without asking for more height would be drawn over what follows it.
                QVERIFY2((grown > 0) == !step.oneLine, where);
                QWidget* identity = block->parentWidget();
                QWidget* card = identity->parentWidget();
                QVERIFY2(block->geometry().bottom() <= identity->height() - 1, where);
                // The 12 is the card's padding at the bottom, which has to stay free below the
                // identity even with two lines.
                QVERIFY2(identity->geometry().bottom() <= card->height() - 1 - 12, where);
                QVERIFY2(row->titleLabel()->geometry().bottom() + 2 < key->mapTo(block, QPoint()).y() + 1, where);
                if (step.hostWidth == boundary + 200 || step.hostWidth == boundary - 30)
                    ViewTests::saveScreenshot(&lone.host,
                        QStringLiteral("runningorder-detail-%1-%2").arg(QString::fromLatin1(c.name), step.oneLine ? QStringLiteral("one-line") : QStringLiteral("two-lines")));
            }
        }
    }

    void detailLinesInThePaneMakeRoomForTheirSecondLine()
    {
        // The songs have neither MIDI guide nor click, and no conflicts.
        Pane p([](ZelkModelEnvironment::Environment& environment) {
            withGuides(environment, { false, false }, std::make_shared<SongConflicts>());
        });
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Harbor Lane")), song(QStringLiteral("Second")) });
        // The note depends on the model's probe, which answers in the background. Without the wait
        // the detail line would have one part and could not wrap.
        QTRY_VERIFY(p.list().rowSlots()[0]->row()->forcedNote());
        std::set<bool> seen;
        // The window shrinks in steps of 10 until the second line appears. The exact width depends
        // on fonts and margins, so the test looks for the change and does not assume where it is.
        for (int width = 1400; width >= 600; width -= 10) {
            p.app->mainWindow()->resize(width, 800);
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            RunningRow* row = p.list().rowSlots()[0]->row();
            RunningRowDetailLine* detail = row->detailLine();
            QVERIFY(row->forcedNote());
            // The form on screen has to agree with the line's own rule at its present width. A
            // difference would mean that the layout was decided for an older width.
            QCOMPARE(detail->showsOneLine(), detail->fitsOnOneLine(detail->geometry().width()));
            seen.insert(detail->showsOneLine());
            QWidget* note = detail->itemAt(1)->widget();
            RunningRow* next = p.list().rowSlots()[1]->row();
            // The two widgets have different parents, so their edges are compared in window
            // coordinates. The note has to end above the next row.
            QVERIFY(note->mapTo(p.app->mainWindow(), QPoint(0, note->height())).y() <= next->mapTo(p.app->mainWindow(), QPoint()).y());
            QVERIFY(row->mapTo(p.app->mainWindow(), QPoint(0, row->height())).y() <= next->mapTo(p.app->mainWindow(), QPoint()).y());
            if (!detail->showsOneLine()) {
                ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-detail-narrow-pane"));
                break;
            }
        }
        // Both forms must have been seen, otherwise the loop ran through without reaching the
        // change it is there to check.
        QCOMPARE(seen.size(), size_t(2));
    }

    void titleAndArtistTruncateAtTheTail()
    {
        Pane p;
        Song long_ = song(QStringLiteral("A Very Long Song Title That Will Not Fit"), MusicalKey(0, MusicalKey::Mode::major), 120.0, TimeSignature { 4, 4 },
            QStringLiteral("An Artist With A Rather Long Name"));
        LoneRow lone(p.model(), item(long_), [](RunningRow::Inputs& in) { in.forcedAudioGuide = true; });
        lone.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lone.host));
        // A host of 260 leaves too little for title and artist, and the forced audio guide adds a
        // note that has to go to the second line.
        lone.settle(260);
        RunningRowTextLine* title = static_cast<RunningRowTextLine*>(lone.row->titleLabel());
        RunningRowTextLine* artist = lone.row->artistLine();
        QWidget* block = lone.row->detailLine()->parentWidget();
        // The block keeps its floor of 110 and shows the note under the key line.
        QVERIFY(block->width() >= 110);
        QVERIFY(!lone.row->detailLine()->showsOneLine());
        for (RunningRowTextLine* line : { title, artist }) {
            QVERIFY(line->isTruncated());
            const QString shown = line->shownText();
            QVERIFY(shown.endsWith(QStringLiteral("\u2026")));
            // The ellipsis is one character, so without it the shown text must be a true beginning
            // of the full one. This rules out a cut in the middle or at the front.
            QVERIFY(line->text().startsWith(shown.chopped(1)));
            QVERIFY(QFontMetrics(line->font()).horizontalAdvance(shown) <= line->width());
            QVERIFY(line->geometry().right() <= block->width() - 1);
        }
        // The meta text is never cut.
        QCOMPARE(lone.row->keyLine(), QStringLiteral("An Artist With A Rather Long Name \u00B7 120 BPM \u00B7 Cmaj"));
        ViewTests::saveScreenshot(&lone.host, QStringLiteral("runningorder-detail-truncated"));
        // Widening the same row brings back the full title and the single line, so the cut text is
        // worked out again for each width and not stored.
        lone.settle(1200);
        QVERIFY(!title->isTruncated());
        QCOMPARE(title->shownText(), long_.title);
        QVERIFY(lone.row->detailLine()->showsOneLine());
    }

    void controlsWaitForThePointerOrKeyboard()
    {
        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("One")), song(QStringLiteral("Two")) });
        RunningRow* row = p.list().rowSlots()[0]->row();
        QVERIFY(!row->isLive());
        QVERIFY(!row->removeButton());
        // Until the row is live the remove button does not exist and a mark is drawn in its place,
        // so the row looks the same before and after.
        QVERIFY(row->showsRemoveMark());
        QVERIFY(!row->transition()->menu());
        QVERIFY(!row->transition()->barsField());
        QVERIFY(!row->transition()->previewButton());
        // The chip exists from the start but lets mouse events through until the row is live.
        QVERIFY(row->chip()->testAttribute(Qt::WA_TransparentForMouseEvents));

        // Tab reaches the row; its controls come alive and take the focus in turn.
        p.pane().nameField()->setFocus();
        // Focus arrives only once the window is active, which can take a moment, and a Tab sent
        // earlier would go nowhere.
        QTRY_VERIFY(p.pane().nameField()->hasFocus());
        QWidget* focus = p.pane().nameField();
        // The number of stops before the row is not fixed, so Tab is pressed until the row comes
        // alive. The limit of 20 ends the loop if it never does, and the check below then fails.
        for (int i = 0; i < 20 && !row->isLive(); ++i) {
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : focus, Qt::Key_Tab);
            QCoreApplication::processEvents();
        }
        QVERIFY(row->isLive());
        QVERIFY(row->removeButton());
        QVERIFY(row->transition()->menu());
        QVERIFY(row->transition()->barsField());
        // Coming alive replaces look-alikes with real controls. The focus has to end up on one of
        // them and not be lost with the part that was replaced.
        QTRY_VERIFY(QApplication::focusWidget() && row->isAncestorOf(QApplication::focusWidget()));

        // The arrangement chip opens the section editor for this song; closing it changes nothing.
        const std::vector<SetItem> before = p.model().items();
        row->chip()->click();
        auto* sections = qobject_cast<QDialog*>(row->openSheet());
        QVERIFY(sections);
        QVERIFY(sections->findChild<SectionArrangeView*>());
        // The sheet worked on this item's sections; rejecting it must leave every item equal to
        // the copy taken before.
        sections->reject();
        QCOMPARE(p.model().items(), before);

        // The remove mark works once live.
        row->removeButton()->click();
        QCOMPARE(p.titles(), (std::vector<QString> { QStringLiteral("Two") }));
        QVERIFY(!p.list().rowSlots()[0]->row()->showsKeyMenu());
    }

    void rowLayoutWrapsTheControls()
    {
        QWidget host;
        // The arguments are the gap between the parts on one line, 24, and the gap between the two
        // lines, 6.
        auto* layout = new IdentityThenControls(24, 6, &host);
        auto* identity = new QLabel(QStringLiteral("A fairly long song title"));
        identity->setMinimumWidth(150);
        auto* controls = new QWidget;
        controls->setFixedSize(180, 28);
        layout->addWidget(identity);
        layout->addWidget(controls);
        const int m = identity->minimumSizeHint().width() > 150 ? identity->minimumSizeHint().width() : 150;
        // The narrowest width for one line: the identity at its minimum, the gap and the fixed
        // controls. With a minimum of 150 that is 150 + 24 + 180 = 354, and 353 has to wrap.
        const int one = m + 24 + 180;
        QVERIFY(layout->fitsOnOneLine(one));
        QVERIFY(!layout->fitsOnOneLine(one - 1));
        // Without a proposed width the layout asks for the identity's ideal width and not for its
        // minimum.
        QCOMPARE(layout->sizeThatFits(std::nullopt).width(), identity->sizeHint().width() + 24 + 180);
        host.resize(one - 1, 200);
        // The geometry is set on the layout directly, which places the parts at once and needs no
        // event loop. The host is not shown in this test.
        layout->setGeometry(QRect(0, 0, one - 1, 200));
        // Wrapped controls start at the left edge and end at the bottom of the needed height. As
        // they are 28 high, their top is that height less 28.
        QCOMPARE(controls->geometry().topLeft(), QPoint(0, layout->sizeThatFits(one - 1).height() - 28));
        QCOMPARE(controls->y(), identity->height() + 6);
        layout->setGeometry(QRect(0, 0, one + 50, 60));
        QCOMPARE(controls->geometry().right(), one + 49);
        // On one line the controls keep their 180 at the right edge and the identity takes all the
        // rest.
        QCOMPARE(identity->width(), one + 50 - 24 - 180);

        QWidget lone;
        auto* single = new IdentityThenControls(24, 6, &lone);
        single->addWidget(new QLabel(QStringLiteral("one")));
        // The layout is defined for exactly two parts. With one, or with three as below, it has no
        // size, where it might otherwise arrange some of them.
        QCOMPARE(single->sizeThatFits(300), QSize(0, 0));
        single->addWidget(new QLabel(QStringLiteral("two")));
        single->addWidget(new QLabel(QStringLiteral("three")));
        QCOMPARE(single->sizeThatFits(std::nullopt), QSize(0, 0));

        // Two row contexts differ as soon as the forced flag or the default gap differs.
        QVERIFY(!(context(1, false) == context(1, true)));
        QVERIFY(!(context(1) == context(2)));
        QVERIFY(context(2) == context(2));
    }

    void arrangedRowsChooseTheirLayoutByWidth()
    {
        Pane p;
        LoneRow lone(p.model(), arrangedItem(QStringLiteral("Harbor Lane"), QStringLiteral("Acoustic")));
        lone.host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lone.host));
        ArrangedRowLayout* layout = lone.row->arrangedLayout();
        QVERIFY(layout);
        ArrangementChip* chip = lone.row->chip();
        QVERIFY(chip->arranged());

        // The three bands, measured from the parts' ideal sizes: identity, 12, at least 4, 12,
        // controls 8 apart with the named chip; then 10, 4, 10 with the controls 6 apart and the
        // chip without its name; else stacked.
        const int identityWidth = lone.identity()->sizeHint().width();
        const int namedChip = chip->sizeHintFor(true).width();
        const int bareChip = chip->sizeHintFor(false).width();
        // The name costs the chip the width of its text and a gap of 4 to the symbol. The compact
        // band saves this amount by leaving the name out.
        QCOMPARE(namedChip - bareChip, 4 + QFontMetrics(chip->font()).horizontalAdvance(QStringLiteral("Acoustic")));
        const int wide = layout->widthNeeded(ArrangedRowLayout::Arrangement::wide);
        const int compact = layout->widthNeeded(ArrangedRowLayout::Arrangement::compact);
        const int controlCount = lone.controls()->layout()->count();
        // Both sides are the controls' width in the wide form. Wide has 12 + 4 + 12 = 28 around
        // them and compact 10 + 4 + 10 = 24. Going from compact to wide the controls gain the
        // chip's name and 2 px per gap, so five controls with four gaps gain 8 px besides the
        // name.
        QCOMPARE(wide - identityWidth - 28, compact - identityWidth - 24 + (namedChip - bareChip) + 2 * (controlCount - 1));
        QVERIFY(compact < wide);

        struct Band {
            int width;
            ArrangedRowLayout::Arrangement arrangement;
            QString chipText;
            int controlSpacing;
            const char* shot;
        };
        // Each limit is tried at its exact width and one pixel below. Stacked controls have a line
        // to themselves, so the name and the spacing of 8 come back there. The last entry goes
        // from the narrowest form straight to the widest.
        const Band bands[] = {
            { wide + 80, ArrangedRowLayout::Arrangement::wide, QStringLiteral("Acoustic"), 8, "runningorder-arranged-wide" },
            { wide, ArrangedRowLayout::Arrangement::wide, QStringLiteral("Acoustic"), 8, nullptr },
            { wide - 1, ArrangedRowLayout::Arrangement::compact, QString(), 6, "runningorder-arranged-compact" },
            { compact, ArrangedRowLayout::Arrangement::compact, QString(), 6, nullptr },
            { compact - 1, ArrangedRowLayout::Arrangement::stacked, QStringLiteral("Acoustic"), 8, "runningorder-arranged-stacked" },
            { wide + 80, ArrangedRowLayout::Arrangement::wide, QStringLiteral("Acoustic"), 8, nullptr },
        };
        for (const Band& band : bands) {
            lone.layOut(band.width);
            const QRect area = layout->geometry();
            // Confirms that the host's extra 24 px were right; otherwise the limits below would be
            // tested at other widths than intended.
            QCOMPARE(area.width(), band.width);
            QCOMPARE(layout->shown(), band.arrangement);
            QCOMPARE(chip->shownName(), band.chipText);
            QWidget* identity = lone.identity();
            QWidget* controls = lone.controls();
            // The controls keep their ideal size at the spacing of the band.
            QCOMPARE(static_cast<QBoxLayout*>(controls->layout())->spacing(), band.controlSpacing);
            // The controls are not squeezed or stretched in any band. What changes with the width
            // is the space between the two parts.
            QCOMPARE(controls->size(), controls->sizeHint());
            QCOMPARE(chip->width(), chip->sizeHintFor(!band.chipText.isEmpty()).width());
            if (band.arrangement == ArrangedRowLayout::Arrangement::stacked) {
                QCOMPARE(controls->x(), area.left());
                // The controls start 6 px below the identity; the 1 turns the last pixel row of
                // the identity into the first free one.
                QCOMPARE(controls->y(), identity->geometry().bottom() + 1 + 6);
                QCOMPARE(identity->x(), area.left());
            } else {
                // Flush right, centred on the identity's middle line.
                QCOMPARE(controls->geometry().right(), area.right());
                QVERIFY(std::abs(controls->geometry().center().y() - identity->geometry().center().y()) <= 1);
                const int spacing = band.arrangement == ArrangedRowLayout::Arrangement::wide ? 12 : 10;
                // The space between the parts is at least two gaps and the spacer of 4: 28 in the
                // wide form and 24 in the compact one.
                QVERIFY(controls->x() - identity->geometry().right() - 1 >= 2 * spacing + 4);
            }
            if (band.shot)
                ViewTests::saveScreenshot(&lone.host, QString::fromLatin1(band.shot));
        }

        // The help names the arrangement whichever band the row is in.
        lone.layOut(wide - 1);
        lone.row->markLive(true);
        QCOMPARE(lone.row->chip()->toolTip(), QStringLiteral("This song plays the \"Acoustic\" arrangement. Click to edit."));
        // The name is missing from the chip in the compact form, so the tooltip is the place where
        // it can still be read.
        QVERIFY(lone.row->chip()->shownName().isEmpty());

        // Without arranged sections: the two-part layout and a grey chip with the symbol only.
        LoneRow plain(p.model(), item(song(QStringLiteral("Plain"))));
        QVERIFY(!plain.row->arrangedLayout());
        QVERIFY(!plain.row->chip()->arranged());
        QVERIFY(plain.row->chip()->shownName().isEmpty());
        QCOMPARE(plain.row->chip()->sizeHint(), plain.row->chip()->sizeHintFor(false));
    }

    void arrangedRowsInThePaneMakeRoomForTheirLayout()
    {
        Pane p;
        QVERIFY(p.show());
        std::vector<Song> songs { song(QStringLiteral("Harbor Lane")), song(QStringLiteral("Second")) };
        p.model().setSongs(songs);
        p.model().addSongs(songs);
        std::vector<SetItem> items = p.model().items();
        // The items are made by addSongs from plain songs, so sections and arrangement are put on
        // the first one afterwards and written back with the whole list.
        items[0].sections = { Section(), Section() };
        items[0].arrangement = QStringLiteral("Acoustic");
        p.model().setItems(items);
        std::set<ArrangedRowLayout::Arrangement> seen;
        // The window is narrowed until the row stacks. On the way the layout has to pass through
        // the compact form as well, which the count after the loop confirms.
        for (int width = 1400; width >= 600; width -= 10) {
            p.app->mainWindow()->resize(width, 800);
            for (int i = 0; i < 4; ++i)
                QCoreApplication::processEvents();
            RunningRow* row = p.list().rowSlots()[0]->row();
            ArrangedRowLayout* layout = row->arrangedLayout();
            QCOMPARE(layout->shown(), layout->arrangementFor(layout->geometry().width()));
            seen.insert(layout->shown());
            // The card holds both parts, and the next row starts below it.
            QWidget* controls = layout->itemAt(1)->widget();
            // The controls sit in a container inside the card, so the card is two levels up. Its
            // last 12 px are padding and have to stay free.
            QWidget* card = controls->parentWidget()->parentWidget();
            QVERIFY(controls->geometry().bottom() <= card->height() - 12);
            RunningRow* next = p.list().rowSlots()[1]->row();
            QVERIFY(row->mapTo(p.app->mainWindow(), QPoint(0, row->height())).y() <= next->mapTo(p.app->mainWindow(), QPoint()).y());
            if (layout->shown() == ArrangedRowLayout::Arrangement::stacked)
                break;
        }
        QCOMPARE(seen.size(), size_t(3));
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-arranged-narrow-pane"));
    }

    void liveVersionColourFades()
    {
        Motion::setReduceMotion(false);
        Pane p;
        QVERIFY(p.show());
        SetItem first = arrangedItem(QStringLiteral("Harbor Lane"), QStringLiteral("Acoustic"));
        first.transpose = 1;
        std::vector<Song> songs { first.song, song(QStringLiteral("Second")) };
        p.model().setSongs(songs);
        p.model().addSongs(songs);
        std::vector<SetItem> items = p.model().items();
        items[0].sections = first.sections;
        items[0].arrangement = first.arrangement;
        items[0].transpose = 1;
        // The strip in row 0 leads to item 1 and shows that item's transition. Three bars differ
        // from the default, so its chip takes the accent and takes part in the fade.
        items[1].transition = SongTransition::gap(3);
        // The click loop becomes row 2. It draws its accent on a card of its own, so it is checked
        // apart from the song row.
        items.push_back(loopItem());
        p.model().setItems(items);
        RunningRow* row = p.list().rowSlots()[0]->row();
        RunningRow* loopRow = p.list().rowSlots()[2]->row();
        const QColor amber = VersionAccent::live12Accent();
        const QColor blue = VersionAccent::live11Accent();
        QVERIFY(sameColor(row->meterPill()->color(), amber));
        QVERIFY(!row->accentFade()->fading());

        // Every part drawn in the accent shows the one colour the row is at.
        auto partsAt = [&](const QColor& c) {
            return sameColor(row->meterPill()->color(), c) && sameColor(row->chip()->fillColor(), c)
                && sameColor(row->transposedKeyColor(), c)
                && sameColor(row->transition()->chip()->color(), c) && sameColor(row->transition()->accent(), c);
        };
        // Each row fades on its own animation; a click loop's card follows its row's.
        auto loopAt = [&](const QColor& c) { return sameColor(loopRow->clickLoopCard()->accent(), c) && sameColor(loopRow->shownAccent(), c); };
        QVERIFY(partsAt(amber));
        QVERIFY(loopAt(amber));

        const int before = row->rebuildCount();
        p.model().setLiveVersion(LiveVersion::live11);
        // The version change costs the row one rebuild. The fade then recolours the existing
        // parts, without a rebuild for every frame.
        QCOMPARE(row->rebuildCount(), before + 1);
        QVariantAnimation* fade = row->accentFade()->animation();
        QVERIFY(row->accentFade()->fading());
        QCOMPARE(fade->duration(), 350);
        QCOMPARE(fade->easingCurve().type(), QEasingCurve::InOutQuad);
        // Right after the change the new parts still show the old colour. Starting at the new one
        // would make the row jump before it fades.
        QVERIFY(partsAt(amber));

        // Pausing takes the animation off the clock, so the test can set its time exactly. 175 of
        // 350 ms is the middle, where the curve is at one half.
        fade->pause();
        fade->setCurrentTime(175);
        const QColor halfway = row->shownAccent();
        // Red and blue are checked separately, because from amber to blue one of them falls while
        // the other rises.
        QVERIFY(between(amber.redF(), halfway.redF(), blue.redF()));
        QVERIFY(between(amber.blueF(), halfway.blueF(), blue.blueF()));
        QVERIFY(partsAt(halfway));
        // The loop row has an animation of its own, which has to be paused and set as well. At the
        // same time it must show the same colour as the song row.
        QVariantAnimation* loopFade = loopRow->accentFade()->animation();
        loopFade->pause();
        loopFade->setCurrentTime(175);
        QVERIFY(loopAt(halfway));
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-accent-fading"));

        // A rebuild part way through starts the new parts at the colour on screen.
        items = p.model().items();
        items[0].transpose = 2;
        p.model().setItems(items);
        QVERIFY(partsAt(halfway));
        // The animation was paused by hand and may not report itself as fading in that state, so
        // either answer shows that the rebuild did not end it.
        QVERIFY(row->accentFade()->fading() || fade->state() == QAbstractAnimation::Paused);

        // Setting the time to the full duration also stops the animation, which is why the row no
        // longer counts as fading afterwards.
        fade->setCurrentTime(350);
        loopFade->setCurrentTime(350);
        QVERIFY(partsAt(blue));
        QVERIFY(loopAt(blue));
        QVERIFY(!row->accentFade()->fading());

        // On the real clock the fade starts from the colour on screen and ends at the new one.
        p.model().setLiveVersion(LiveVersion::live12);
        QVERIFY(partsAt(blue));
        // The fade takes 350 ms; the limit of 3000 gives a loaded machine plenty of room.
        QTRY_VERIFY_WITH_TIMEOUT(!row->accentFade()->fading() && !loopRow->accentFade()->fading(), 3000);
        QVERIFY(partsAt(amber));
        QVERIFY(loopAt(amber));

        // With reduce motion the colour changes at once.
        Motion::setReduceMotion(true);
        p.model().setLiveVersion(LiveVersion::live11);
        QVERIFY(!row->accentFade()->fading());
        QVERIFY(partsAt(blue));
        QVERIFY(loopAt(blue));
        // The switch is shared by the process and this class has no cleanup for it, so it is
        // turned off here for the tests that follow.
        Motion::setReduceMotion(false);
    }

    void clickLoopCard()
    {
        struct Case {
            Section loop;
            QString summary;
        };
        Section d = Section::makeClickLoop(1);
        d.clickLoopKey = QStringLiteral("D");
        d.clickLoopNumerator = 6;
        d.clickLoopDenominator = 8;
        d.clickLoopBPM = 92.5;
        // A count-in with its bars set to 2 reads "2-bar count-in". The loop called one below
        // leaves the bars at their initial value and reads plain "count-in".
        d.clickLoopCountIn = true;
        d.clickLoopCountInBars = 2;
        Section one = Section::makeClickLoop(1);
        one.clickLoopCountIn = true;
        Section psalm = Section::makeClickLoop(1);
        TemplateSongBuilder::LoopLyrics lyrics;
        lyrics.title = QStringLiteral("Psalm");
        psalm.clickLoopLyrics = lyrics;
        // Values that are not set are named as taken from the item before, while a key or lyrics
        // that are missing are left out altogether.
        const Case cases[] = {
            { Section::makeClickLoop(1), QStringLiteral("Click loop \u00B7 same meter as before \u00B7 same tempo as before") },
            { d, QStringLiteral("Click loop \u00B7 Key: D \u00B7 6/8 \u00B7 92.5 BPM \u00B7 2-bar count-in") },
            { one, QStringLiteral("Click loop \u00B7 same meter as before \u00B7 same tempo as before \u00B7 count-in") },
            { psalm, QStringLiteral("Click loop \u00B7 same meter as before \u00B7 same tempo as before \u00B7 lyrics: Psalm") },
        };
        for (const Case& c : cases)
            QCOMPARE(ClickLoopCard::summary(SetItem::makeClickLoop(c.loop, QUuid::createUuid())), c.summary);
        // An item that is a song has no loop to sum up and gives an empty text.
        QCOMPARE(ClickLoopCard::summary(item(song(QStringLiteral("Song")))), QString());
        QCOMPARE(ClickLoopCard::tempoText(120), QStringLiteral("120"));
        QCOMPARE(ClickLoopCard::tempoText(92.5), QStringLiteral("92.5"));

        Pane p;
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Before")) });
        std::vector<SetItem> items = p.model().items();
        Section loop = d;
        items.push_back(SetItem::makeClickLoop(loop, QUuid::createUuid()));
        p.model().setItems(items);
        ClickLoopCard* card = p.list().rowSlots()[1]->row()->clickLoopCard();
        QVERIFY(card);
        QVERIFY(card->removeButton());

        // Typed names are stored as typed.
        card->nameField()->setFocus();
        QTest::keyClicks(card->nameField(), QStringLiteral("  Walk in"));
        // The leading blanks stay while the user types. Trimming on each key press would swallow
        // the space before the next word.
        QCOMPARE(p.model().items()[1].clickLoop->clickLoopName, QStringLiteral("  Walk in"));

        // "Edit…" loads the sheet from the loop; Apply trims and writes.
        card->openEditor();
        // The editor works on text copies of the loop's values, so half-typed input can stand in a
        // field without touching the loop.
        QCOMPARE(card->working().bpm, QStringLiteral("92.5"));
        QCOMPARE(card->working().meter, QStringLiteral("6/8"));
        ClickLoopSheet* sheet = card->sheet();
        QVERIFY(sheet);
        QVERIFY(sheet->keyMenu());
        QVERIFY(sheet->countInButton(2)->isChecked());
        ViewTests::saveScreenshot(sheet, QStringLiteral("runningorder-clickloop-sheet"));
        sheet->tempoField()->setText(QStringLiteral("15"));
        QVERIFY(!sheet->applyButton()->isEnabled());
        // A tempo of 15 is refused, and this goes for apply() called directly as well as for the
        // button. The loop keeps its 92.5.
        sheet->apply();
        QCOMPARE(p.model().items()[1].clickLoop->clickLoopBPM, 92.5);
        // The tempo may have blanks around it and a decimal comma, so this reads as 100.5.
        sheet->tempoField()->setText(QStringLiteral(" 100,5 "));
        // The first meter entry stands for the meter of the item before and is stored as 0 for
        // numerator and denominator.
        sheet->meterMenu()->setCurrentIndex(0);
        sheet->countInButton(1)->click();
        // Unlike typing on the card, Apply trims the name, tabs included, so "Walk in" is stored.
        sheet->nameField()->setText(QStringLiteral("\t Walk in  "));
        sheet->applyButton()->click();
        const Section applied = *p.model().items()[1].clickLoop;
        QCOMPARE(applied.clickLoopBPM, 100.5);
        QCOMPARE(applied.clickLoopNumerator, 0);
        QCOMPARE(applied.clickLoopDenominator, 0);
        QCOMPARE(applied.clickLoopName, QStringLiteral("Walk in"));
        QVERIFY(applied.clickLoopCountIn);
        QCOMPARE(applied.clickLoopCountInBars, 1);
        QCOMPARE(ClickLoopCard::summary(p.model().items()[1]), QStringLiteral("Click loop \u00B7 Key: D \u00B7 same meter as before \u00B7 100.5 BPM \u00B7 count-in"));

        // A loop with no tempo and no meter opens with both fields empty.
        card = p.list().rowSlots()[1]->row()->clickLoopCard();
        items = p.model().items();
        // The new loop has no tempo and no meter of its own, which replaces the values applied
        // above.
        items[1].updateClickLoop(Section::makeClickLoop(1));
        p.model().setItems(items);
        // The card is fetched again after setItems, because the row may have built a new one for
        // the changed loop.
        card = p.list().rowSlots()[1]->row()->clickLoopCard();
        card->openEditor();
        QCOMPARE(card->working().bpm, QString());
        QCOMPARE(card->working().meter, QString());
        card->sheet()->reject();

        // In Live mode each change marks the item for a rebuild.
        p.model().setLiveMode(true);
        p.model().setLiveMode(false);
        // The set is emptied before Live mode is turned on for the check, so an id found in it
        // later comes from the rename and not from an earlier step.
        p.model().setLiveRebuildItems({});
        p.model().setLiveMode(true);
        const QUuid id = p.model().items()[1].id;
        // A card without a row. Its getter reads item 1 from the model and its setter writes the
        // whole list back, so changes pass through the model as they do from the pane.
        ClickLoopCard live(
            { [&] { return p.model().items()[1]; }, [&](const SetItem& v) {
                 std::vector<SetItem> all = p.model().items();
                 all[1] = v;
                 p.model().setItems(all);
             } },
            2, true, {}, {}, p.model());
        live.renameLoop(QStringLiteral("Intro"));
        QVERIFY(p.model().liveRebuildItems().contains(id));
        // The inspector's callback takes a change of only name or key instead.
        p.model().setLiveRebuildItems({});
        std::vector<std::pair<QString, QString>> told;
        ClickLoopCard inspector({ [&] { return p.model().items()[1]; }, [&](const SetItem& v) {
                                     std::vector<SetItem> all = p.model().items();
                                     all[1] = v;
                                     p.model().setItems(all);
                                 } },
            2, true, {}, [&](const QString& n, const QString& k) { told.emplace_back(n, k); }, p.model());
        // A change of the key alone goes to the callback, together with the current name. "Intro"
        // is there from the rename done by the other card, since both cards read the same item.
        inspector.updateLoop([](Section& s) { s.clickLoopKey = QStringLiteral("E"); });
        QCOMPARE(told, (std::vector<std::pair<QString, QString>> { { QStringLiteral("Intro"), QStringLiteral("E") } }));
        // The callback takes the place of the mark, so an item changed only in name or key is not
        // put up for a rebuild.
        QVERIFY(p.model().liveRebuildItems().isEmpty());
        // The tempo changes what is heard, so it marks the item even though a callback is set.
        inspector.updateLoop([](Section& s) { s.clickLoopBPM = 130; });
        QVERIFY(p.model().liveRebuildItems().contains(id));
    }

    void rowsRebuildOnlyWhenTheirInputsChange()
    {
        Pane p;
        QVERIFY(p.show());
        std::vector<Song> songs;
        for (int i = 0; i < 30; ++i)
            songs.push_back(song(QStringLiteral("Song %1").arg(i + 1)));
        p.model().setSongs(songs);
        p.model().addSongs(songs);
        // The slots are fetched once and used to the end. The changes below alter items in place,
        // without adding or removing any, so slot i goes on standing for item i.
        const QList<RowSlot*> rows = p.list().rowSlots();
        QCOMPARE(rows.size(), 30);
        std::vector<int> before;
        for (RowSlot* slot : rows)
            before.push_back(slot->row()->rebuildCount());
        // Lists the rows whose count moved since the last call and then takes the present counts
        // as the new base. Each call therefore covers just the change made right before it.
        auto rebuilt = [&] {
            std::vector<int> changed;
            for (int i = 0; i < rows.size(); ++i)
                if (rows[i]->row()->rebuildCount() != before[size_t(i)])
                    changed.push_back(i);
            for (int i = 0; i < rows.size(); ++i)
                before[size_t(i)] = rows[i]->row()->rebuildCount();
            return changed;
        };
        std::vector<SetItem> items = p.model().items();
        items[5].transpose = 2;
        p.model().setItems(items);
        // Row 4 draws the strip between items 4 and 5, so item 5 is an input of it too. A change
        // of item 5 rebuilds these two rows and leaves the other 28 alone.
        QCOMPARE(rebuilt(), (std::vector<int> { 4, 5 }));
        items[5].transition = SongTransition::autoLink();
        p.model().setItems(items);
        QCOMPARE(rebuilt(), (std::vector<int> { 4, 5 }));
        p.model().setLiveVersion(LiveVersion::live11);
        // The Live version is part of the context of every row, so all 30 are rebuilt.
        QCOMPARE(rebuilt().size(), size_t(30));
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows[i]->row()->rebuildCount(), before[size_t(i)]);
        // Writing back equal items changes no input, so no row is rebuilt even though the model
        // was written to.
        p.model().setItems(items);
        QVERIFY(rebuilt().empty());
    }
};

TRESSOM_VIEW_TEST(RunningRowTests)

#include "RunningRowTests.moc"
