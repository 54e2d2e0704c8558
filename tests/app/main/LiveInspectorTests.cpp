// The inspector of the set open in Live on the fake bridge: the header, banners and
// placeholder, the song rows with their key lines, tracks and sections, the pending songs and
// returns, the edit sheet, and section edits carried into Live by item id: the inline section
// editor sends nothing as it opens and one rename for one edit.
#include "LiveFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "runningorder/AddSongButton.h"
#include "runningorder/ClickLoopCard.h"
#include "main/RunningOrderPane.h"
#include "sections/SectionArrangeView.h"
#include "runningorder/TransitionView.h"
#include "runningorder/TransposeControl.h"
#include "livemode/DbField.h"
#include "livemode/LiveInlineEditor.h"
#include "livemode/LiveInspectorContent.h"
#include "livemode/LiveMemberRow.h"
#include "livemode/LiveModeButton.h"
#include "livemode/LiveMuteButton.h"
#include "livemode/LiveSongEditSheet.h"
#include "livemode/LiveSongRow.h"
#include "livemode/NameField.h"
#include "livemode/VolumeSlider.h"
#include "card/AbleSetLayout.h"
#include "ui/SymbolIcon.h"
#include "ui/arrangement/SectionCard.h"
#include "ui/arrangement/ArrangementTimeline.h"
#include "card/CardLocation.h"
#include "card/CardIO.h"

#include <QApplication>
#include <QGuiApplication>
#include <QWindow>
#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QTimer>
#include <QSignalSpy>
#include <algorithm>

using livetest::orderSong;
using livetest::LiveWorld;
using Section = TemplateSongBuilder::ArrangedSection;

namespace {

const QString holyId = QStringLiteral("Holy_Water #slow@0.0");
const QString flyId = QStringLiteral("Fly Away@64.0");

// The fixture's order: Holy/Water, Fly Away, and Rock_Roll, which the open set lacks.
void fixtureOrder(LiveWorld& w, std::optional<TimeSignature> holyMeter = std::nullopt)
{
    // Titles here are the library's spelling, while the set says "Holy_Water #slow"; matching has
    // to bridge the two. Holy/Water gets no meter unless a test passes one, which is why its info
    // line below shows only artist, tempo and key.
    w.order({ orderSong(QStringLiteral("Holy/Water"), QStringLiteral("Cedar Hill"), std::nullopt, 72.0, holyMeter),
        orderSong(QStringLiteral("Fly Away"), QStringLiteral("The Band"), std::nullopt, 96.0, TimeSignature { 4, 4 }),
        orderSong(QStringLiteral("Rock_Roll"), QStringLiteral("The Stones"), MusicalKey(7, MusicalKey::Mode::major)) });
}

// Shows the running order pane on a world's model. It keeps a reference to the world, so declare
// the LiveWorld first: locals are destroyed in reverse, and the pane then goes while the model it
// draws still exists.
struct Shown {
    LiveWorld& w;
    RunningOrderPane pane;
    // Call goLive() on the world before building this when the test goes on to ready(), since
    // ready() waits for a list that only a read set can fill.
    explicit Shown(LiveWorld& world)
        : w(world)
        , pane(*world.model)
    {
        pane.resize(760, 900);
        pane.show();
    }
    // The pointer is dereferenced unchecked, so the pane must hold an inspector by now. The tests
    // turn Live mode on before their first call, either through goLive() or with
    // setLiveMode(true).
    LiveInspectorContent& inspector() { return *pane.liveInspectorContent(); }
    // True once the window is exposed, the Live model is idle and the list shows exactly two song
    // rows.
    bool ready()
    {
        // The fixture's set has three songs, but "Vamp" is drawn as a click-loop card and has no
        // LiveSongRow, hence two. A test that gives Vamp a row would time out here and has to wait
        // in its own way.
        return QTest::qWaitForWindowExposed(&pane) && w.idle()
            && QTest::qWaitFor([&] { return inspector().list()->isVisible() && inspector().songRows().size() == 2; }, livetest::waitMs);
    }
};

// A section that points at entry `index` of the song's map and plays `loops` times; 0 stands for
// no loop mark. Everything else is fixed, so two calls with the same arguments give equal
// sections, which the "equal sections send nothing" check needs.
Section mapped(int64_t index, int64_t loops = 0) { return Section(index, 0, 0, false, loops, QString(), true, 0.125, 1.0); }

// The layout of a song built straight from its map: entries 0, 1, 2 and 3, once each and in order.
// Set as an item's baseline, it tells the Live side what the locators should look like before an
// edit.
AbleSetArrangement::Layout builtOnce()
{
    AbleSetArrangement::Layout layout;
    // The counter is int64_t to match the parameter of mapped() without a conversion.
    for (int64_t i = 0; i < 4; ++i)
        layout.push_back(PhysicalSection { mapped(i), false });
    return layout;
}

// Finds an item by the song's library title, compared exactly. A rename in the edit sheet goes to
// titleOverride, so "Fly Away" is still found under that title afterwards. The result points into
// the model's own list: use it at once, or copy what you need before the order changes.
const SetItem* itemTitled(const ZelkModel& model, const QString& title)
{
    for (const SetItem& item : model.items())
        if (item.song.title == title)
            return &item;
    // Null means the item is not in the order, and the tests use that to prove a removal. Those
    // that dereference the result at once rely on the item being there.
    return nullptr;
}

// One four-bar section of a 4/4 map, worked out from its start beat.
TemplateSongBuilder::MapSection holySection(const QString& name, double beat)
{
    TemplateSongBuilder::MapSection m;
    m.name = name;
    m.beat = beat;
    // Four bars of four beats are 16 beats, so a section at 16 ends at 32, where the next one
    // starts.
    m.endBeat = beat + 16;
    // Bars count from 1: beat 0 is bar 1, beat 16 is 16 / 4 + 1 = bar 5, and beat 48 is bar 13.
    m.bar = int64_t(beat / 4) + 1;
    m.barCount = 4;
    return m;
}

// Holy/Water as the open set holds it (Intro, Verse, Chorus, Outro of four bars), with a card
// of that map beside a set file in the test's folder.
Song holyWater(const QString& folder)
{
    // The folder name has a space where the title has a slash, since a slash would split the path
    // into another folder.
    const QString setPath = folder + QStringLiteral("/Songs/Holy Water/Holy Water.als");
    // QFile does not create folders, and LiveWorld::write passes silently over a file it can't
    // open, so the folder has to exist first.
    QDir().mkpath(QFileInfo(setPath).path());
    LiveWorld::write(setPath, "not read here");
    TemplateSongBuilder::SongCard card;
    card.version = 12;
    // The four sections follow each other without a gap at beats 0, 16, 32 and 48 and end at 64,
    // the number in flyId. The names must be those of the set's locators, because the expected
    // renames ("Chorus +LOOP:3") are built on them.
    card.songMap = { holySection("Intro", 0), holySection("Verse", 16), holySection("Chorus", 32), holySection("Outro", 48) };
    TemplateSongBuilder::MeterRec meter;
    meter.label = "4/4";
    card.mapMeter = { meter };
    // The card is written for the set's path, so the path must be the one the returned song
    // carries; otherwise the editor would not find this map for the song.
    TemplateSongBuilder::writeCard(*card.encoded(), setPath);
    return Song(QUrl::fromLocalFile(setPath), QStringLiteral("Holy/Water"), QStringLiteral("Holy/Water"));
}

// Requests that carry section edits into Live.
int sectionRequests(const LiveWorld& w)
{
    // The read of the lane counts as well as the two kinds of write. An editor that merely fetched
    // the sections on opening would therefore raise the sum and fail the test that compares it
    // before and after.
    return w.bridge->count(QStringLiteral("/zelk/sections")) + w.bridge->count(QStringLiteral("/zelk/setsection"))
        + w.bridge->count(QStringLiteral("/zelk/guidecallouts"));
}

} // namespace

class LiveInspectorTests : public QObject {
    Q_OBJECT
private slots:
    // Reads the whole inspector once against the fixture, from the header down to the returns, and
    // leaves a screenshot with one group and one section editor open.
    void theOpenSetListed()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();

        // Only the start is compared, as the text goes on with Live's version and the track and
        // song counts.
        QVERIFY(in.statusLabel()->text().startsWith(QStringLiteral("Connected to Live")));
        QVERIFY(in.undoButton()->isEnabled());
        QVERIFY(in.savePromptSwitch()->isVisible());
        QVERIFY(in.songsHeading()->isVisible());
        QVERIFY(in.infoLine()->text().startsWith(QStringLiteral("Key, mute, volume, names")));

        LiveSongRow* holy = in.songRow(holyId);
        LiveSongRow* fly = in.songRow(flyId);
        // QVERIFY leaves the test on failure, so the lines below can use both rows without
        // checking again.
        QVERIFY(holy && fly);
        QCOMPARE(holy->numberLabel()->text(), QStringLiteral("1"));
        // The title is the set's own name, underscore and tag included, not the library's
        // "Holy/Water".
        QCOMPARE(holy->titleLabel()->text(), QStringLiteral("Holy_Water #slow"));
        QCOMPARE(fly->numberLabel()->text(), QStringLiteral("2"));
        // Key lines: p 0 shows no arrow but the warning while the source key is unknown.
        QVERIFY(!holy->arrowLabel()->isVisible());
        QVERIFY(holy->warningLabel()->isVisible());
        // No meter appears between artist and tempo, because fixtureOrder gave this item none; Fly
        // Away's line below has its 4/4.
        QCOMPARE(holy->infoLabel()->text(), QStringLiteral("Cedar Hill \u00B7 72 BPM \u00B7 D"));
        QVERIFY(fly->arrowLabel()->isVisible());
        // The arrow text is the key the song sounds in after its transposition.
        QCOMPARE(fly->arrowLabel()->text(), QStringLiteral("\u2192 Eb"));
        QVERIFY(fly->infoLabel()->text().startsWith(QStringLiteral("The Band \u00B7 4/4 \u00B7 96 BPM")));
        QVERIFY(fly->groupMute()->isVisible());
        QVERIFY(fly->groupMute()->muted());

        // The unmatched click loop is card 3, with no remove.
        QWidget* vamp = in.songEntry(QStringLiteral("Vamp@128.0"));
        // Vamp has no item in this order, so its card can only show the loop. Having no button and
        // having a hidden one both count as "no remove".
        QVERIFY(vamp);
        auto* card = vamp->findChild<ClickLoopCard*>();
        QVERIFY(card);
        QVERIFY(!card->removeButton() || !card->removeButton()->isVisible());

        // Pending: Rock/Roll with artist and key; the order differs, so banners and Review pulse.
        QVERIFY(in.pendingBlock()->isVisible());
        // The labels are gathered by text, so the test does not depend on how the block is laid
        // out.
        QStringList pendingTexts;
        for (QLabel* l : in.pendingBlock()->findChildren<QLabel*>())
            pendingTexts << l->text();
        // The item is titled "Rock_Roll", yet the block shows it with a slash.
        QVERIFY(pendingTexts.contains(QStringLiteral("Rock/Roll")));
        QVERIFY(pendingTexts.contains(QStringLiteral("NOT IN THE OPEN SET YET")));
        // The filter looks for the artist followed by the separator, which shows that a further
        // part follows without fixing how the key is spelled.
        QVERIFY(pendingTexts.filter(QStringLiteral("The Stones \u00B7 ")).size() == 1);
        QVERIFY(s.pane.orderDiffers());
        QVERIFY(s.pane.reviewPulsing());
        // The differing order tints Review with the Live mode colour of the chosen Live.
        for (const auto& [version, tint] : { std::pair { LiveVersion::live11, QColor::fromRgbF(0.36f, 0.66f, 0.92f) },
                 std::pair { LiveVersion::live12, QColor::fromRgbF(1.0f, 0.42f, 0.10f) } }) {
            // The tint has to follow at once, without another read from Live. live12 comes last,
            // which is also the version the model starts with in these tests.
            s.w.model->setLiveVersion(version);
            // The colours are built from fractions, so they are compared through the helper; a
            // failure prints the tint that was found.
            QVERIFY2(ViewTests::sameColor(s.pane.reviewTint(), tint), qPrintable(s.pane.reviewTint().name()));
            QCOMPARE(s.pane.reviewForeground(), QColor(Qt::white));
        }
        QVERIFY(in.orderBanner()->isVisible());
        QVERIFY(in.orderBannerPulsing());

        // Returns.
        const auto fields = in.returnFields();
        // The count is checked first because the next lines index the vector directly.
        QCOMPARE(fields.size(), size_t(2));
        QCOMPARE(fields[0]->field()->text(), QStringLiteral("Reverb"));
        QCOMPARE(fields[1]->field()->text(), QStringLiteral("Delay"));

        // Open Holy's group and Fly Away's sections for the picture.
        holy->chevron()->click();
        // memberRows() is keyed by the track's index in the set, not by position: Holy's two
        // tracks are 1 and 2, so at(1) and at(2) are valid here although the size is 2. Fly Away's
        // keys track is at(4) for the same reason.
        QCOMPARE(holy->memberRows().size(), size_t(2));
        QCOMPARE(holy->memberRows().at(1)->nameField()->field()->text(), QStringLiteral("Kick"));
        fly->sectionsChip()->click();
        QVERIFY(fly->chipHighlighted());
        // The cast matters: a song without an item also gets a section area, but that one is a
        // plain label with a note.
        QVERIFY(qobject_cast<SectionArrangeView*>(fly->sectionArea()));
        // Gives the opened rows and the editor time to lay out and paint before the picture is
        // taken.
        QTest::qWait(200);
        ViewTests::saveScreenshot(&s.pane, QStringLiteral("live-inspector"));
        // Checked last, when all the parts above have asked for their icons.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    // Works every control of the inspector by key alone, first by walking the Tab order and then
    // by pressing each one. The steps build on each other: the settrack counts 1 to 5 add up
    // across the test, so a new track edit in between shifts all the later numbers.
    void everyControlByKeyboard()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        QStringList opened;
        // Window requests are recorded by id instead of opening anything; both buttons that lead
        // to the review are checked against this list at the end.
        s.pane.setOpenWindow([&](const QString& id) { opened << id; });
        s.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.pane));
        LiveInspectorContent& in = s.inspector();
        LiveSongRow* holy = in.songRow(holyId);
        LiveSongRow* fly = in.songRow(flyId);
        // Focus a control as Tab would, then press a key on it.
        const auto press = [&](QWidget* control, Qt::Key key) {
            // The Tab reason makes the control behave as if reached by keyboard; a QLineEdit, for
            // one, then selects all its text.
            control->setFocus(Qt::TabFocusReason);
            // A control that refuses the focus, because it is hidden, disabled or has no focus
            // policy, makes the step fail here rather than letting the key land somewhere else.
            if (!control->hasFocus())
                return false;
            // The key goes to whichever widget now has the focus. With a focus proxy that is a
            // different widget from the control, though hasFocus() is true for both.
            QTest::keyClick(QApplication::focusWidget(), key);
            return true;
        };
        // The offscreen platform leaves a closed menu or sheet active; a desktop hands it back.
        const auto backToPane = [&] {
            s.pane.activateWindow();
            QApplication::setActiveWindow(&s.pane);
            // Both levels are awaited, the native window that has the focus and the active widget
            // window, because they change separately and setFocus() works on the second.
            return QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == s.pane.windowHandle() && QApplication::activeWindow() == &s.pane; });
        };
        QVERIFY(backToPane());
        QVERIFY(press(holy->chevron(), Qt::Key_Space));
        QCOMPARE(holy->memberRows().size(), size_t(2));
        QTest::qWait(20); // the rows show and join the tab order once the event loop runs
        LiveMemberRow* kick = holy->memberRows().at(1);
        // The number is the track index, as in the set, so these are tracks 1 and 2.
        LiveMemberRow* bass = holy->memberRows().at(2);
        QWidget* vampName = in.songEntry(QStringLiteral("Vamp@128.0"))->findChild<ClickLoopCard*>()->nameField();
        // Found by object name; renaming the object in the pending block would make this null and
        // stop the test at the check below.
        QToolButton* takeBack = in.pendingBlock()->findChild<QToolButton*>(QStringLiteral("takeBack"));
        QPushButton* pendingBuild = in.pendingBlock()->findChild<QPushButton*>(QStringLiteral("pendingBuild"));
        QWidget* addSong = in.findChild<AddSongButton*>();
        QVERIFY(takeBack && pendingBuild && addSong);

        // Tab goes down the inspector as it is shown, reaching every control once.
        const std::vector<QWidget*> expected { in.undoButton(), in.rereadButton(), in.savePromptSwitch(), in.orderBannerButton(),
            holy->chevron(), holy->sectionsChip(), holy->editButton(), holy->transpose()->minusButton(), holy->transpose()->plusButton(),
            holy->groupMute(), holy->removeButton(), kick->muteButton(), kick->dbField(), kick->slider(), kick->noShiftBadge(),
            kick->nameField()->field(), kick->sendsButton(), bass->muteButton(), bass->dbField(), bass->slider(), bass->noShiftBadge(),
            bass->nameField()->field(), bass->sendsButton(), fly->chevron(), fly->sectionsChip(), fly->editButton(),
            fly->transpose()->minusButton(), fly->transpose()->plusButton(), fly->groupMute(), fly->removeButton(), vampName, pendingBuild,
            takeBack, addSong, in.addReturnButton(), in.returnFields()[0]->field(), in.returnTrashButtons()[0], in.returnFields()[1]->field(),
            in.returnTrashButtons()[1] };
        in.undoButton()->setFocus(Qt::TabFocusReason);
        std::vector<QWidget*> reached;
        // Walks until the focus leaves the inspector. The bound of 200 ends the test even if Tab
        // should go round inside it for ever.
        for (int k = 0; k < 200 && in.isAncestorOf(QApplication::focusWidget()); ++k) {
            reached.push_back(QApplication::focusWidget());
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        // Matches `expected` as a subsequence of `reached`: the index moves on only when the next
        // wanted stop turns up. Stops A, X, B satisfy A, B, so additional focusable parts are
        // allowed, while a swapped pair leaves `at` short.
        size_t at = 0;
        for (QWidget* stop : reached)
            if (at < expected.size() && stop == expected[at])
                ++at;
        // `at` is then the index of the first control that was not reached in its turn.
        QVERIFY2(at == expected.size(), qPrintable(QStringLiteral("Tab order stops before control %1").arg(at)));
        // The subsequence check alone would accept a control reached twice, so each one is counted
        // as well.
        for (QWidget* control : expected)
            QCOMPARE(std::count(reached.begin(), reached.end(), control), 1);

        // Space, Return and the arrows act like the pointer.
        QVERIFY(press(kick->muteButton(), Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack")));
        // The whole object is compared: a mute must carry the track and the new state and nothing
        // else, or it could overwrite the name or level.
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back(), (QJsonObject { { "index", 1 }, { "mute", true } }));
        QVERIFY(press(kick->noShiftBadge(), Qt::Key_Space));
        // The count is a running total, so 2 waits for this edit and can't be met by the mute
        // above.
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 2));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("name").toString(), QStringLiteral("Kick"));
        // This press is mainly to get the focus into the field; the text is then selected so that
        // "-3" replaces the old level instead of being added to it.
        QVERIFY(press(bass->dbField(), Qt::Key_End));
        bass->dbField()->selectAll();
        QTest::keyClicks(bass->dbField(), QStringLiteral("-3"));
        QTest::keyClick(bass->dbField(), Qt::Key_Return);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 3));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("db").toDouble(), -3.0);
        // Waiting until the model is idle lets the answer, and what the inspector redraws after
        // it, arrive before the next row is touched.
        QVERIFY(w.idle());
        // The row is looked up again instead of using `bass`, so the step does not depend on the
        // old row object having survived the last edit.
        QVERIFY(press(holy->memberRows().at(2)->slider(), Qt::Key_Right));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 4));
        // The slider sends "volume" where the number field sends "db"; the value itself depends on
        // the slider's step and is left open.
        QVERIFY(w.sent(QStringLiteral("/zelk/settrack")).back().contains("volume"));
        QVERIFY(w.idle());
        bass = holy->memberRows().at(2);
        // Focusing by Tab selects the whole name, and End clears that selection. Without it,
        // typing " 2" would replace "Bass" instead of making "Bass 2".
        QVERIFY(press(bass->nameField()->field(), Qt::Key_End));
        QTest::keyClicks(bass->nameField()->field(), QStringLiteral(" 2"));
        QTest::keyClick(bass->nameField()->field(), Qt::Key_Return);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 5));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("name").toString(), QStringLiteral("Bass 2"));
        QVERIFY(w.idle());
        QVERIFY(press(holy->memberRows().at(2)->sendsButton(), Qt::Key_Space));
        QMenu* sends = holy->memberRows().at(2)->sendsMenu();
        // The menu opens through the event loop, and keys sent before it is visible would not
        // reach its entries.
        QVERIFY(sends && QTest::qWaitFor([&] { return sends->isVisible(); }));
        QTest::keyClick(sends, Qt::Key_Down); // Reverb
        QTest::keyClick(sends, Qt::Key_Down); // Delay
        QTest::keyClick(sends, Qt::Key_Return);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsend")));
        // Two presses of Down go to the second entry, so the return with index 1, Delay, is the
        // one chosen.
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsend")).back().value("returnIndex").toInt(), 1);
        QVERIFY(w.idle());
        // The menu has to be gone before the pane is activated again, or it could keep the focus.
        QVERIFY(QTest::qWaitFor([&] { return !sends->isVisible(); }));
        QVERIFY(backToPane());

        QVERIFY(press(fly->groupMute(), Qt::Key_Space));
        // Fly Away's group starts out muted, so Space asks for mute false on its track 3. The last
        // request is compared rather than a count, and the emptiness check keeps back() valid
        // while polling.
        QVERIFY(QTest::qWaitFor([&] { return !w.sent(QStringLiteral("/zelk/settrack")).empty()
                                             && w.sent(QStringLiteral("/zelk/settrack")).back() == QJsonObject { { "index", 3 }, { "mute", false } }; },
            livetest::waitMs));
        QVERIFY(press(fly->transpose()->plusButton(), Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setkey")));
        QVERIFY(w.idle());
        // The stepper shows the new value and keeps the focus on "+" for the next press.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::focusWidget() == fly->transpose()->plusButton(); }));
        // Sent to the focus widget on purpose: it works only if the focus really came back to "+",
        // so that a user can press Space repeatedly.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setkey"), 2));
        // One step leaves the item at 3 in rowEditsReachTheBridge; two steps from the same start
        // give 4.
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->transpose, int64_t(4));
        // Counted beforehand, so that the wait below is for the read this chip causes and not for
        // an earlier one.
        const int sectionReads = w.bridge->count(QStringLiteral("/zelk/sections"));
        QVERIFY(press(holy->sectionsChip(), Qt::Key_Space));
        QVERIFY(in.sectionsOpen().contains(holyId));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/sections"), sectionReads + 1));
        QVERIFY(press(fly->editButton(), Qt::Key_Space));
        // A QPointer turns null when the sheet is deleted, which lets the wait below tell a sheet
        // that is really gone from one that is only closed.
        QPointer<LiveSongEditSheet> sheet = in.editSheet();
        QVERIFY(sheet);
        QTest::keyClick(sheet, Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !in.editSheet() && !sheet; }));
        QVERIFY(w.idle());
        QVERIFY(backToPane());

        QVERIFY(press(in.savePromptSwitch(), Qt::Key_Space));
        // The optional separates a stored false from no stored value at all: pressing the switch
        // must write the setting, not just change how it looks.
        QCOMPARE(w.defaults->boolValue(ZelkLiveModel::savePromptDefaultsKey), std::optional<bool>(false));
        QVERIFY(press(in.undoButton(), Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/undo")));
        QVERIFY(w.idle());
        const int reads = w.bridge->count(QStringLiteral("/zelk/scene"));
        QVERIFY(press(in.rereadButton(), Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/scene"), reads + 1));
        QVERIFY(w.idle());
        QVERIFY(press(in.orderBannerButton(), Qt::Key_Space));
        QVERIFY(press(pendingBuild, Qt::Key_Space));
        // The order banner and the pending block's build button lead to the same window, so its id
        // is recorded twice.
        QCOMPARE(opened, (QStringList { QStringLiteral("setupReview"), QStringLiteral("setupReview") }));
        QVERIFY(press(addSong, Qt::Key_Space));
        QVERIFY(w.model->addingSong());
        // Adding is switched off again by hand so that it does not stay open over the controls
        // pressed next.
        w.model->setAddingSong(false);

        QVERIFY(press(in.returnFields()[1]->field(), Qt::Key_End));
        // Replaces the whole name; the request must then say "Echo" and not "DelayEcho".
        in.returnFields()[1]->field()->selectAll();
        QTest::keyClicks(in.returnFields()[1]->field(), QStringLiteral("Echo"));
        QTest::keyClick(in.returnFields()[1]->field(), Qt::Key_Return);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setreturn")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setreturn")).back(), (QJsonObject { { "index", 1 }, { "name", "Echo" } }));
        QVERIFY(press(in.returnTrashButtons()[1], Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/delreturn")));
        QVERIFY(w.idle());
        QVERIFY(press(in.addReturnButton(), Qt::Key_Space));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/addreturn")));
        QVERIFY(w.idle());

        QVERIFY(press(takeBack, Qt::Key_Space));
        // Taking a pending song back removes its item from the running order.
        QVERIFY(!itemTitled(*w.model, QStringLiteral("Rock_Roll")));
        // Removing Holy/Water takes it out of the order only. The set still holds the song, so its
        // row stays, and the next step can press the chevron on it.
        QVERIFY(press(in.songRow(holyId)->removeButton(), Qt::Key_Space));
        QVERIFY(!itemTitled(*w.model, QStringLiteral("Holy/Water")));
        QVERIFY(press(in.songRow(holyId)->chevron(), Qt::Key_Space));
        // The chevron was opened at the start of the test, so this second Space closes the group.
        QVERIFY(!in.expanded().contains(holyId));
    }

    // The set's click-loop song "Vamp" beside an ordinary song "Vamp" of the order: a song row
    // bound to that item, with its remove button and its tracks, not a click-loop card.
    void aClickLoopSongMatchingAnOrdinarySongGetsItsRow()
    {
        LiveWorld w;
        // "Vamp" is an ordinary song here, with artist and tempo, and not a SetItem made as a
        // click loop. That is the difference from the other Vamp tests.
        w.order({ orderSong(QStringLiteral("Holy/Water"), QStringLiteral("Cedar Hill"), std::nullopt, 72.0),
            orderSong(QStringLiteral("Fly Away"), QStringLiteral("The Band"), std::nullopt, 96.0, TimeSignature { 4, 4 }),
            orderSong(QStringLiteral("Vamp"), QStringLiteral("The Band"), std::nullopt, 96.0) });
        QVERIFY(w.goLive());
        Shown s(w);
        // ready() is not used: with Vamp as a row there are three song rows, and it waits for
        // exactly two.
        QVERIFY(QTest::qWaitForWindowExposed(&s.pane) && w.idle());
        LiveInspectorContent& in = s.inspector();
        QVERIFY(QTest::qWaitFor([&] { return in.songRow(QStringLiteral("Vamp@128.0")) != nullptr; }, livetest::waitMs));
        LiveSongRow* row = in.songRow(QStringLiteral("Vamp@128.0"));
        QVERIFY(!in.songEntry(QStringLiteral("Vamp@128.0"))->findChild<ClickLoopCard*>());
        QCOMPARE(row->titleLabel()->text(), QStringLiteral("Vamp"));
        // isHidden() tells whether the button itself was hidden, whatever its parents do, so it
        // holds even for a row scrolled or folded away.
        QVERIFY(row->removeButton() && !row->removeButton()->isHidden());
        QVERIFY(row->chevron());
    }

    // Build & Open while Live's save prompt stays open 30 s (on a clock that moves only with the
    // Live model's waits): the inspector shows the opening and its line all the time, never the
    // set being closed, then the set Live loaded.
    void buildAndOpenWithAPromptOpenThirtySeconds()
    {
        // The scene on show and the one loaded later are two variants of the same fixture, so the
        // differences set below are all that changes when Live swaps the set.
        QJsonObject fixture = FakeBridge::fixture(QStringLiteral("inspector-scene"));
        QJsonObject scene = fixture.value("scene").toObject();
        scene.insert("version", "11");
        scene.insert("doc", "a.1");
        // QJsonObject hands out copies, so the changed scene has to be put back into the fixture
        // to count.
        fixture.insert("scene", scene);
        QJsonObject loaded = scene;
        // The loaded set differs in document id, path and name, besides the song list below.
        loaded.insert("doc", "a.2");
        loaded.insert("path", "/Sets/Out/Gig.als");
        loaded.insert("name", "Gig");
        QJsonArray songs = scene.value("songs").toArray();
        // Drops Vamp, the last song. The status can then go from "3 songs" to "2 songs", which
        // shows the new set's content and not just its name.
        songs.removeLast();
        loaded.insert("songs", songs);
        fixture.insert("loaded", loaded);
        QJsonArray dialogs;
        // 62 answers in a row say the prompt is open, and one more says it has closed. The Live
        // model has to keep asking through all of them.
        for (int k = 0; k < 2 + 60; ++k)
            dialogs.append(QJsonObject { { "open", 1 }, { "message", "Save changes to \u201CInspector\u201D before closing?" }, { "buttons", 3 } });
        dialogs.append(QJsonObject { { "open", 0 } });
        fixture.insert("dialogs", dialogs);
        // The test keeps its own share of the clock to read afterwards how much time the model
        // believes has passed; the test itself runs within the ordinary few seconds.
        auto clock = std::make_shared<livetest::SleepingClock>();
        LiveWorld w(true, fixture, clock);
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        // The starting point, with three songs, for the last line of the list compared below.
        QVERIFY(in.statusLabel()->text().startsWith(QStringLiteral("Connected to Live 12.1.5: 5 tracks, 3 songs")));

        // What the inspector shows at each change of the Live model (brought up to it at once).
        QStringList shown;
        // The connection lasts as long as this object. Being declared after `shown` and the pane,
        // it is destroyed before them, so no late signal can reach the captured references during
        // the clean-up.
        QObject context;
        connect(w.live.get(), &ZelkLiveModel::changed, &context, [&] {
            in.refresh();
            // Tells the three pages apart: the opening page by its own text, the other two by a
            // fixed phrase.
            const QString page = in.currentPage() == in.openingPage() ? in.openingLabel()->text()
                : in.currentPage() == in.list()                    ? QStringLiteral("the list")
                                                                   : QStringLiteral("the placeholder");
            const QString line = in.statusLabel()->text() + QStringLiteral(" | ") + page;
            // The model signals far more often than the view changes, so repeated lines are folded
            // into one. A brief return to the old list would still leave a line of its own.
            if (shown.isEmpty() || shown.back() != line) {
                shown << line;
                // The second line is the one about the save prompt, the state worth a picture.
                if (shown.size() == 2)
                    ViewTests::saveScreenshot(&s.pane, QStringLiteral("live-inspector-opening"));
            }
        });
        w.model->openOrRevealBuild(QStringLiteral("/Sets/Out/Gig.als"), QStringLiteral("/Sets/Out/Gig.als"), true);
        // Loaded alone is not enough: the model may still be reading the new scene, and the list
        // is compared only when that is done.
        QVERIFY(QTest::qWaitFor([&] { return w.live->opening().phase == ZelkLiveModel::Opening::Phase::loaded && !w.live->busy(); },
            livetest::waitMs));
        QTest::qWait(100);
        // Proves that the prompt stayed open for the stated time on the model's clock, so the list
        // below covers the whole wait.
        QVERIFY(clock->elapsed() >= std::chrono::seconds(30));
        const QString opening = QStringLiteral(" | Opening Gig.als\u2026");
        // The full sequence is compared, so an extra line, such as the list of the set being
        // closed or the placeholder, fails the test as surely as one left out.
        QCOMPARE(shown,
            (QStringList { QStringLiteral("Opening Gig.als in Live\u2026") + opening,
                QStringLiteral("Live is asking whether to save the set it is closing: answer it in Live.") + opening,
                QStringLiteral("Live's save prompt was answered in Live. Loading Gig.als.") + opening,
                QStringLiteral("Connected to Live 12.1.5: 5 tracks, 2 songs | the list") }));
        QCOMPARE(in.songRows().size(), size_t(2));
        // Vamp was dropped from the loaded scene, so an entry for it would be a leftover of the
        // old set.
        QVERIFY(!in.songEntry(QStringLiteral("Vamp@128.0")));
        QVERIFY(in.undoButton()->isEnabled());
    }

    // Live refuses to unmute Fly Away's group: the status names the edit and Live's reason, and
    // the button shows Live's state again.
    void aRefusedMuteIsToldAndTheButtonGoesBack()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        LiveSongRow* fly = in.songRow(flyId);
        // The fixture has the group muted, so the click is a request to unmute; the refused edit
        // and its message depend on this.
        QVERIFY(fly->groupMute()->muted());
        FakeBridge::Script refuse;
        // An answer that is not an "ok" is a refusal, and its text is shown to the user as Live's
        // reason.
        refuse.text = QStringLiteral("no track 3");
        w.bridge->script(QStringLiteral("/zelk/settrack"), refuse);
        QTest::mouseClick(fly->groupMute(), Qt::LeftButton);
        // After the refusal the model asks Live for the track, and the button can go back to what
        // Live really holds.
        QVERIFY(w.waitSent(QStringLiteral("/zelk/track")));
        QVERIFY(QTest::qWaitFor([&] { return in.statusLabel()->text() == QStringLiteral("Live refused to unmute \u201CFly Away\u201D: no track 3"); },
            livetest::waitMs));
        // The row is looked up on each poll, so it does not matter whether it is refreshed or
        // replaced.
        QVERIFY(QTest::qWaitFor([&] { return in.songRow(flyId)->groupMute()->muted(); }, livetest::waitMs));
        QCOMPARE(in.statusLabel()->palette().color(QPalette::WindowText), QColor(255, 149, 0));
    }

    // A song whose sections Live does not give: the section editor says why above itself, until
    // a read succeeds.
    void aFailedSectionReadIsShownAboveTheEditor()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        FakeBridge::Script silent;
        // The bridge takes the request and gives no answer, so the read ends by its timeout.
        silent.silent = true;
        w.bridge->script(QStringLiteral("/zelk/sections"), silent);
        in.songRow(flyId)->sectionsChip()->click();
        const QString why = QStringLiteral("Couldn't read the sections from Live: Live did not answer");
        // Polled, because the failure is known only after the timeout has run out.
        QVERIFY(QTest::qWaitFor([&] { return in.songRow(flyId)->sectionFailureLabel()->isVisible(); }, livetest::waitMs));
        QCOMPARE(in.songRow(flyId)->sectionFailureLabel()->text(), why);
        // The same sentence stands in the header, so it can be seen even with the row scrolled out
        // of view.
        QCOMPARE(in.statusLabel()->text(), why);
        // A failed read does not take the editor away; only the label above it is added.
        QVERIFY(qobject_cast<SectionArrangeView*>(in.songRow(flyId)->sectionArea()));
        ViewTests::saveScreenshot(&s.pane, QStringLiteral("live-inspector-section-read-failed"));

        // A default script puts the ordinary answers back for this address.
        w.bridge->script(QStringLiteral("/zelk/sections"), FakeBridge::Script {});
        // The lane is read when the chip opens, not when it closes, so a new attempt needs one
        // click to close and one to open.
        in.songRow(flyId)->sectionsChip()->click();
        in.songRow(flyId)->sectionsChip()->click();
        QVERIFY(QTest::qWaitFor([&] { return w.live->laneFailures().empty(); }, livetest::waitMs));
        // The failure leaves the model first and the label follows with the next refresh.
        QTest::qWait(50);
        QVERIFY(!in.songRow(flyId)->sectionFailureLabel()->isVisible());
    }

    // On a Live that cannot rename locators, the click loop's name (and in Edit… its key) is
    // locked with the reason as its tooltip; what is not a locator's name still edits.
    void aLiveThatCannotRenameLocatorsLocksTheLoopsName()
    {
        QJsonObject fixture = FakeBridge::fixture(QStringLiteral("inspector-scene"));
        QJsonObject scene = fixture.value("scene").toObject();
        scene.insert("live", "11.3.13");
        // The scene's own flag says whether locators can be renamed; the version above it only
        // fits the picture.
        scene.insert("locnames", false);
        fixture.insert("scene", scene);
        LiveWorld w(true, fixture);
        fixtureOrder(w);
        Section vamp = Section::makeClickLoop(1);
        vamp.clickLoopName = QStringLiteral("Vamp");
        vamp.clickLoopKey = QStringLiteral("G");
        std::vector<SetItem> items = w.model->items();
        // Index 2 puts the loop after Fly Away and before Rock_Roll, the place Vamp has in the
        // set.
        items.insert(items.begin() + 2, SetItem::makeClickLoop(vamp, QUuid::createUuid()));
        w.model->setItems(items);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        // Found under Vamp's row id; the card now belongs to an item and could be edited, were it
        // not for the lock.
        QPointer<ClickLoopCard> card = in.songEntry(QStringLiteral("Vamp@128.0"))->findChild<ClickLoopCard*>();
        QVERIFY(card);
        const QString why = QStringLiteral("This Live can't rename locators: rename the click loop in Live.");
        QCOMPARE(card->nameLock(), why);
        QVERIFY(card->nameField());
        QVERIFY(!card->nameField()->isEnabled());
        QCOMPARE(card->nameField()->toolTip(), why);
        // Types into the locked field all the same: a disabled widget must not pass the text on to
        // the item.
        QTest::keyClicks(card->nameField(), QStringLiteral("Warm Up"));
        QCOMPARE(w.model->items()[2].clickLoop->clickLoopName, QStringLiteral("Vamp"));

        QTest::mouseClick(card->editButton(), Qt::LeftButton);
        // The sheet is opened through the event loop, so it is not there straight after the click.
        QVERIFY(QTest::qWaitFor([&] { return card->sheet() != nullptr; }));
        ClickLoopSheet* sheet = card->sheet();
        QVERIFY(!sheet->nameField()->isEnabled());
        QCOMPARE(sheet->nameField()->toolTip(), why);
        // The key is locked with the name because it is part of the locator's text, as the suffix
        // "{Click loop / Key: G}" in the next test shows. The tempo is not, and stays editable.
        QVERIFY(sheet->keyMenu() && !sheet->keyMenu()->isEnabled());
        QVERIFY(sheet->tempoField()->isEnabled());
        ViewTests::saveScreenshot(sheet, QStringLiteral("live-click-loop-name-locked"));
        sheet->cancelButton()->click();
        QTest::qWait(50);
        // Neither the typing nor opening and cancelling the sheet may have sent a rename.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/setsongname")), 0);
    }

    // Follows one loop through a rename whose locator did not change, a second edit that Live
    // takes fully, and its removal from the order.
    void aMatchedClickLoopRenamesItsSongInLive()
    {
        LiveWorld w;
        fixtureOrder(w);
        // The order's click loop "Vamp" in G matches the set's click-loop song.
        Section vamp = Section::makeClickLoop(1);
        vamp.clickLoopName = QStringLiteral("Vamp");
        vamp.clickLoopKey = QStringLiteral("G");
        std::vector<SetItem> items = w.model->items();
        items.insert(items.begin() + 2, SetItem::makeClickLoop(vamp, QUuid::createUuid()));
        w.model->setItems(items);
        // The id is kept because the loop's name changes during the test while its id does not.
        const QUuid loopId = w.model->items()[2].id;
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        QPointer<ClickLoopCard> card = in.songEntry(QStringLiteral("Vamp@128.0"))->findChild<ClickLoopCard*>();
        QVERIFY(card);
        QVERIFY(card->removeButton() && !card->removeButton()->isHidden());
        QCOMPARE(card->summaryLabel() != nullptr, true);

        // Live's answer says the locator kept its old text: the item waits for a rebuild.
        FakeBridge::Script keptLocator;
        // The rename is accepted, but "loc=0" reports that the locator's text was not changed.
        // That is a success with a remainder, not a refusal.
        keptLocator.text = QStringLiteral("ok loc=0");
        w.bridge->script(QStringLiteral("/zelk/setsongname"), keptLocator);
        card->renameLoop(QStringLiteral("Warm Up"));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsongname")));
        const QJsonObject sent = w.sent(QStringLiteral("/zelk/setsongname")).back();
        QCOMPARE(sent.value("name").toString(), QStringLiteral("Warm Up"));
        // The old name goes along with the new one, so the request names what it replaces.
        QCOMPARE(sent.value("old").toString(), QStringLiteral("Vamp"));
        // The suffix carries the loop mark and key apart from the name; renaming must not lose
        // them.
        QCOMPARE(sent.value("suffix").toString(), QStringLiteral("{Click loop / Key: G}"));
        QVERIFY(QTest::qWaitFor([&] { return w.model->liveRebuildItems().contains(loopId); }, livetest::waitMs));
        // The order takes the new name at once, even though the locator has to wait for a rebuild.
        QCOMPARE(w.model->items()[2].clickLoop->clickLoopName, QStringLiteral("Warm Up"));

        // Live shows the new name; the song finds its item again. A plain "ok" (the locator took
        // the new name) marks nothing.
        QJsonObject scene = FakeBridge::fixture(QStringLiteral("inspector-scene")).value("scene").toObject();
        // songs, then the song, are copies: the renamed song goes back into the array, the array
        // into the scene, and the scene to the bridge.
        QJsonArray songs = scene.value("songs").toArray();
        QJsonObject renamed = songs[2].toObject();
        renamed.insert("n", "Warm Up");
        // Both the name and the locator text change, as they would after a complete rename.
        renamed.insert("loc", "Warm Up {Click loop / Key: G}");
        songs[2] = renamed;
        scene.insert("songs", songs);
        w.bridge->setScene(scene);
        w.bridge->script(QStringLiteral("/zelk/setsongname"), FakeBridge::Script {});
        // The mark from the first rename is cleared, so that a mark found at the end can only come
        // from the second edit.
        w.model->setLiveRebuildItems({});
        QVERIFY(w.idle());
        w.live->readScene();
        QVERIFY(QTest::qWaitFor([&] {
            // The row id has the new name in it, so the entry is looked up again; until the
            // reading arrives there is none, hence the null check.
            QWidget* entry = in.songEntry(QStringLiteral("Warm Up@128.0"));
            card = entry ? entry->findChild<ClickLoopCard*>() : nullptr;
            return card && card->removeButton() && !card->removeButton()->isHidden();
        }, livetest::waitMs));
        QVERIFY(w.idle());
        // Changing only the key uses the same rename request, as the key is in the suffix.
        card->updateLoop([](Section& loop) { loop.clickLoopKey = QStringLiteral("A"); });
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsongname"), 2));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsongname")).back().value("suffix").toString(), QStringLiteral("{Click loop / Key: A}"));
        QVERIFY(w.idle());
        // A mark could still arrive just after the answer; without the pause the next check might
        // pass too early.
        QTest::qWait(50);
        QVERIFY(!w.model->liveRebuildItems().contains(loopId));

        // Its remove button takes the item out; the card it sat on is replaced by one that only
        // shows, without a remove button.
        card = in.songEntry(QStringLiteral("Warm Up@128.0"))->findChild<ClickLoopCard*>();
        QVERIFY(card && card->removeButton() && !card->removeButton()->isHidden());
        card->removeButton()->click();
        QVERIFY(std::none_of(w.model->items().begin(), w.model->items().end(), [&](const SetItem& item) { return item.id == loopId; }));
        // `card` is a QPointer, so it turns null by itself when the old card is deleted.
        QVERIFY(QTest::qWaitFor([&] { return !card; }));
        // The set still holds the loop, so its entry remains with a new card that has no item
        // behind it.
        ClickLoopCard* shown = in.songEntry(QStringLiteral("Warm Up@128.0"))->findChild<ClickLoopCard*>();
        QVERIFY(shown && (!shown->removeButton() || shown->removeButton()->isHidden()));
    }

    // A junction is the transition control under a song's entry. It edits the item after it, and
    // Live learns of the change only with the next build.
    void aJunctionPickWaitsForTheRebuild()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        // Looks the junction up anew each time, as it is rebuilt after a change. The entry itself
        // must exist; a null result means the entry has no junction.
        const auto junction = [&](const QString& id) { return in.songEntry(id)->findChild<TransitionView*>(); };
        QVERIFY(junction(holyId));
        QCOMPARE(junction(holyId)->inputs().to.song.title, QStringLiteral("Fly Away"));
        QVERIFY(!junction(QStringLiteral("Vamp@128.0"))); // no item, no junction
        const QUuid fly = itemTitled(*w.model, QStringLiteral("Fly Away"))->id;
        // A copy, so that it keeps the value from before the picks.
        const SongTransition before = itemTitled(*w.model, QStringLiteral("Fly Away"))->transition;
        // The number of requests so far; the loop below looks only at what is sent from here on.
        const size_t requests = w.bridge->requests().size();

        // The transition it has already: nothing changes, nothing waits.
        QPointer<TransitionView> view = junction(holyId);
        view->menu()->actions()[0]->trigger(); // "Gap (bars)", the default the item holds
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->transition, before);
        QVERIFY(w.model->liveRebuildItems().isEmpty());

        // Another one goes on the item after the junction and waits for Build & Reapply; the
        // junction is redrawn from the new order without Live hearing of it.
        view->menu()->actions()[1]->trigger(); // "Gapless (AutoLink)"
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->transition, SongTransition::autoLink());
        // Exactly one item is marked, the one that carries the transition, and not the song above
        // the junction.
        QCOMPARE(w.model->liveRebuildItems(), QSet<QUuid> { fly });
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Holy/Water"))->transition, before);
        // The picked view itself is replaced, so nothing may keep using it after the trigger.
        QVERIFY(QTest::qWaitFor([&] { return !view; }));
        QCOMPARE(junction(holyId)->inputs().transition, SongTransition::autoLink());
        QVERIFY(s.pane.reviewPulsing());
        QTest::qWait(50);
        // Reads may go on in the background, so only addresses that begin with "/zelk/set" count
        // as edits.
        for (size_t k = requests; k < w.bridge->requests().size(); ++k)
            QVERIFY(!w.bridge->requests()[k].address.startsWith(QStringLiteral("/zelk/set")));

        // The bars of a gap, typed and confirmed.
        w.model->setLiveRebuildItems({});
        // Fly Away's junction leads to Rock_Roll, the next item of the order, although the set has
        // Vamp in between and Rock_Roll not at all.
        QLineEdit* bars = junction(flyId)->barsField();
        QVERIFY(bars);
        bars->setText(QStringLiteral("2"));
        // QLineEdit emits this on Return or on losing the focus, but not for setText(), so the
        // test emits it itself.
        emit bars->editingFinished();
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Rock_Roll"))->transition, SongTransition::gap(2));
        QVERIFY(w.model->liveRebuildItems().contains(itemTitled(*w.model, QStringLiteral("Rock_Roll"))->id));

        // Under the last item there is none.
        w.model->removeItem(itemTitled(*w.model, QStringLiteral("Rock_Roll"))->id);
        // With Rock_Roll gone, Fly Away is the last item and has nothing to lead to, while
        // Holy/Water still has.
        QVERIFY(QTest::qWaitFor([&] { return !junction(flyId); }));
        QVERIFY(junction(holyId));

        // Nor without a preview player.
        LiveInspectorContent bare(*w.model, *w.live, {});
        QVERIFY(bare.songEntry(holyId));
        QVERIFY(!bare.songEntry(holyId)->findChild<TransitionView*>());
    }

    // A scene that can't be read must clear what the inspector shows of Live and leave alone the
    // running order, the opened rows and text typed but not yet applied.
    void anUndecodableSceneLeavesThePlaceholderAndLosesNothing()
    {
        LiveWorld w;
        // The order matches the set, so a re-read would adopt whatever scene arrives.
        w.order({ orderSong(QStringLiteral("Holy/Water")), orderSong(QStringLiteral("Fly Away")) });
        Section vamp = Section::makeClickLoop(1);
        vamp.clickLoopName = QStringLiteral("Vamp");
        std::vector<SetItem> items = w.model->items();
        // Holy/Water, Fly Away and the loop Vamp now match the set song for song, which the check
        // that the order does not differ confirms.
        items.push_back(SetItem::makeClickLoop(vamp, QUuid::createUuid()));
        items[1].transpose = 4;
        w.model->setItems(items);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        QVERIFY(!s.pane.orderDiffers());
        QPointer<LiveSongRow> holy = in.songRow(holyId);
        holy->chevron()->click();
        // The raw pointer is kept to compare later: the same field has to come back, not a new one
        // with the same text.
        NameField* kick = holy->memberRows().at(1)->nameField();
        kick->field()->setText(QStringLiteral("Kick 3")); // typed, not applied
        // Copied after going live, so whatever the first reading adopted is already in it.
        const std::vector<SetItem> order = w.model->items();
        QVERIFY(w.idle());
        const int edits = w.bridge->count(QStringLiteral("/zelk/settrack"));

        FakeBridge::Script garbled;
        // JSON cut off in the middle. An answer does arrive, which makes this a different case
        // from a silent bridge.
        garbled.text = QStringLiteral("{\"version\": \"9\", \"tracks\": [ {\"i\": ");
        w.bridge->script(QStringLiteral("/zelk/scene"), garbled);
        in.rereadButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return in.placeholder()->isVisible(); }, livetest::waitMs));
        QVERIFY(w.idle());
        // The old scene is dropped, not kept as if it were still current.
        QVERIFY(!w.live->scene());
        QVERIFY(!in.list()->isVisible());
        // Undo, the save-prompt switch and the order banner make sense only with a set that has
        // been read.
        QVERIFY(!in.undoButton()->isEnabled());
        QVERIFY(!in.savePromptSwitch()->isVisible());
        QVERIFY(!in.orderBanner()->isVisible());
        QVERIFY(!in.statusLabel()->text().startsWith(QStringLiteral("Connected")));
        QVERIFY(in.refreshButton()->isVisible());
        // Live mode stays on and the running order is as it was: nothing adopted, nothing dropped.
        QVERIFY(w.model->liveMode());
        QCOMPARE(w.model->items(), order);
        QVERIFY(!s.pane.reviewPulsing());

        // A good reading brings back the same rows, opened as they were, the typed name kept.
        w.bridge->script(QStringLiteral("/zelk/scene"), FakeBridge::Script {});
        in.refreshButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return in.list()->isVisible(); }, livetest::waitMs));
        QVERIFY(w.idle());
        // The same object as before, which means the rows are set aside while the placeholder
        // shows instead of being destroyed.
        QCOMPARE(in.songRow(holyId), holy.data());
        QVERIFY(in.expanded().contains(holyId));
        QCOMPARE(holy->memberRows().at(1)->nameField(), kick);
        QCOMPARE(kick->field()->text(), QStringLiteral("Kick 3"));
        QVERIFY(kick->applyShown());
        // Keeping the typed name must not apply it: no track edit was sent through the failure and
        // the recovery.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/settrack")), edits);
        QCOMPARE(w.model->items(), order);
    }

    void applyButtonsFollowTheLiveVersion()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        in.songRow(holyId)->chevron()->click();
        NameField* kick = in.songRow(holyId)->memberRows().at(1)->nameField();
        NameField* reverb = in.returnFields()[0];
        // The Apply button shows only while the text differs from Live's name, so both fields are
        // changed to have a button to look at.
        kick->field()->setText(QStringLiteral("Kick 2"));
        reverb->field()->setText(QStringLiteral("Hall"));
        // The accent is looked for by its colour name within the style sheet, and the button has
        // to be showing for the answer to be true.
        const auto tinted = [](NameField* field, LiveVersion version) {
            return field->applyShown() && field->applyButton()->styleSheet().contains(LiveModeButton::accent(version).name());
        };
        QVERIFY(tinted(kick, LiveVersion::live12));
        QVERIFY(tinted(reverb, LiveVersion::live12));
        w.model->setLiveVersion(LiveVersion::live11);
        QVERIFY(tinted(kick, LiveVersion::live11));
        QVERIFY(tinted(reverb, LiveVersion::live11));
        // Rows opened afterwards take the new accent too.
        in.songRow(flyId)->chevron()->click();
        // Track 4 belongs to Fly Away; its row is created after the switch, so it has to take the
        // current accent from the start.
        NameField* keys = in.songRow(flyId)->memberRows().at(4)->nameField();
        keys->field()->setText(QStringLiteral("Piano"));
        QVERIFY(tinted(keys, LiveVersion::live11));
    }

    // Does with clicks and direct calls what the keyboard test does with keys, and checks the
    // content of each request. As there, the settrack counts are running totals.
    void rowEditsReachTheBridge()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        LiveSongRow* holy = in.songRow(holyId);
        holy->chevron()->click();
        LiveMemberRow* kick = holy->memberRows().at(1);
        LiveMemberRow* bass = holy->memberRows().at(2);

        kick->muteButton()->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back(), (QJsonObject { { "index", 1 }, { "mute", true } }));

        // Badge taps and renames send full names.
        kick->noShiftBadge()->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 2));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("name").toString(), QStringLiteral("Kick"));
        bass->nameField()->field()->setText(QStringLiteral("Kick 2"));
        bass->nameField()->apply();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 3));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("name").toString(), QStringLiteral("Kick 2"));

        // Levels: a number goes out, nonsense does not.
        w.idle();
        // "inf" has no finite level and must be dropped. If it were sent, it would be the fourth
        // settrack, and the check for -12.5 further down would find it instead.
        bass->dbField()->setText(QStringLiteral("inf"));
        bass->dbField()->commit();
        // A unit after the number is accepted: "-12.5dB" goes out as the number -12.5.
        bass->dbField()->setText(QStringLiteral("-12.5dB"));
        bass->dbField()->commit();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/settrack"), 4));
        QCOMPARE(w.sent(QStringLiteral("/zelk/settrack")).back().value("db").toDouble(), -12.5);
        QVERIFY(w.idle());

        // Sends: choosing Reverb turns it fully on.
        bass->buildSendsMenu();
        bass->sendsMenu()->actions()[0]->trigger();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsend")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsend")).back(), (QJsonObject { { "trackIndex", 2 }, { "returnIndex", 0 }, { "value", 1.0 } }));

        // The stepper sends the key with the item's tempo and records it on the item.
        in.songRow(flyId)->transpose()->plusButton()->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setkey")));
        // The 96 comes from the running order's item, so the key change reaches Live with the
        // tempo that belongs to it.
        QCOMPARE(w.sent(QStringLiteral("/zelk/setkey")).back().value("bpm").toDouble(), 96.0);
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->transpose, int64_t(3));

        // Returns: rename, delete at once, add then read.
        QVERIFY(w.idle());
        NameField* reverb = in.returnFields()[0];
        reverb->field()->setText(QStringLiteral("Hall"));
        reverb->apply();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setreturn")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setreturn")).back(), (QJsonObject { { "index", 0 }, { "name", "Hall" } }));
        // One click is enough; there is no question to answer in between.
        in.returnTrashButtons()[1]->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/delreturn")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/delreturn")).back(), (QJsonObject { { "index", 1 } }));
        QVERIFY(w.idle());
        // Counted before the click, because adding a return has to be followed by a new reading of
        // the scene for the new return to show.
        const int reads = w.bridge->count(QStringLiteral("/zelk/scene"));
        in.addReturnButton()->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/addreturn")));
        QVERIFY(QTest::qWaitFor([&] { return w.bridge->count(QStringLiteral("/zelk/scene")) > reads; }, livetest::waitMs));

        // Taking a pending song back sends nothing and empties the block.
        QVERIFY(w.idle());
        // Everything sent from this point on is searched for edits once the song has been taken
        // back.
        const size_t before = w.bridge->requests().size();
        QToolButton* takeBack = in.pendingBlock()->findChild<QToolButton*>(QStringLiteral("takeBack"));
        QVERIFY(takeBack);
        takeBack->click();
        QVERIFY(!itemTitled(*w.model, QStringLiteral("Rock_Roll")));
        QVERIFY(!in.pendingBlock()->isVisible());
        QTest::qWait(50);
        size_t edits = 0;
        for (size_t k = before; k < w.bridge->requests().size(); ++k)
            edits += w.bridge->requests()[k].address.startsWith(QStringLiteral("/zelk/set")) ? 1 : 0;
        QCOMPARE(edits, size_t(0));
    }

    // Reading an unchanged scene must not touch any row, and one changed track must refresh its
    // own row only. Otherwise each poll would disturb what the user is typing or dragging.
    void aPollRebuildsOnlyWhatChanged()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        in.songRow(holyId)->chevron()->click();
        in.songRow(flyId)->chevron()->click();
        LiveMemberRow* kick = in.songRow(holyId)->memberRows().at(1);
        LiveMemberRow* keys = in.songRow(flyId)->memberRows().at(4);
        // The rows count their own refreshes, so a needless one shows even though it changes
        // nothing visible.
        const int kickBefore = kick->refreshes();
        const int keysBefore = keys->refreshes();

        const int touched = in.touchedTotal();
        w.live->readScene();
        QVERIFY(w.idle());
        QTest::qWait(30); // the refresh follows the reading
        // The inspector's total covers all its parts, not just the two rows watched here.
        QCOMPARE(in.touchedTotal(), touched);
        QCOMPARE(kick->refreshes(), kickBefore);

        // Starts from a fresh copy of the fixture, so the mute of track 4 is the single difference
        // from the scene read before.
        QJsonObject scene = FakeBridge::fixture(QStringLiteral("inspector-scene")).value("scene").toObject();
        QJsonArray tracks = scene.value("tracks").toArray();
        QJsonObject keysTrack = tracks[4].toObject();
        keysTrack.insert("m", true);
        tracks[4] = keysTrack;
        scene.insert("tracks", tracks);
        w.bridge->setScene(scene);
        w.live->readScene();
        QVERIFY(w.idle());
        QTest::qWait(30); // the refresh follows the reading
        QCOMPARE(in.songRow(flyId)->memberRows().at(4), keys); // the same row, refreshed in place
        // Exactly one more: the change is applied once, and Kick in the other song stays as it
        // was.
        QCOMPARE(keys->refreshes(), keysBefore + 1);
        QCOMPARE(kick->refreshes(), kickBefore);
        QVERIFY(keys->muteButton()->muted());
    }

    void songRowsStates()
    {
        LiveWorld w;
        // Fly Away is out of the order, so it shows as removed.
        w.order({ orderSong(QStringLiteral("Holy/Water")) });
        QVERIFY(w.goLive());
        Shown s(w);
        // Waits for the window and then for the row itself, which exists although the order has no
        // item for it.
        QVERIFY(QTest::qWaitForWindowExposed(&s.pane));
        QVERIFY(QTest::qWaitFor([&] { return s.inspector().songRow(flyId) != nullptr; }, livetest::waitMs));
        LiveSongRow* fly = s.inspector().songRow(flyId);
        QVERIFY(fly->inputs().removed);
        QVERIFY(fly->titleLabel()->font().strikeOut());
        QCOMPARE(fly->statusLabel()->text(), QStringLiteral("Removed from the running order. Gone on the next build."));
        QVERIFY(!fly->editButton()->isVisible());
        QVERIFY(!fly->removeButton()->isVisible());
        // The song is still in the open set and can be transposed there; only what needs an item
        // is hidden.
        QVERIFY(fly->transpose()->isVisible());
        QVERIFY(fly->graphicsEffect());
        // Unmatched alone shows the orange line; removed and unmatched only the red one.
        w.live->setUnmatched({ QStringLiteral("holy/water") });
        LiveSongRow* holy = s.inspector().songRow(holyId);
        // Checked repeatedly, as the row follows the model's change through the event loop. The
        // name given above is in lower case with a slash, the form in which it is matched with the
        // set's "Holy_Water #slow".
        QTRY_COMPARE(holy->statusLabel()->text(), QStringLiteral("Not in your library, so a rebuild can't include it. Live edits still work."));
        LiveSongRow::Inputs both = fly->inputs();
        both.unmatched = true;
        // A row built alone from inputs, with both states at once. The red passed in is the colour
        // the removal line must take.
        LiveSongRow bothRow(both, Qt::red, {});
        QCOMPARE(bothRow.statusLabel()->text(), QStringLiteral("Removed from the running order. Gone on the next build."));
        QCOMPARE(bothRow.statusLabel()->palette().color(QPalette::WindowText), QColor(Qt::red));

        // A song's sections chip reads the lane once on opening, nothing on closing; no item
        // means no editor, only the note.
        const int reads = w.bridge->count(QStringLiteral("/zelk/sections"));
        fly->sectionsChip()->click();
        // Opening reads the lane even without an item.
        QVERIFY(w.waitSent(QStringLiteral("/zelk/sections"), reads + 1));
        QVERIFY(fly->sectionArea());
        QCOMPARE(qobject_cast<QLabel*>(fly->sectionArea())->text(), QStringLiteral("Not in your library, so its sections can't be edited here."));
        fly->sectionsChip()->click();
        QTest::qWait(100);
        // Compared exactly, after a pause: closing must not have added a read.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/sections")), reads + 1);
        QVERIFY(!fly->sectionArea());

        // Songs without a group, and group indexes that name no track.
        LiveSongInfo bare;
        bare.n = QStringLiteral("Bare");
        // A group index without a group name. The index alone must not make a group, so the row
        // keeps an empty frame where the chevron would be and hides the mute.
        bare.gi = 3;
        LiveSongRow::Inputs in;
        in.song = bare;
        LiveSongRow::Callbacks none;
        LiveSongRow lone(in, Qt::red, none);
        QVERIFY(lone.hasEmptyChevronFrame());
        QVERIFY(lone.groupMute()->isHidden());
        in.song.g = QStringLiteral("Gone");
        // Now there is a group name, so the chevron shows, but no track 42 exists to mute and the
        // button stays hidden.
        in.song.gi = 42;
        LiveSongRow orphan(in, Qt::red, none);
        QVERIFY(!orphan.hasEmptyChevronFrame());
        QVERIFY(orphan.groupMute()->isHidden());

        // Key texts.
        LiveSongInfo keyed;
        keyed.p = 2;
        // Without a source key only the shift can be told, as "+2"; with G major known, two
        // semitones up give "Amaj" below.
        QCOMPARE(LiveSongRow::targetKeyText(keyed, std::nullopt), QStringLiteral("+2"));
        QCOMPARE(LiveSongRow::originalKey(keyed, QStringLiteral("Gmaj")), std::optional<QString>(QStringLiteral("Gmaj")));
        QVERIFY(LiveSongRow::infoLine(keyed, std::nullopt, QStringLiteral("Gmaj")).endsWith(QStringLiteral("Gmaj")));
        QCOMPARE(LiveSongRow::targetKeyText(keyed, QStringLiteral("Gmaj")), QStringLiteral("Amaj"));
    }

    void headerAndPlaceholder()
    {
        // The Live model looks at a port where nothing answers, so the inspector stays on its
        // placeholder.
        LiveWorld quiet(false);
        Shown s(quiet);
        QVERIFY(QTest::qWaitForWindowExposed(&s.pane));
        // Live mode goes on after the pane is shown, and inspector() is called only after that.
        quiet.model->setLiveMode(true);
        QVERIFY(quiet.idle());
        LiveInspectorContent& in = s.inspector();
        QVERIFY(in.placeholder()->isVisible());
        QVERIFY(!in.undoButton()->isEnabled());
        QVERIFY(!in.savePromptSwitch()->isVisible());
        // Nothing is installed in the test's User Library yet, so Install is offered and Update is
        // not.
        QVERIFY(in.installButton()->isVisible());
        QVERIFY(!in.updateButton()->isVisible());
        // Compared in the form with alpha, as the style sheet writes it. This is the colour of
        // Live 12.
        QVERIFY(in.installButton()->styleSheet().contains(QColor::fromRgbF(1.0f, 0.42f, 0.10f).name(QColor::HexArgb)));
        ViewTests::saveScreenshot(&s.pane, QStringLiteral("live-placeholder-not-installed"));

        // By keyboard: Tab goes from re-read to the install button and on to Refresh; Space installs.
        s.pane.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&s.pane));
        in.rereadButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(in.rereadButton(), Qt::Key_Tab);
        // QCOMPARE needs the same type on both sides, hence the cast.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(in.installButton()));
        QTest::keyClick(in.installButton(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(in.refreshButton()));
        QTest::keyClick(in.refreshButton(), Qt::Key_Space); // reads nothing here, but is pressed
        in.installButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(in.installButton(), Qt::Key_Space);
        QVERIFY(in.installStatusLabel()->isVisible());
        QVERIFY(in.installStatusLabel()->text().startsWith(QStringLiteral("Installed to ")));
        QVERIFY(!in.installButton()->isVisible());
        // The files just installed are the bundled ones, byte for byte, so there is nothing to
        // update.
        QVERIFY(!in.updateButton()->isVisible()); // identical files
        // An edited installed file offers the update.
        LiveWorld::write(quiet.live->installationFolder() + QStringLiteral("/zelk_ops.py"), "# edited by hand\n");
        // Nothing announces a file changed on disk; the comparison is made again on a refresh.
        in.refresh();
        QVERIFY(in.updateButton()->isVisible());
        quiet.model->setLiveVersion(LiveVersion::live11);
        QVERIFY(in.installButton()->styleSheet().contains(QColor::fromRgbF(0.36f, 0.66f, 0.92f).name(QColor::HexArgb)));
        ViewTests::saveScreenshot(&s.pane, QStringLiteral("live-placeholder-stale"));
    }

    void bridgeBannerUndoAndReread()
    {
        LiveWorld w;
        fixtureOrder(w);
        // Installed first so that the bridge counts as present; one file is then overwritten to
        // make it differ from the bundled one.
        w.live->installBridge();
        LiveWorld::write(w.live->installationFolder() + QStringLiteral("/TressomBridge.py"), "# older\n");
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        QVERIFY(in.bridgeStale());
        QVERIFY(in.bridgeBanner()->isVisible());
        in.bridgeBannerButton()->click();
        // The banner's button puts the bundled files back, so the comparison agrees again.
        QVERIFY(!in.bridgeStale());
        QVERIFY(!in.bridgeBanner()->isVisible());

        // The save-prompt switch writes its default.
        in.savePromptSwitch()->click();
        QCOMPARE(w.defaults->boolValue(ZelkLiveModel::savePromptDefaultsKey), std::optional<bool>(false));

        FakeBridge::Script okUndo;
        // The header turns this answer into "Undone"; the raw text is not shown.
        okUndo.text = QStringLiteral("ok undo");
        w.bridge->script(QStringLiteral("/zelk/undo"), okUndo);
        in.undoButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return in.statusLabel()->text() == QStringLiteral("Undone"); }, livetest::waitMs));

        // The order differs (Rock_Roll waits), so re-reading keeps the running order.
        QVERIFY(w.idle());
        // `auto` makes this a copy, so it can be compared with the order after the reading.
        const auto items = w.model->items();
        const int reads = w.bridge->count(QStringLiteral("/zelk/scene"));
        in.rereadButton()->click();
        // The tooltip tells the user why the order was kept and what brings the two together.
        QVERIFY(in.rereadButton()->toolTip().contains(QStringLiteral("Build & Reapply")));
        QVERIFY(QTest::qWaitFor([&] { return w.bridge->count(QStringLiteral("/zelk/scene")) > reads; }, livetest::waitMs));
        QVERIFY(w.idle());
        QTest::qWait(50);
        QCOMPARE(w.model->items(), items);
    }

    void editSheet()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        in.songRow(flyId)->editButton()->click();
        LiveSongEditSheet* sheet = in.editSheet();
        QVERIFY(sheet);
        QCOMPARE(sheet->width(), 440);
        QCOMPARE(sheet->title()->text(), QStringLiteral("Edit \u201CFly Away\u201D"));
        // Warp is the method the sheet starts on for this song.
        QVERIFY(sheet->warpSegment()->isChecked());
        ViewTests::saveScreenshot(sheet, QStringLiteral("live-edit-sheet"));
        // The name is cleaned up before it is sent: the outer spaces go and braces become
        // parentheses, giving "Fly Away (live)". Braces hold the suffix of a locator, so a name
        // with its own could be mistaken for one.
        sheet->nameField()->setText(QStringLiteral(" Fly Away {live} "));
        sheet->applyButton()->click();
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsongname")));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsongname")).back().value("name").toString(), QStringLiteral("Fly Away (live)"));
        // The item is still found by its library title; the new name is stored beside it as an
        // override.
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->titleOverride, QStringLiteral("Fly Away (live)"));
        QVERIFY(QTest::qWaitFor([&] { return !in.editSheet(); }));

        // Cancel and Escape hand back nothing.
        QVERIFY(w.idle());
        const size_t before = w.bridge->requests().size();
        // Opens the sheet for the first song directly, without going through its row.
        in.editSong(w.live->scene()->songs->at(0));
        QVERIFY(in.editSheet());
        in.editSheet()->cancelButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !in.editSheet(); }));
        // The sheet is opened again, as Escape takes another way out than the Cancel button.
        in.editSong(w.live->scene()->songs->at(0));
        QTest::keyClick(in.editSheet(), Qt::Key_Escape);
        QVERIFY(QTest::qWaitFor([&] { return !in.editSheet(); }));
        QTest::qWait(50);
        size_t edits = 0;
        for (size_t k = before; k < w.bridge->requests().size(); ++k)
            edits += w.bridge->requests()[k].address.startsWith(QStringLiteral("/zelk/set")) ? 1 : 0;
        QCOMPARE(edits, size_t(0));

        // A Live that cannot rename locators leaves the name to Live.
        LiveScene refusing = *w.live->scene();
        refusing.locnames = false;
        w.live->publishScene(refusing);
        in.editSong(w.live->scene()->songs->at(0));
        QVERIFY(in.editSheet());
        QVERIFY(!in.editSheet()->nameField()->isEnabled());
        QCOMPARE(in.editSheet()->explanation()->text(), QStringLiteral("This Live can't rename locators: rename the song in Live."));
        QCOMPARE(in.editSheet()->nameField()->toolTip(), QStringLiteral("This Live can't rename locators: rename the song in Live."));
        in.editSheet()->cancelButton()->click();
        QVERIFY(QTest::qWaitFor([&] { return !in.editSheet(); }));
    }

    void oldBridgeRenamesNothingButSwitchesTheMethod()
    {
        QJsonObject fixture = FakeBridge::fixture(QStringLiteral("inspector-scene"));
        QJsonObject scene = fixture.value("scene").toObject();
        // One below the VERSION "9" that the fixture writes into the bundled files, which makes it
        // a bridge too old for renaming songs.
        scene.insert("version", "8");
        fixture.insert("scene", scene);
        LiveWorld w(true, fixture);
        fixtureOrder(w);
        QVERIFY(w.goLive());
        Shown s(w);
        QVERIFY(s.ready());
        LiveInspectorContent& in = s.inspector();
        in.editSong(in.songRow(flyId)->inputs().song);
        LiveSongEditSheet* sheet = in.editSheet();
        // The lock is the same as for a Live without locator renames, but the reason given is
        // another, as the user can cure this one.
        QVERIFY(!sheet->nameField()->isEnabled());
        QCOMPARE(sheet->explanation()->text(), QStringLiteral("Update the bridge to rename songs."));
        // By keyboard: the arrow moves the method to AUPitch, Return applies.
        QApplication::setActiveWindow(sheet);
        // Keys reach the sheet's controls only when it is the active window, which the offscreen
        // platform does not arrange by itself.
        QVERIFY(QTest::qWaitFor([&] { return QApplication::activeWindow() == sheet; }));
        sheet->warpSegment()->setFocus(Qt::TabFocusReason);
        QVERIFY(sheet->warpSegment()->hasFocus());
        QTest::keyClick(sheet->warpSegment(), Qt::Key_Right);
        QVERIFY(sheet->auPitchSegment()->isChecked());
        // Moving with the arrow may pass the focus to the chosen segment, so Return goes to
        // whatever has it.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setmethod")));
        // The tempo comes from the order's item, as with a key change.
        QCOMPARE(w.sent(QStringLiteral("/zelk/setmethod")).back().value("bpm").toDouble(), 96.0);
        // With the name locked, Apply sends the method alone and leaves the item's title without
        // an override.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/setsongname")), 0);
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Fly Away"))->titleOverride, QString());
    }

    // Drives the editor's bindings without any window. What is checked is that an edit stays tied
    // to its item's id while the order is changed around it.
    void sectionEditsGoToLiveByItemId()
    {
        LiveWorld w;
        fixtureOrder(w, TimeSignature { 6, 8 });
        QVERIFY(w.goLive());
        const LiveSongInfo holySong = w.live->scene()->songs->at(0);
        const QUuid holy = itemTitled(*w.model, QStringLiteral("Holy/Water"))->id;
        // The baseline says the four locators are as built, and that lets the edit be carried into
        // Live; refusedEditsMarkTheItemAndSayWhy shows the case without one.
        w.model->setLiveBaselines({ { holy, builtOnce() } });
        auto cache = std::make_shared<LiveInlineEditor::CardLabelCache>();
        // The bindings get the item's id and not its position, so they stay valid when items move
        // or leave.
        SectionArrangeView::Bindings b = LiveInlineEditor::bindings(*w.model, *w.live, holySong, holy, cache);

        // Unread sections are read first, then renamed; callouts follow in 6/8's bar of 3.
        b.write(std::vector<Section> { mapped(0), mapped(1, 2), mapped(2), mapped(3) }, std::nullopt, std::nullopt);
        QVERIFY(w.waitSent(QStringLiteral("/zelk/sections")));
        // The callouts come after the renames, so their arrival means the edit has gone all the
        // way through.
        QVERIFY(w.waitSent(QStringLiteral("/zelk/guidecallouts")));
        // Only the locator whose name changes is renamed.
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsection")).size(), size_t(1));
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsection"))[0].value("name").toString(), QStringLiteral("Verse +LOOP:2"));
        // A 6/8 bar in quarter notes: 6 × 4 / 8 = 3. A song in 4/4 would give 4.
        QCOMPARE(w.sent(QStringLiteral("/zelk/guidecallouts")).back().value("bar").toDouble(), 3.0);
        // An edit that Live took in full needs no rebuild.
        QVERIFY(!w.model->liveRebuildItems().contains(holy));

        // Equal sections send nothing.
        QVERIFY(w.idle());
        QTest::qWait(50);
        const size_t renames = w.sent(QStringLiteral("/zelk/setsection")).size();
        b.write(std::vector<Section> { mapped(0), mapped(1, 2), mapped(2), mapped(3) }, std::nullopt, std::nullopt);
        // A pause rather than a wait for a condition, because nothing is expected to arrive.
        QTest::qWait(150);
        QCOMPARE(w.sent(QStringLiteral("/zelk/setsection")).size(), renames);

        // A held rename answer: an earlier item leaves meanwhile, the edit stays on its own item.
        FakeBridge::Script slow;
        // Long enough to change the order meanwhile, yet under the command timeout of 0.4 s, so
        // the rename still succeeds.
        slow.delay = std::chrono::milliseconds(250);
        w.bridge->script(QStringLiteral("/zelk/setsection"), slow);
        std::vector<SetItem> items = w.model->items();
        std::rotate(items.begin(), items.begin() + 1, items.end()); // Fly Away, Rock_Roll, Holy/Water
        w.model->setItems(items);
        const int callouts = w.bridge->count(QStringLiteral("/zelk/guidecallouts"));
        // Two locators differ from the last write: Verse loses its loop and Chorus gets three.
        b.write(std::vector<Section> { mapped(0), mapped(1), mapped(2, 3), mapped(3) }, std::nullopt, std::nullopt);
        // Holy/Water moves from index 2 to 1 while the rename is under way. Code that had kept the
        // index would now be looking past the end of the order.
        w.model->removeItem(itemTitled(*w.model, QStringLiteral("Fly Away"))->id);
        QVERIFY(QTest::qWaitFor([&] { return w.bridge->count(QStringLiteral("/zelk/guidecallouts")) > callouts; }, livetest::waitMs));
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Holy/Water"))->sections[2].loopCount, int64_t(3));
        // The neighbour that moved as well must not have received the sections.
        QVERIFY(itemTitled(*w.model, QStringLiteral("Rock_Roll"))->sections.empty());
        QVERIFY(!w.model->liveRebuildItems().contains(holy));

        // The edited item itself leaves: no callouts and no mark.
        QVERIFY(w.idle());
        QTest::qWait(50);
        const int calloutsBefore = w.bridge->count(QStringLiteral("/zelk/guidecallouts"));
        FakeBridge::Script failing = slow;
        // Combined with the removal below, this tests that even a failure finds no item to mark.
        failing.silent = true; // a failed rename would mark the item
        w.bridge->script(QStringLiteral("/zelk/setsection"), failing);
        b.write(std::vector<Section> { mapped(0), mapped(1), mapped(2), mapped(3, 2) }, std::nullopt, std::nullopt);
        w.model->removeItem(holy);
        // Well beyond the short timeouts of the fixture, so the rename has failed by now and
        // anything that would follow it has had its chance.
        QTest::qWait(1500);
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/guidecallouts")), calloutsBefore);
        QVERIFY(!w.model->liveRebuildItems().contains(holy));
        // Writes to a gone item do nothing.
        b.write(std::vector<Section> { mapped(0) }, std::nullopt, std::nullopt);
        QVERIFY(!w.model->liveRebuildItems().contains(holy));
    }

    void refusedEditsMarkTheItemAndSayWhy()
    {
        LiveWorld w;
        fixtureOrder(w);
        QVERIFY(w.goLive());
        const LiveSongInfo holySong = w.live->scene()->songs->at(0);
        const QUuid holy = itemTitled(*w.model, QStringLiteral("Holy/Water"))->id;
        auto cache = std::make_shared<LiveInlineEditor::CardLabelCache>();
        // No baseline: the sections in Live aren't as built.
        LiveInlineEditor::bindings(*w.model, *w.live, holySong, holy, cache).write(std::vector<Section> { mapped(1) }, std::nullopt, std::nullopt);
        QVERIFY(QTest::qWaitFor([&] { return w.model->liveRebuildItems().contains(holy); }, livetest::waitMs));
        // The status gives the reason, and the mark on the item keeps the need for a rebuild after
        // the status has moved on.
        QCOMPARE(w.live->status(), QStringLiteral("Needs Build & Reapply: the sections in Live aren't how this song was last built."));

        // No editor for a click loop or a song with no item.
        QVERIFY(!LiveInlineEditor::make(*w.model, *w.live, w.live->scene()->songs->at(2), cache));
        w.model->removeItem(itemTitled(*w.model, QStringLiteral("Fly Away"))->id);
        QVERIFY(!LiveInlineEditor::make(*w.model, *w.live, w.live->scene()->songs->at(1), cache));
        QWidget* editor = LiveInlineEditor::make(*w.model, *w.live, holySong, cache);
        QVERIFY(qobject_cast<SectionArrangeView*>(editor));
        editor->resize(700, 420);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        ViewTests::saveScreenshot(editor, QStringLiteral("live-inline-editor"));
        // make() was given no parent widget, so the test has to delete the editor itself.
        delete editor;
    }

    void inlineEditorOpeningSendsNothingAndOneEditSendsOnce_data()
    {
        // One column, two rows: the test below runs once with AbleSet on for the item and once
        // with it off.
        QTest::addColumn<bool>("viaAbleSet");
        QTest::newRow("AbleSet on") << true;
        QTest::newRow("AbleSet off") << false;
    }
    void inlineEditorOpeningSendsNothingAndOneEditSendsOnce()
    {
        QFETCH(bool, viaAbleSet);
        LiveWorld w;
        // Set before holyWater() writes its card, so that cards are looked for in the test's own
        // folder.
        TemplateSongBuilder::setCardsFolderOverride(w.tmp.path() + QStringLiteral("/Cards"));
        w.order({ holyWater(w.tmp.path()) });
        QVERIFY(w.goLive());
        const LiveSongInfo song = w.live->scene()->songs->at(0);
        std::vector<SetItem> items = w.model->items();
        QCOMPARE(items.size(), size_t(1));
        // The item holds a Chorus played twice, while the baseline below has it once. The
        // difference is there on purpose: opening the editor must not take it as an edit to send.
        items[0].sections = std::vector<Section> { mapped(0), mapped(1), mapped(2, 2), mapped(3) };
        items[0].viaAbleSet = viaAbleSet;
        w.model->setItems(items);
        const QUuid id = items[0].id;
        AbleSetArrangement::Layout built;
        for (int64_t i = 0; i < 4; ++i)
            built.push_back(PhysicalSection { mapped(i), false });
        w.model->setLiveBaselines({ { id, built } });
        // A full copy, compared field by field after opening.
        const SetItem before = *itemTitled(*w.model, QStringLiteral("Holy/Water"));
        QVERIFY(w.idle());
        // Counted after the model is idle, so that late requests from going live are not put down
        // to the editor.
        const int requestsBefore = sectionRequests(w);

        auto cache = std::make_shared<LiveInlineEditor::CardLabelCache>();
        std::unique_ptr<QWidget> editor(LiveInlineEditor::make(*w.model, *w.live, song, cache));
        auto* view = qobject_cast<SectionArrangeView*>(editor.get());
        QVERIFY(view);
        // Connected before the editor is shown, since the load may finish while the window is
        // being exposed; the wait below accepts a signal that has come already.
        QSignalSpy loaded(view, &SectionArrangeView::loadFinished);
        editor->resize(900, 280);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        QVERIFY(view->draft());
        // Without AbleSet the draft shows no loops, but the item keeps its count of 2, as the
        // comparison of its sections below proves.
        QCOMPARE(view->draft()->sections()[2].loopCount, int64_t(viaAbleSet ? 2 : 0));
        QTest::qWait(300);
        // Neither a read nor a write: the lane is fetched only with the first edit.
        QCOMPARE(sectionRequests(w), requestsBefore);
        const SetItem* after = itemTitled(*w.model, QStringLiteral("Holy/Water"));
        QVERIFY(after);
        QCOMPARE(after->sections, before.sections);
        QCOMPARE(after->viaAbleSet, before.viaAbleSet);
        QCOMPARE(after->arrangement, before.arrangement);
        // The edit below uses a loop mark, which the draft carries only with AbleSet on.
        if (!viaAbleSet)
            return;

        // One edit by mouse: Chorus loops three times. Live's lane is read once, and one
        // locator is renamed.
        SectionCard* chorus = view->timeline()->cards()[2];
        QVERIFY(chorus->loopButton()->isVisible());
        // Arranged before the click, because the popup runs its own loop and the click does not
        // return until a choice has been made.
        ViewTests::chooseInPopup(QStringLiteral("×3  (+LOOP:3)"));
        QTest::mouseClick(chorus->loopButton(), Qt::LeftButton);
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Holy/Water"))->sections[2].loopCount, int64_t(3));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsection")));
        QVERIFY(w.idle());
        QTest::qWait(300);
        // Exactly one read in the whole test, which also confirms that opening the editor caused
        // none.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/sections")), 1);
        const std::vector<QJsonObject> renames = w.sent(QStringLiteral("/zelk/setsection"));
        QCOMPARE(renames.size(), size_t(1));
        // The locator's name is the map's section name followed by the loop mark, without a trace
        // of the earlier count of 2.
        QCOMPARE(renames[0].value("name").toString(), QStringLiteral("Chorus +LOOP:3"));
    }
};

TRESSOM_VIEW_TEST(LiveInspectorTests)

#include "LiveInspectorTests.moc"
