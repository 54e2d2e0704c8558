// The cue order sheet and the drum-rack pad order sheet over the template's guide rack.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "settings/OrderCuesView.h"
#include "settings/ReorderDrumRackView.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

using settingstest::SettingsWorld;

namespace {

// Shared between the test and the callback, so the test can change the answer between two clicks
// and read how often it was asked.
struct Asked {
    int times = 0;
    bool answer = false;
};

// The callback agrees only when the title and message match word for word and the answer is true,
// so changed wording behaves like a refusal and fails the later checks. The call is counted before
// the comparison, so a question with the wrong text still shows up in times.
OrderCuesView::Confirm answering(std::shared_ptr<Asked> asked)
{
    return [asked](QWidget*, const QString& title, const QString& message) {
        ++asked->times;
        return title == QStringLiteral("Apply new pad order?")
            && message == QStringLiteral("New guide lanes will use this order. Songs already converted keep their existing layout.") && asked->answer;
    };
}

} // namespace

class OrderCuesTests : public QObject {
    Q_OBJECT
private slots:
    void cueOrderAndNoteSlots()
    {
        struct Case {
            const char* name;
            QStringList order;
            QStringList cues;
            QStringList noteRows;
        };
        // The two sheets read the same order differently. In the cue sheet a pad keeps its note
        // and only its place changes, so with CHORUS, INTRO the first row is Chorus on D1. In the
        // pad sheet the notes stay in place and the names move over them, which puts Chorus on C1.
        // Pads the order does not mention follow in template order.
        const Case cases[] {
            { "no order", {}, { "1 Intro C1", "2 Verse C#1", "3 Chorus D1" }, { "C1 Intro", "C#1 Verse", "D1 Chorus" } },
            { "chorus and intro first", { "CHORUS", "INTRO" }, { "1 Chorus D1", "2 Intro C1", "3 Verse C#1" },
                { "C1 Chorus", "C#1 Intro", "D1 Verse" } },
            // Entries match exactly (upper case); a repeat or an unknown entry finds nothing.
            { "odd entries", { "verse", "BRIDGE", "VERSE", "VERSE" }, { "1 Verse C#1", "2 Intro C1", "3 Chorus D1" },
                { "C1 Verse", "C#1 Intro", "D1 Chorus" } },
        };
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        for (const Case& c : cases) {
            // The order is stored before either view is built, so both read it while they are
            // being constructed.
            model.setGuidePadOrder(c.order);
            OrderCuesView cues(model, {});
            QCOMPARE(cues.size(), QSize(420, 540));
            QCOMPARE(cues.rowTexts(), c.cues);
            QCOMPARE(cues.list()->count(), c.cues.size());
            ReorderDrumRackView pads(model, {});
            QCOMPARE(pads.size(), QSize(540, 560));
            QCOMPARE(pads.rowTexts(), c.noteRows);
        }
        OrderCuesView shown(model, {});
        shown.show();
        ViewTests::saveScreenshot(&shown, QStringLiteral("settings-order-cues"));
    }

    // Names are compared without regard to case, so VERSE on 38 counts as a second Verse. All
    // three note slots remain, but two pads fill only 36 and 37, and the label counts pads, not
    // slots.
    void twoPadsOfOneNameListOneRowFewer()
    {
        SettingsWorld world(settingstest::track("+GUIDE",
            settingstest::branch("Intro", 36) + settingstest::branch("Verse", 37) + settingstest::branch("VERSE", 38)));
        ZelkModel& model = world.makeModel();
        ReorderDrumRackView pads(model, {});
        QCOMPARE(pads.noteSlots(), (std::vector<int64_t> { 36, 37, 38 }));
        QCOMPARE(pads.rowTexts(), (QStringList { "C1 Intro", "C#1 Verse" }));
        QCOMPARE(pads.countLabel()->text(), QStringLiteral("Drag pads to change which note each cue sits on. 2 pads."));
    }

    void anUnreadableTemplateListsNothing()
    {
        SettingsWorld world;
        // Replaces the template that the world's constructor wrote. This has to happen before the
        // views are built, since they list what they find in it.
        settingstest::writeFile(world.bundle + QStringLiteral("/TracksTemplate.als"), QByteArray("not a set"));
        ZelkModel& model = world.makeModel();
        OrderCuesView cues(model, {});
        QVERIFY(cues.rowTexts().isEmpty());
        ReorderDrumRackView pads(model, {});
        QCOMPARE(pads.countLabel()->text(), QStringLiteral("Drag pads to change which note each cue sits on. 0 pads."));
        // The click lines fall back to the four default pads.
        QCOMPARE(SettingsView::readGuideChoicesFromDisk({}).pads, SettingsView::defaultPads());
    }

    void movingAndConfirmingStoresTheNewOrder()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        auto asked = std::make_shared<Asked>();
        OrderCuesView cues(model, answering(asked));
        cues.show();
        QTest::mouseClick(cues.reorderButton(), Qt::LeftButton);
        ReorderDrumRackView* pads = cues.reorderView();
        QVERIFY(pads);
        // The key presses below depend on focus, so the sheet has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(pads));

        // Ctrl+Up twice brings the last pad to the top.
        pads->list()->setFocus();
        // Row 2 is Chorus. The current row has to travel with the pad, 2 to 1 to 0; if it stayed
        // at 2, the second key press would move a different pad.
        pads->list()->setCurrentRow(2);
        QTest::keyClick(pads->list(), Qt::Key_Up, Qt::ControlModifier);
        QTest::keyClick(pads->list(), Qt::Key_Up, Qt::ControlModifier);
        QCOMPARE(pads->rowTexts(), (QStringList { "C1 Chorus", "C#1 Intro", "D1 Verse" }));
        ViewTests::saveScreenshot(pads, QStringLiteral("settings-reorder-drum-rack"));

        // "Cancel" in the alert keeps the edits and the sheet.
        QTest::mouseClick(pads->applyButton(), Qt::LeftButton);
        QCOMPARE(asked->times, 1);
        QVERIFY(pads->isVisible());
        QVERIFY(model.guidePadOrder().isEmpty());
        QCOMPARE(pads->rowTexts().first(), QStringLiteral("C1 Chorus"));

        // The callback holds the same object, so the next click on the same sheet is accepted
        // without building a new view.
        asked->answer = true;
        QTest::mouseClick(pads->applyButton(), Qt::LeftButton);
        // All the pads are stored in upper case, including those that were not moved. That is the
        // form the order is matched in when it is read back.
        QCOMPARE(model.guidePadOrder(), (QStringList { "CHORUS", "INTRO", "VERSE" }));
        QCOMPARE(world.soundLibraryJSON().value("guidePadOrder").toVariant().toStringList(), (QStringList { "CHORUS", "INTRO", "VERSE" }));
        // The pad sheet goes away through the event loop, hence the polling. The pads pointer must
        // not be used after this.
        QTRY_VERIFY(!cues.reorderView());
        // The cue sheet that was already open takes up the new order, and each cue still shows the
        // note its pad has in the template.
        QCOMPARE(cues.rowTexts(), (QStringList { "1 Chorus D1", "2 Intro C1", "3 Verse C#1" }));
    }

    void movesFollowTheListsMoveRules()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        ReorderDrumRackView pads(model, {});
        // Reads the view's own pad list and not the row texts, so the checks cover the data that
        // would be applied.
        auto names = [&] {
            QStringList n;
            for (const auto& pad : pads.pads())
                n << pad.name;
            return n;
        };
        pads.movePads({ 2 }, 0);
        QCOMPARE(names(), (QStringList { "Chorus", "Intro", "Verse" }));
        // The target counts positions before anything is taken out, so 3 means the end of a
        // three-row list. Chorus and Intro move there together in their old order, leaving Verse,
        // Chorus, Intro.
        pads.movePads({ 0, 1 }, 3);
        QCOMPARE(names(), (QStringList { "Verse", "Chorus", "Intro" }));
        // A drag that drops a row elsewhere in the list is read back from the list.
        QVERIFY(pads.list()->model()->moveRow(QModelIndex(), 2, QModelIndex(), 0));
        // The list widget moved the row by itself, and the view copies the new order back
        // afterwards, so the test polls for it.
        QTRY_COMPARE(names(), (QStringList { "Intro", "Verse", "Chorus" }));
        // The header's Cancel discards the edits.
        QTest::mouseClick(pads.cancelButton(), Qt::LeftButton);
        QVERIFY(model.guidePadOrder().isEmpty());
    }
};

TRESSOM_VIEW_TEST(OrderCuesTests)
#include "OrderCuesTests.moc"
