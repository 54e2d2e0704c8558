// The running-order pane: its empty state, count, merge switch, Review button, control-lane
// checks and the drops onto the pane.
#include "app/support/RunningOrderFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "runningorder/AddSongButton.h"
#include "main/HeaderBar.h"
#include "main/LibraryRow.h"
#include "main/StatusLine.h"
#include "runningorder/RunningRow.h"
#include "ui/VersionBadge.h"
#include "common/Indicators.h"
#include "settings/SettingsView.h"
#include "ui/SymbolIcon.h"
#include "ui/VersionAccent.h"
#include "support/LiveSetBuilder.h"
#include "support/ModelRoad.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <atomic>
#include <memory>

using rotest::Pane;
using rotest::song;
using ViewTests::sameColor;

// Drives the running-order pane through its model, and through real clicks, keys and drag events,
// then checks what the pane shows. Each test builds its own Pane and shows the window before it
// checks visibility, because Qt reports a widget as not visible until its window is shown. Two
// tests also swap parts of the model's environment, the set builder and the control-lane check, so
// that they control the results and can count the calls.
class RunningOrderPaneTests : public QObject {
    Q_OBJECT
private slots:
    void emptyPaneInvitesSongs()
    {
        Pane p;
        QVERIFY(p.show());
        RunningOrderPane& pane = p.pane();
        QCOMPARE(pane.nameField()->placeholderText(), QStringLiteral("Name this set\u2026"));
        QVERIFY(!pane.countLabel()->isVisible());
        QVERIFY(pane.emptyState()->isVisible());
        // The invitation texts are looked up among all labels of the empty state, so their order
        // and nesting don't matter.
        const QList<QLabel*> labels = pane.emptyState()->findChildren<QLabel*>();
        QStringList texts;
        for (QLabel* label : labels)
            texts << label->text();
        QVERIFY(texts.contains(QStringLiteral("Drag songs here from your library, or click +.")));
        QVERIFY(texts.contains(QStringLiteral("Drag rows to reorder once they're in.")));
        auto* add = pane.emptyState()->findChild<AddSongButton*>();
        QVERIFY(add && add->text() == QStringLiteral("Add song"));
        QVERIFY(!pane.mergeToggle()->isVisible());
        QVERIFY(!pane.reviewButton()->isEnabled());
        QVERIFY(!pane.reviewPulsing());
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-empty"));
        // The click is judged by the model: adding a song is a state it holds, not something the
        // button keeps.
        add->click();
        QVERIFY(p.model().addingSong());
    }

    // Takes one pane through its states in turn: one song, two songs, a control-lane issue,
    // merging, then live mode. Each block puts its state back before the next begins, because the
    // Review button's tint, tooltip and visibility depend on all of them.
    void countMergeSwitchAndReviewFollowTheItems()
    {
        Pane p;
        QVERIFY(p.show());
        RunningOrderPane& pane = p.pane();
        p.add({ song(QStringLiteral("Harbor Lane")) });
        QCOMPARE(pane.countLabel()->text(), QStringLiteral("1 songs"));
        QVERIFY(pane.list()->isVisible());
        // One song has nothing to merge with, so the switch stays hidden until the second is added
        // below, while Review is already enabled.
        QVERIFY(!pane.mergeToggle()->isVisible());
        QVERIFY(pane.reviewButton()->isEnabled());
        QVERIFY(pane.reviewPulsing());
        QVERIFY(sameColor(pane.reviewTint(), VersionAccent::live12Accent()));
        QCOMPARE(pane.reviewButton()->toolTip(), QStringLiteral("Returns, control tracks and transitions, then Build."));
        // The second song differs in tempo and has a 6/8 signature; the merge switch is expected
        // all the same.
        p.add({ song(QStringLiteral("Northern Road"), std::nullopt, 96.0, TimeSignature { 6, 8 }) });
        QCOMPARE(pane.countLabel()->text(), QStringLiteral("2 songs"));
        QVERIFY(pane.mergeToggle()->isVisible());

        p.model().setControlIssue(true);
        // An issue takes over the tint, the tooltip and the icon together. The button has an icon
        // only while the issue stands.
        QCOMPARE(pane.reviewTint(), QColor(Qt::red));
        QCOMPARE(pane.reviewButton()->toolTip(), QStringLiteral("Control lanes need attention: some won't merge. Open the review."));
        QVERIFY(!pane.reviewButton()->icon().isNull());
        p.model().setControlIssue(false);
        QVERIFY(pane.reviewButton()->icon().isNull());

        // While merging, the working indicator takes the place of the Review button.
        p.model().setMerging(true);
        QVERIFY(!pane.reviewButton()->isVisible());
        QVERIFY(pane.workingIndicator()->isVisible());
        QCOMPARE(pane.workingText(), QStringLiteral("Working\u2026"));
        // Merging is still on here, so this shows that the text about returns wins over the
        // general "Working…".
        p.model().setPreparingReturns(true);
        QCOMPARE(pane.workingText(), QStringLiteral("Preparing returns\u2026"));
        // Both flags are cleared before the Review button is expected back.
        p.model().setMerging(false);
        p.model().setPreparingReturns(false);
        QVERIFY(pane.reviewButton()->isVisible());

        p.model().setLiveMode(true);
        QVERIFY(pane.liveTitle()->isVisible());
        // The angle brackets are part of the label's rich text: the word must stand alone between
        // two tags, which lets it be styled apart from the rest.
        QVERIFY(pane.liveTitle()->text().contains(QStringLiteral(">Live<")));
        QCOMPARE(RunningOrderPane::liveAccent(LiveVersion::live12), QColor::fromRgbF(1.0f, 0.42f, 0.10f));
        QCOMPARE(pane.reviewButton()->toolTip(), QStringLiteral("Returns, control tracks and transitions, then Build & Open in Ableton."));
        // QColor keeps alpha as an integer, so 0.25 doesn't come back exactly and is compared
        // within a small margin. In live mode the button is dimmed and stops pulsing, though the
        // songs are still there.
        QVERIFY(std::abs(pane.reviewTint().alphaF() - 0.25) < 0.005);
        QVERIFY(!pane.reviewPulsing());
        QVERIFY(pane.liveInspector()->isVisible());
        // Two songs are in the order, so only live mode can be hiding the switch now.
        QVERIFY(!pane.mergeToggle()->isVisible());
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-live-mode"));
        p.model().setLiveMode(false);

        QStringList opened;
        // Replaces the window opener with a recorder, so the click is checked by the id it asks
        // for and no review window has to open.
        pane.setOpenWindow([&](const QString& id) { opened << id; });
        pane.reviewButton()->click();
        QCOMPARE(opened, QStringList { QStringLiteral("setupReview") });
        pane.settingsButton()->click();
        QVERIFY(qobject_cast<SettingsView*>(pane.settingsSheet()));
        QCOMPARE(pane.settingsButton()->toolTip(), QStringLiteral("Click & Guide settings"));
        // Closes the settings sheet before the test ends.
        static_cast<QDialog*>(pane.settingsSheet())->accept();
        // Comes last, after the states above have had their icons drawn, so a symbol name that
        // wasn't found in any of them would be listed by now.
        QVERIFY(SymbolIcon::missingNames().isEmpty());
    }

    void statusAndProjectFolderAreTheModels()
    {
        Pane p;
        QVERIFY(p.show());
        RunningOrderPane& pane = p.pane();
        QVERIFY(!pane.statusLabel()->isVisible());
        // The 400 extra characters make the line too long for the label, which must then cut its
        // shown text and end it with an ellipsis.
        p.model().setStatus(QStringLiteral("Scanned 3 songs. ") + QString(400, QLatin1Char('x')));
        QVERIFY(pane.statusLabel()->isVisible());
        QVERIFY(pane.statusLabel()->shownText().endsWith(QStringLiteral("\u2026")));
        QCOMPARE(pane.projectFolderBox()->isChecked(), p.model().asProject());
        pane.projectFolderBox()->click();
        // Checked before and after a click, so the box and the model must agree in both states,
        // whichever one the default is.
        QCOMPARE(pane.projectFolderBox()->isChecked(), p.model().asProject());
        pane.nameField()->setFocus();
        // The name reaches the model as it is typed; no Return or loss of focus is needed.
        QTest::keyClicks(pane.nameField(), QStringLiteral("Harbor Night"));
        QCOMPARE(p.model().setName(), QStringLiteral("Harbor Night"));
    }

    // A build whose report holds five warning lines: the status line names the first three and
    // how many more, and its tooltip lists all five, until the status line changes.
    void buildNotesInTheStatusLine()
    {
        using Kind = SetlistBuilder::Report::Warning::Kind;
        // Covers four kinds of warning. Plan and merge notes are shown as they are, while the
        // other two gain a warning sign and their own wording. The merge note has no subject, so
        // its reason must appear without a leading colon.
        const std::vector<SetlistBuilder::Report::Warning> records {
            { Kind::planNote, QStringLiteral("Song A"), QStringLiteral("\"Bridge\" is trimmed away to nothing and was skipped") },
            { Kind::notApplied, QStringLiteral("Song B"), QStringLiteral("the song has no default map") },
            { Kind::loopLeftOut, QStringLiteral("Vamp"), QStringLiteral("cannot read Song B.als") },
            { Kind::planNote, QStringLiteral("Song C"), QStringLiteral("\"Outro\" is trimmed by its whole length") },
            { Kind::mergeNote, QString(), QStringLiteral("Bass in Song C: +50 semitones is beyond Live's range; set to +48") },
        };
        auto workspace = std::make_shared<testsupport::RecordingWorkspace>();
        Pane p([&](ZelkModelEnvironment::Environment& environment) {
            environment.workspace = workspace;
            // The records are captured by copy, so the builder doesn't depend on this function's
            // local variable.
            environment.buildSet = [records](const std::vector<SetItem>&, const QString& output, const MergeOptions&,
                                       const QString& work, LiveVersion, const std::optional<ALSMerger::ReturnPlan>&,
                                       const SetlistBuilder::Progress&) {
                QDir().mkpath(work);
                testsupport::LiveSetBuilder().write(output);
                SetlistBuilder::Report report;
                for (const SetlistBuilder::Report::Warning& w : records) {
                    // The plain text list is filled beside the typed records. For the merge note
                    // it would read ": Bass in Song C…", and the expected tooltip has no such
                    // colon, so the pane's text has to come from the typed records.
                    report.arrangementWarnings.append(w.subject + QStringLiteral(": ") + w.reason);
                    report.warnings.push_back(w);
                }
                return report;
            };
        });
        QVERIFY(p.show());
        p.add({ song(QStringLiteral("Song A")), song(QStringLiteral("Song B")) });
        p.model().setOutputFolder(p.shell.makeFolder(QStringLiteral("Built")));
        p.model().setAsProject(false);
        // With the click set to come from audio, the two plain songs have none to offer, which
        // adds the "no click found" part to the expected line.
        p.model().setClickDefault(ZelkModel::Source::audio);
        p.model().build();
        // The build runs on after build() returns: merging is already true here, and the wait
        // below lets events through until it ends or 20 seconds pass.
        QVERIFY(p.model().merging());
        QTRY_VERIFY_WITH_TIMEOUT(!p.model().merging(), 20000);

        RunningOrderPane& pane = p.pane();
        // A build that found something is no plain success.
        const QString line = QStringLiteral("\u26A0\uFE0F Created 2-song set \u2192 Setlist.als \u00B7 \u26A0\uFE0F no click found in the songs \u00B7 Song A: \"Bridge\" is trimmed away to nothing and was "
                           "skipped \u00B7 \u26A0\uFE0F Song B: arrangement not applied (the song has no default map) \u00B7 "
                           "\u26A0\uFE0F Vamp: click loop left out (cannot read Song B.als) \u00B7 and 2 more");
        QCOMPARE(pane.statusLabel()->text(), line);
        // The tooltip repeats the whole line, then a blank line, then all five warnings, one to a
        // line and in the order of the report.
        QCOMPARE(pane.statusLabel()->toolTip(),
            line + QStringLiteral("\n\nSong A: \"Bridge\" is trimmed away to nothing and was skipped\n"
                           "\u26A0\uFE0F Song B: arrangement not applied (the song has no default map)\n"
                           "\u26A0\uFE0F Vamp: click loop left out (cannot read Song B.als)\n"
                           "Song C: \"Outro\" is trimmed by its whole length\n"
                           "Bass in Song C: +50 semitones is beyond Live's range; set to +48"));
        QVERIFY(pane.statusLabel()->detailsButton()->isVisible());
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-build-notes"));

        // Any later status must take the build's details with it. Otherwise the tooltip and the
        // details button would go on describing a build the line no longer mentions.
        p.model().setStatus(QStringLiteral("Scanned 3 songs"));
        QCOMPARE(pane.statusLabel()->text(), QStringLiteral("Scanned 3 songs"));
        QCOMPARE(pane.statusLabel()->toolTip(), QStringLiteral("Scanned 3 songs"));
        QVERIFY(!pane.statusLabel()->detailsButton()->isVisible());
    }

    // Counts the control-lane checks to show which edits cause one. Adding a song or changing the
    // order does; changing a song's settings or adding a click loop does not.
    void controlLaneChecksOnShowAndSongListChanges()
    {
        // Every check the model runs is counted; with no wait, each burst of asks is one check.
        auto checks = std::make_shared<std::atomic<int>>(0);
        // The counter is shared and atomic, so the check may count from another thread and the
        // counter lives as long as the callback does.
        Pane p([checks](ZelkModelEnvironment::Environment& environment) {
            environment.delays.controlIssues = std::chrono::milliseconds(0);
            environment.core.reviewControlLanes = [checks](const QStringList&) {
                ++*checks;
                return SetlistLanes::ControlReview {};
            };
        });
        // Lets an asked-for check start and finish.
        auto settle = [&] {
            // The short wait comes first because the work count is still 0 until an asked-for
            // check has started; testing it at once could report that all is done too early.
            QTest::qWait(20);
            return QTest::qWaitFor([&] { return p.model().workUnderWay() == 0; }, 5000);
        };
        // An empty running order has nothing to check, so a song is in it before the pane's
        // first show is handled; that ask and the add's are one burst.
        p.add({ song(QStringLiteral("Alpha")) });
        QVERIFY(p.show());
        // Waits for each check before the next add. Two adds in a row could fall into one burst
        // and be counted once.
        QTRY_COMPARE(checks->load(), 1);
        p.add({ song(QStringLiteral("Bravo")) });
        QTRY_COMPARE(checks->load(), 2);
        p.add({ song(QStringLiteral("Charlie")) });
        QTRY_COMPARE(checks->load(), 3);
        std::vector<SetItem> items = p.model().items();
        // Transpose and transition leave the list of songs as it was, so the count must stay at 3.
        items[1].transpose = 3;
        items[1].transition = SongTransition::autoLink();
        p.model().setItems(items);
        // To show that no check ran, the test has to give one time to happen; comparing straight
        // away would pass even if a check were on its way.
        QVERIFY(settle());
        QCOMPARE(checks->load(), 3);
        // A click loop is an item but not a song, so the song list is unchanged here too.
        items.push_back(SetItem::makeClickLoop(TemplateSongBuilder::ArrangedSection::makeClickLoop(1), QUuid::createUuid()));
        p.model().setItems(items);
        QVERIFY(settle());
        QCOMPARE(checks->load(), 3);
        // The same songs in another order, Bravo before Alpha, count as a change and are checked
        // again.
        std::swap(items[0], items[1]);
        p.model().setItems(items);
        QTRY_COMPARE(checks->load(), 4);
        // Settles once more to show that the swap led to exactly one check and not a second, later
        // one.
        QVERIFY(settle());
        QCOMPARE(checks->load(), 4);
    }

    void dropsOntoThePane()
    {
        Pane p;
        QVERIFY(p.show());
        RunningOrderPane& pane = p.pane();
        const Song d = song(QStringLiteral("Delta"));
        // The song must be in the library for the drop below, which carries only its URL text and
        // is resolved from there.
        p.model().setSongs({ d });
        // Text that names neither a song nor an item is refused: the call returns false, nothing
        // is added and no drop position is left set.
        QVERIFY(!pane.dropOnPane({ QStringLiteral("hello") }));
        QVERIFY(p.model().items().empty());
        QVERIFY(!pane.dropIndex()->value());

        // A drag entering the empty pane shows the bottom line; leaving clears it.
        QMimeData mime;
        mime.setText(ZelkModel::urlText(d.id));
        QWidget* area = pane.orderArea();
        const QPoint centre = area->rect().center();
        QDragEnterEvent enter(centre, Qt::CopyAction, &mime, Qt::LeftButton, {});
        // The events go straight to the order area, so the test needs no real pointer drag, which
        // would depend on the platform.
        QApplication::sendEvent(area, &enter);
        // In an empty order the only place to insert is index 0, shown by the line at the bottom.
        QCOMPARE(pane.dropIndex()->value(), std::optional<int>(0));
        QVERIFY(pane.bottomLine()->isVisible());
        QDragLeaveEvent leave;
        QApplication::sendEvent(area, &leave);
        QVERIFY(!pane.dropIndex()->value());
        QVERIFY(!pane.bottomLine()->isVisible());

        // The leave above cleared the drop position, so the drag has to enter again before it
        // drops.
        QApplication::sendEvent(area, &enter);
        QDropEvent drop(centre, Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(area, &drop);
        QCOMPARE(p.titles(), (std::vector<QString> { QStringLiteral("Delta") }));
        QVERIFY(!pane.dropIndex()->value());

        p.add({ song(QStringLiteral("Echo")) });
        const QUuid first = p.model().items()[0].id;
        // An item's payload moves the row that is already there instead of adding another. Dropped
        // on the pane itself it goes to the end: Delta, Echo becomes Echo, Delta.
        QVERIFY(pane.dropOnPane({ ZelkModel::itemPayload(first) }));
        QCOMPARE(p.titles(), (std::vector<QString> { QStringLiteral("Echo"), QStringLiteral("Delta") }));
    }

    // On Live 11 the rows of Live 12 songs strike their version badge, with the library's
    // too-new words, and the status names them; back on Live 12 the strikes go.
    void live12SongsAreStruckWhenTheChooserIsOnLive11()
    {
        Pane p;
        QVERIFY(p.show());
        const Song a = song(QStringLiteral("A"));
        const Song b = song(QStringLiteral("B"));
        const Song c = song(QStringLiteral("C"));
        p.add({ a, b, c });
        // Only B is tagged 11, so the struck rows on Live 11 should be the first and the third.
        p.model().setVersionTags({ { a.id, QStringLiteral("12") }, { b.id, QStringLiteral("11") }, { c.id, QStringLiteral("12") } });
        // One flag for each row, in order. The slots are read anew on each call, and a row without
        // a badge counts as not struck.
        const auto struck = [&] {
            QList<bool> out;
            for (RowSlot* slot : p.list().rowSlots())
                out.append(slot->row()->versionBadge() && slot->row()->versionBadge()->struck());
            return out;
        };
        QCOMPARE(struck(), (QList<bool> { false, false, false }));

        LiveVersionChooser* chooser = p.app->contentView()->header()->chooser();
        // Segment 0 is Live 11 and segment 1 is Live 12. The choice is made with a real click, so
        // the path from header to model is covered too.
        QTest::mouseClick(chooser->segment(0), Qt::LeftButton);
        QCOMPARE(p.model().liveVersion(), LiveVersion::live11);
        QCOMPARE(struck(), (QList<bool> { true, false, true }));
        QCOMPARE(p.list().rowSlots()[0]->row()->versionBadge()->toolTip(), LibraryRow::tooNewHelp());
        // B fits both versions, so its badge keeps the plain tooltip instead of the too-new one.
        QCOMPARE(p.list().rowSlots()[1]->row()->versionBadge()->toolTip(), QStringLiteral("11 song"));
        const QString named
            = QStringLiteral("⚠️ A and C are Live 12 songs. A Live 11 set can't take them: remove them or switch to Live 12.");
        QCOMPARE(p.model().status(), named);
        // The model has its status at once, but the label may follow a little later, so this
        // comparison waits.
        QTRY_COMPARE(p.pane().statusLabel()->text(), named);
        ViewTests::saveScreenshot(p.app->mainWindow(), QStringLiteral("runningorder-live12-songs-on-live11"));

        // Going back must clear the strikes without the songs being added again.
        QTest::mouseClick(chooser->segment(1), Qt::LeftButton);
        QCOMPARE(struck(), (QList<bool> { false, false, false }));
    }
};

TRESSOM_VIEW_TEST(RunningOrderPaneTests)

#include "RunningOrderPaneTests.moc"
