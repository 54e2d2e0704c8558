// The panes of the sheet's Layout, Song titles, Transpose, Previews and Add-ons sections.
#include "SettingsFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "card/AddOns.h"
#include "library/StemLocator.h"
#include "settings/AddOnsSettings.h"
#include "settings/PreviewSkipWordsField.h"
#include "settings/SettingsKit.h"
#include "settings/SetBaseChooser.h"
#include "settings/SongTitleSettings.h"
#include "ui/DefaultsNotifier.h"
#include "ui/SegmentedControl.h"
#include "ui/Stepper.h"
#include "ui/SwitchToggle.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

using settingstest::SettingsWorld;

namespace {

// Call this only once a SettingsWorld exists, because its constructor points the standard defaults
// at the temporary folder.
tressom::UserDefaults& defaults() { return tressom::UserDefaults::standard(); }

// The path under /songs is never created, so these items suit tests that look at transitions and
// not at the song's file.
SetItem songItem(const QString& title, const SongTransition& transition)
{
    const Song song(QUrl::fromLocalFile(QStringLiteral("/songs/") + title + QStringLiteral(".als")), title, title);
    return SetItem(song, 0, transition, {}, {}, false, std::nullopt);
}

} // namespace

class SettingsPanesTests : public QObject {
    Q_OBJECT
private slots:
    void songTitleExamples()
    {
        SettingsWorld world;
        struct Case {
            bool artist, key, tempo, time;
            QString example;
            bool note;
        };
        // The order matters, because each pass starts from what the previous one stored. The first
        // row is also what untouched defaults give, and the note appears only once all four fields
        // are off.
        const Case cases[] {
            { true, true, false, false, "Mercy {Cedar Hill Choir / Key: Amaj}", false },
            { true, true, true, true, "Mercy {Cedar Hill Choir / Key: Amaj / Tempo: 72 BPM / Time: 4/4}", false },
            { false, true, false, false, "Mercy {Key: Amaj}", false },
            { false, false, false, false, "Mercy {}", true },
        };
        // Built before anything is stored, so this checks the built-in defaults: artist and key
        // shown, tempo and time left out, lane names following the title.
        SongTitleSettings fresh(Qt::blue, QStringLiteral("on the next build"));
        QCOMPARE(fresh.exampleLabel()->text(), cases[0].example);
        QVERIFY(fresh.laneSwitch()->isOn());
        for (const Case& c : cases) {
            SongTitleSettings view(Qt::blue, QStringLiteral("on the next build"));
            const std::pair<TitledToggle*, bool> wanted[] { { view.artistSwitch(), c.artist }, { view.keySwitch(), c.key },
                { view.tempoSwitch(), c.tempo }, { view.timeSwitch(), c.time } };
            // Clicks just the switches that differ from the wanted state. Going from the second
            // row to the third flips artist, tempo and time and leaves key alone, so every change
            // goes through a real click.
            for (auto [toggle, on] : wanted)
                if (toggle->isOn() != on)
                    QTest::mouseClick(toggle->button(), Qt::LeftButton);
            QCOMPARE(view.exampleLabel()->text(), c.example);
            // isVisibleTo asks whether the note would show if the view did, which works here
            // although the view is not shown until later.
            QCOMPARE(view.emptyNote()->isVisibleTo(&view), c.note);
            // Reads the fields back from the defaults, so the stored choice is checked as well as
            // the label.
            QCOMPARE(SongTitleFields(defaults()), SongTitleFields(c.artist, c.key, c.tempo, c.time));
            view.show();
            // The distance from the start of the array is the row's index, 0 to 3, and gives each
            // screenshot its own name.
            ViewTests::saveScreenshot(&view, QStringLiteral("settings-song-titles-") + QString::number(int(&c - cases)));
        }
    }

    void songTitleKeysAreWrittenOnlyByTheUser()
    {
        SettingsWorld world;
        const QStringList titleKeys { "titles.artist", "titles.key", "titles.tempo", "titles.time", "titles.laneMatchesTitle" };
        // The combined key stands in for tempo and time as long as neither has a key of its own,
        // so both switches start on although their default is off.
        defaults().setBool(QStringLiteral("titles.tempoAndTime"), true);
        // A string where a bool belongs must not switch the field off.
        defaults().setString(QStringLiteral("titles.artist"), QStringLiteral("yes"));
        {
            // This view is shown and destroyed without being touched. The check after the block
            // proves that merely displaying the resolved values writes none of them back.
            SongTitleSettings view(Qt::blue, QStringLiteral("on the next build"));
            view.show();
            QVERIFY(view.tempoSwitch()->isOn());
            QVERIFY(view.timeSwitch()->isOn());
            QVERIFY(view.artistSwitch()->isOn());
        }
        // Skips titles.artist, which the test wrote itself.
        for (const QString& key : titleKeys.mid(1))
            QVERIFY2(!defaults().contains(key), qPrintable(key));
        SongTitleSettings view(Qt::blue, QStringLiteral("on the next build"));
        QTest::mouseClick(view.laneSwitch()->button(), Qt::LeftButton);
        QCOMPARE(defaults().boolValue(QStringLiteral("titles.laneMatchesTitle")), std::optional<bool>(false));
        // Takes key, tempo and time, since the lane key has just been written. Flipping the lane
        // switch must not store the title fields as a side effect.
        for (const QString& key : titleKeys.mid(1, 3))
            QVERIFY2(!defaults().contains(key), qPrintable(key));
        // Keyboard: Space flips a focused switch.
        view.keySwitch()->button()->setFocus();
        QTest::keyClick(view.keySwitch()->button(), Qt::Key_Space);
        QCOMPARE(defaults().boolValue(QStringLiteral("titles.key")), std::optional<bool>(false));
        // Flipping key stores tempo too, although that switch was not touched. Its value is the
        // one taken over from the combined key, so the user's earlier choice survives once
        // separate keys exist.
        QCOMPARE(defaults().boolValue(QStringLiteral("titles.tempo")), std::optional<bool>(true));
    }

    void skipWords()
    {
        SettingsWorld world;
        struct Case {
            QString typed;
            std::optional<QStringList> stored;
            QString shown;
            bool resetEnabled;
        };
        // Input is split at commas, trimmed and lower-cased, and empty or repeated words are
        // dropped. A result equal to the default list is stored as no key at all: "click, Guide,
        // click" shrinks to click, guide and removes the key. Order counts, so "guide, click" is a
        // list of its own. The second and fourth rows each follow a stored list, which shows that
        // the old value is really removed.
        const Case cases[] {
            { "Click, , GUIDE, pad", QStringList { "click", "guide", "pad" }, "click, guide, pad", true },
            { "", std::nullopt, "click, guide", false },
            { "guide, click", QStringList { "guide", "click" }, "guide, click", true },
            { "click, Guide, click", std::nullopt, "click, guide", false },
            { " , ,", std::nullopt, "click, guide", false },
        };
        for (const Case& c : cases) {
            // A new field for each row, so it starts from what the previous row left in the
            // defaults.
            PreviewSkipWordsField field;
            field.field()->setText(c.typed);
            field.commit();
            QCOMPARE(defaults().stringListValue(StemLocator::skipWordsKey), c.stored);
            QCOMPARE(field.field()->text(), c.shown);
            QCOMPARE(field.resetButton()->isEnabled(), c.resetEnabled);
        }
        PreviewSkipWordsField field;
        field.field()->setText(QStringLiteral("pad"));
        // The button reacts to the text as typed, before any commit, and compares it in its
        // cleaned-up form. That is why "CLICK ,guide" counts as the default and disables it again.
        QVERIFY(field.resetButton()->isEnabled());
        field.field()->setText(QStringLiteral("CLICK ,guide"));
        QVERIFY(!field.resetButton()->isEnabled());
        field.field()->setText(QStringLiteral("pad"));
        QTest::mouseClick(field.resetButton(), Qt::LeftButton);
        QCOMPARE(field.field()->text(), QStringLiteral("click, guide"));
        // Reset leaves no key behind instead of storing the default words, the same as committing
        // them would.
        QVERIFY(!defaults().contains(StemLocator::skipWordsKey));
    }

    void closingTheSheetCommitsTheFocusedField()
    {
        SettingsWorld world;
        auto view = world.openSheet();
        QLineEdit* edit = view->skipWords()->field();
        view->activateWindow();
        edit->setFocus();
        edit->setText(QStringLiteral("pad, Drums"));
        // Escape goes to the sheet and not to the field, and nothing has committed the typed text
        // yet. Closing therefore has to do it, with the usual trimming and lower-casing.
        QTest::keyClick(view.get(), Qt::Key_Escape);
        QVERIFY(!view->isVisible());
        QCOMPARE(defaults().stringListValue(StemLocator::skipWordsKey), std::optional<QStringList>(QStringList { "pad", "drums" }));
    }

    void addOnsSwitch()
    {
        SettingsWorld world;
        // The notifier is a single object for the whole process. The spy is attached before the
        // first switch is built, so a count of 1 also shows that building the pane announces
        // nothing.
        QSignalSpy told(&DefaultsNotifier::instance(), &DefaultsNotifier::defaultsChanged);
        AddOnsSettings addOns(Qt::blue);
        // No value is stored yet, so the add-on is on by default.
        QVERIFY(addOns.ableSetSwitch()->isChecked());
        addOns.ableSetSwitch()->setFocus();
        QTest::keyClick(addOns.ableSetSwitch(), Qt::Key_Space);
        QCOMPARE(defaults().boolValue(AddOns::ableSetKey), std::optional<bool>(false));
        QVERIFY(!AddOns::ableSet());
        QCOMPARE(told.count(), 1);
        QCOMPARE(told.at(0).at(0).toString(), AddOns::ableSetKey);
        // Another pane bound to the key follows at once.
        AddOnsSettings other(Qt::blue);
        // Writes through the notifier and not directly to the defaults, because its signal is what
        // makes open panes update. Both panes are checked without running the event loop, so they
        // have to follow within the call.
        DefaultsNotifier::setBool(AddOns::ableSetKey, true);
        QVERIFY(addOns.ableSetSwitch()->isChecked());
        QVERIFY(other.ableSetSwitch()->isChecked());
        QCOMPARE(addOns.lockLabel()->toolTip(), QStringLiteral("Nothing to turn on until Ableton's SDK can edit time, clips or automation"));
        QVERIFY(!addOns.lockLabel()->pixmap().isNull());
    }

    void gapMovesOnlyJoinsOnTheOldDefault()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        model.setDefaultGapBars(2);
        // The first two gaps match the default of 2 and the third does not, which separates the
        // joins that should follow a new default from those that should keep their own value.
        model.setItems({ songItem("One", SongTransition::gap(2)), songItem("Two", SongTransition::gap(2)), songItem("Three", SongTransition::gap(4)) });
        auto view = world.openSheet();
        Stepper* gap = view->gapStepper();
        QCOMPARE(gap->label()->text(), QStringLiteral("2 bars"));
        gap->stepBy(1);
        QCOMPARE(model.defaultGapBars(), 3);
        // This gap equals the old default too but stays at 2, because no song comes before the
        // first one and so it is not a join. The second item moves from 2 to 3, and the third
        // keeps its own 4.
        QCOMPARE(model.items().at(0).transition, SongTransition::gap(2));
        QCOMPARE(model.items().at(1).transition, SongTransition::gap(3));
        QCOMPARE(model.items().at(2).transition, SongTransition::gap(4));
        struct Label {
            int bars;
            const char* text;
        };
        for (Label l : { Label { 0, "gapless" }, Label { 1, "1 bar" }, Label { 2, "2 bars" }, Label { 64, "64 bars" } })
            QCOMPARE(SettingsView::gapLabel(l.bars), QString::fromUtf8(l.text));
        // Steps past the ends stop at the limits: 3 minus 100 gives 0, shown as gapless, and 0
        // plus 100 gives 64.
        gap->stepBy(-100);
        QCOMPARE(gap->label()->text(), QStringLiteral("gapless"));
        gap->stepBy(100);
        QCOMPARE(model.defaultGapBars(), 64);
    }

    void auPitchAvailability()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        const QString grouped = world.tmp.filePath(QStringLiteral("Main Rig.als"));
        // One group track and nothing else, enough for the template to count as having groups and
        // for the chooser to name Drums in its text.
        settingstest::writeSet(grouped, "<GroupTrack Id=\"5\"><Name><EffectiveName Value=\"Drums\"/><UserName Value=\"Drums\"/></Name></GroupTrack>");
        model.setUseAUPitchTranspose(true);
        auto view = world.openSheet();
        QAbstractButton* toggle = view->auPitchSwitch()->button();
        QVERIFY(toggle->isEnabled());
        QVERIFY(view->transposeNoteLabel()->text().startsWith(QStringLiteral("Note: AUPitch adds latency")));

        // Choosing an own template with groups in the chooser disables the switch at once.
        world.panels->answers.push_back(grouped);
        // Segment 2 is the own template. It has to be chosen first, and the button's panel then
        // takes the queued path as its answer.
        QTest::mouseClick(view->setBaseChooser()->picker()->segment(2), Qt::LeftButton);
        QTest::mouseClick(view->setBaseChooser()->templateButton(), Qt::LeftButton);
        // The template is inspected after the choice has been made, so the result is polled for.
        // Once the model knows about the groups, the sheet has to follow at once.
        QTRY_VERIFY(model.ownTemplateHasGroups());
        QVERIFY(!toggle->isEnabled());
        // Disabled but still checked: the switch keeps showing the user's choice, which applies
        // again as soon as the obstacle is gone.
        QVERIFY(toggle->isChecked());
        QVERIFY(view->transposeNoteLabel()->text().startsWith(QStringLiteral("Unavailable on your own template")));
        QVERIFY(view->setBaseChooser()->explanationLabel()->text().startsWith(
            QStringLiteral("Main Rig, saved by Live 12. Songs land on its groups (Drums) and tracks by name")));
        // Now two reasons hold at the same time, and the note about the own template takes
        // precedence. Moving to the bundled base removes that reason and brings out the one about
        // merged songs.
        model.setCollapseToOneGroup(true);
        QVERIFY(view->transposeNoteLabel()->text().startsWith(QStringLiteral("Unavailable on your own template")));
        model.setSetBase(ZelkModel::SetBase::bundled);
        QVERIFY(!toggle->isEnabled());
        QVERIFY(view->transposeNoteLabel()->text().startsWith(QStringLiteral("Unavailable while songs are merged")));
        // With both reasons gone the switch is enabled and still on, without the user having to
        // turn it on again.
        model.setCollapseToOneGroup(false);
        QVERIFY(toggle->isEnabled());
        QVERIFY(toggle->isChecked());
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!model.useAUPitchTranspose());
        // isHidden looks at the label's own flag, so the result does not depend on whether this
        // part of the sheet is scrolled into view.
        QVERIFY(view->transposeNoteLabel()->isHidden());
        view->scrollArea()->ensureWidgetVisible(view->auPitchSwitch());
        ViewTests::saveScreenshot(view.get(), QStringLiteral("settings-transpose"));
    }

    void setBaseTexts()
    {
        SettingsWorld world;
        ZelkModel& model = world.makeModel();
        // The chooser is tested by itself on the model, without the sheet and without being shown.
        // Its texts therefore have to follow the model's changes directly, and visibility is asked
        // relative to the chooser.
        SetBaseChooser chooser(model);
        model.setSetBase(ZelkModel::SetBase::song1);
        QCOMPARE(chooser.explanationLabel()->text(), QStringLiteral("The set takes the shape of your first song: its lanes, order and returns."));
        model.setSetBase(ZelkModel::SetBase::own);
        QCOMPARE(chooser.templateButton()->text(), QStringLiteral("Choose Template…"));
        QVERIFY(chooser.explanationLabel()->text().startsWith(QStringLiteral("Choose a Live Set")));
        QVERIFY(chooser.locatorSwitch()->isVisibleTo(&chooser));
        // A cancelled panel changes nothing.
        QTest::mouseClick(chooser.templateButton(), Qt::LeftButton);
        // No answer has been queued, so the panel returns nothing, just as a cancelled one does.
        QVERIFY(!model.ownTemplate());
        // A template saved by another Live than the set is for gets a warning that only shows.
        const QString bare = world.tmp.filePath(QStringLiteral("Bare Rig.als"));
        // A valid set without any tracks, so it has no groups. The fixture marks it as saved by
        // Live 12, which differs from the Live 11 chosen on the next line.
        settingstest::writeSet(bare, "");
        model.setLiveVersion(LiveVersion::live11);
        world.panels->answers.push_back(bare);
        QTest::mouseClick(chooser.templateButton(), Qt::LeftButton);
        QTRY_VERIFY(model.ownTemplateInfo().has_value());
        QCOMPARE(chooser.templateButton()->text(), QStringLiteral("Choose Another…"));
        QCOMPARE(chooser.explanationLabel()->text(),
            QStringLiteral("Bare Rig, saved by Live 12. It has no groups, so every song keeps a group of its own."));
        QCOMPARE(SetBaseChooser::versionWarning(model), QStringLiteral("Saved by Live 12, and the set is for Live 11"));
        QVERIFY(chooser.warningLabel()->isVisibleTo(&chooser));
        // Matching the versions has to remove the warning at once, without the template being
        // chosen again.
        model.setLiveVersion(LiveVersion::live12);
        QVERIFY(!chooser.warningLabel()->isVisibleTo(&chooser));
        model.setSetBase(ZelkModel::SetBase::bundled);
        QVERIFY(!chooser.locatorSwitch()->isVisibleTo(&chooser));
        // The picker follows a base that was set on the model and not by a click; index 1 is the
        // bundled one.
        QCOMPARE(chooser.picker()->currentIndex(), 1);
    }
};

TRESSOM_VIEW_TEST(SettingsPanesTests)
#include "SettingsPanesTests.moc"
