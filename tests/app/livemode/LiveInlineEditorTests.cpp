// The section editor inline in the Live inspector, on the fake bridge: opening it sends nothing
// to Live and leaves the running-order item as it was; one edit sends one rename.
#include "app/main/LiveFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "livemode/LiveInlineEditor.h"
#include "sections/SectionArrangeView.h"
#include "card/AbleSetLayout.h"
#include "card/CardIO.h"
#include "card/CardLocation.h"
#include "ui/arrangement/ArrangementTimeline.h"
#include "ui/arrangement/SectionCard.h"

#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QToolButton>

using livetest::World;
using Section = TemplateSongBuilder::ArrangedSection;
using Sections = std::vector<Section>;

namespace {

// A section that points at the card's map by index. The second argument ends up as the loop count;
// the other values are the same for all sections in this test.
Section mapped(int64_t index, int64_t loops = 0) { return Section(index, 0, 0, false, loops, QString(), true, 0.125, 1.0); }

TemplateSongBuilder::MapSection mapSection(const QString& name, double beat)
{
    TemplateSongBuilder::MapSection m;
    m.name = name;
    m.beat = beat;
    m.endBeat = beat + 16;
    // Sections are sixteen beats, four bars of four. Chorus at beat 32 ends at 48 and starts in
    // bar 9, as bars count from 1.
    m.bar = int64_t(beat / 4) + 1;
    m.barCount = 4;
    return m;
}

// Holy/Water as the open set holds it (Intro, Verse, Chorus, Outro of four bars), with a card
// of that map beside a set file in the test's folder.
Song holyWater(const QString& folder)
{
    const QString setPath = folder + QStringLiteral("/Songs/Holy Water/Holy Water.als");
    // The folder has to exist before the set file can be written into it.
    QDir().mkpath(QFileInfo(setPath).path());
    World::write(setPath, "not read here");
    TemplateSongBuilder::SongCard card;
    card.version = 12;
    card.songMap = { mapSection("Intro", 0), mapSection("Verse", 16), mapSection("Chorus", 32), mapSection("Outro", 48) };
    TemplateSongBuilder::MeterRec meter;
    meter.label = "4/4";
    card.mapMeter = { meter };
    TemplateSongBuilder::writeCard(*card.encoded(), setPath);
    // The title has a slash that a file name cannot hold, so the file is called "Holy Water" and
    // the two must not be compared as text.
    return Song(QUrl::fromLocalFile(setPath), QStringLiteral("Holy/Water"), QStringLiteral("Holy/Water"));
}

const SetItem* itemTitled(const ZelkModel& model, const QString& title)
{
    // The pointer leads into the model's own list, so an item that must outlast a change has to be
    // copied, as the test does for its "before" state. Null means no item has the title.
    for (const SetItem& item : model.items())
        if (item.song.title == title)
            return &item;
    return nullptr;
}

// Requests that carry section edits into Live.
int sectionRequests(const World& w)
{
    // Callers compare this sum before and after an action, so requests sent while going live do
    // not matter.
    return w.bridge->count(QStringLiteral("/zelk/sections")) + w.bridge->count(QStringLiteral("/zelk/setsection"))
        + w.bridge->count(QStringLiteral("/zelk/guidecallouts"));
}

// Clicks the item of that text in the next popup menu, once it is up.
void chooseInPopup(const QString& text, int tries = 200)
{
    // Looks every 10 ms, up to about two seconds in all, and then gives up quietly. It must be
    // armed before the click that opens the menu, since that click may not return until the menu
    // is closed.
    QTimer::singleShot(10, [text, tries] {
        auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!popup) {
            if (tries > 0)
                chooseInPopup(text, tries - 1);
            return;
        }
        for (QAction* action : popup->actions()) {
            if (action->text() == text) {
                QTest::mouseClick(popup, Qt::LeftButton, {}, popup->actionGeometry(action).center());
                return;
            }
        }
        // Without the item, closing the menu lets the blocked click return, so the test fails on a
        // check instead of hanging.
        popup->close();
    });
}

} // namespace

// Opens the inline editor on a song whose stored loop count differs from what Live was last given,
// which is the situation where merely opening it might push a change. The test counts requests on
// the fake bridge and compares the running-order item before and after. With AbleSet on, it goes
// on to make one edit through the loop menu and expects one rename.
class LiveInlineEditorTests : public QObject {
    Q_OBJECT
private slots:
    void openingSendsNothingAndOneEditSendsOnce_data()
    {
        QTest::addColumn<bool>("viaAbleSet");
        QTest::newRow("AbleSet on") << true;
        QTest::newRow("AbleSet off") << false;
    }
    void openingSendsNothingAndOneEditSendsOnce()
    {
        QFETCH(bool, viaAbleSet);
        World w;
        // Set before holyWater writes its card, so that writing it and reading it later happen
        // under the same override.
        TemplateSongBuilder::setCardsFolderOverride(w.tmp.path() + QStringLiteral("/Cards"));
        w.order({ holyWater(w.tmp.path()) });
        QVERIFY(w.goLive());
        const LiveSongInfo song = w.live->scene()->songs->at(0);
        std::vector<SetItem> items = w.model->items();
        QCOMPARE(items.size(), size_t(1));
        // Chorus is stored with two loops, while the baseline below has none.
        items[0].sections = Sections { mapped(0), mapped(1), mapped(2, 2), mapped(3) };
        items[0].viaAbleSet = viaAbleSet;
        w.model->setItems(items);
        const QUuid id = items[0].id;
        AbleSetArrangement::Layout built;
        for (int64_t i = 0; i < 4; ++i)
            built.push_back(PhysicalSection { mapped(i), false });
        w.model->setLiveBaselines({ { id, built } });
        // A copy, not a pointer, since it has to show the item as it was before the editor opened.
        const SetItem before = *itemTitled(*w.model, QStringLiteral("Holy/Water"));
        // Waits for pending traffic to end before the count is taken; a late request from going
        // live would otherwise be blamed on the editor.
        QVERIFY(w.idle());
        const int requestsBefore = sectionRequests(w);

        auto cache = std::make_shared<LiveInlineEditor::CardLabelCache>();
        std::unique_ptr<QWidget> editor(LiveInlineEditor::make(*w.model, *w.live, song, cache));
        auto* view = qobject_cast<SectionArrangeView*>(editor.get());
        QVERIFY(view);
        QSignalSpy loaded(view, &SectionArrangeView::loadFinished);
        editor->resize(900, 280);
        editor->show();
        QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
        // The load may finish while the window is being exposed, so the signal is looked for
        // before it is waited for.
        QVERIFY(!loaded.isEmpty() || loaded.wait(10000));
        QVERIFY(view->draft());
        // With AbleSet off the draft shows no loops, yet the stored item must keep its 2, as the
        // comparison below checks.
        QCOMPARE(view->draft()->sections()[2].loopCount, int64_t(viaAbleSet ? 2 : 0));
        // A request that should not come cannot be waited for, so delayed ones get 300 ms to show
        // up.
        QTest::qWait(300);
        QCOMPARE(sectionRequests(w), requestsBefore);
        const SetItem* after = itemTitled(*w.model, QStringLiteral("Holy/Water"));
        QVERIFY(after);
        QCOMPARE(after->sections, before.sections);
        QCOMPARE(after->viaAbleSet, before.viaAbleSet);
        QCOMPARE(after->arrangement, before.arrangement);
        if (!viaAbleSet)
            return;

        // One edit by mouse: Chorus loops three times. Live's lane is read once, and one
        // locator is renamed.
        SectionCard* chorus = view->timeline()->cards()[2];
        QVERIFY(chorus->loopButton()->isVisible());
        chooseInPopup(QStringLiteral("×3  (+LOOP:3)"));
        QTest::mouseClick(chorus->loopButton(), Qt::LeftButton);
        // The item changes as part of the click, before anything is waited for; the request to
        // Live follows later.
        QCOMPARE(itemTitled(*w.model, QStringLiteral("Holy/Water"))->sections[2].loopCount, int64_t(3));
        QVERIFY(w.waitSent(QStringLiteral("/zelk/setsection")));
        QVERIFY(w.idle());
        // The first rename has arrived by now; this leaves time for an unwanted second one to be
        // counted.
        QTest::qWait(300);
        // This is the total for the whole test, so it also shows that the lane was not read before
        // the edit.
        QCOMPARE(w.bridge->count(QStringLiteral("/zelk/sections")), 1);
        const std::vector<QJsonObject> renames = w.sent(QStringLiteral("/zelk/setsection"));
        QCOMPARE(renames.size(), size_t(1));
        // The loop count travels in the locator's name, as a tag after the section's own name.
        QCOMPARE(renames[0].value("name").toString(), QStringLiteral("Chorus +LOOP:3"));
    }
};

TRESSOM_VIEW_TEST(LiveInlineEditorTests)

#include "LiveInlineEditorTests.moc"
