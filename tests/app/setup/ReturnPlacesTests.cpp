// Places you play in the Track Rules sheet and on the Returns page: the edits the views make,
// the place menu with its naming question and delete confirmation, the RETURNS section, the
// track and category pickers, and the Apply Return Rules control. Also how the names typed for
// a place and in the Track Rules add row are trimmed.
#include "SetupFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "setup/RememberedDefaultsView.h"
#include "setup/ReturnPickers.h"
#include "setup/ReturnPlaceMenu.h"
#include "setup/ReturnPlaceSection.h"
#include "setup/ReturnPlaces.h"
#include "setup/ReturnsReviewView.h"

#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

using namespace setuptest;
using namespace ReturnPlaces;

namespace {

// Answers the naming questions and confirmations as queued, recording what was asked.
class FakePrompts final : public PlacePrompts {
public:
    // Every question in the order it was asked, so a test can check the title, message,
    // placeholder and initial text of the latest with back().
    std::vector<Naming> asked;
    std::vector<QString> confirmations;
    // Given to every question until the test sets another; it is not used up by being asked.
    std::optional<QString> answer;
    bool confirm = true;

    // Returns at once without opening a dialog, so a triggered menu action runs to its end inside
    // trigger() and its effect can be checked on the next line.
    std::optional<QString> askText(QWidget*, const Naming& naming) override
    {
        asked.push_back(naming);
        return answer;
    }
    // Keeps the title only; the other two texts are not recorded.
    bool confirmDestructive(QWidget*, const QString& title, const QString&, const QString&) override
    {
        confirmations.push_back(title);
        return confirm;
    }
};

// Puts the fake prompts in place for one scope. The members are initialised before the
// constructor's body runs, so saved holds the earlier prompts when current() is overwritten. The
// destructor puts them back even when a failed check leaves the test early, so later tests don't
// get this fake.
struct PromptsGuard {
    std::shared_ptr<FakePrompts> fake = std::make_shared<FakePrompts>();
    std::shared_ptr<PlacePrompts> saved = PlacePrompts::current();
    PromptsGuard() { PlacePrompts::current() = fake; }
    ~PromptsGuard() { PlacePrompts::current() = saved; }
};

// A place with a new id and the given number of returns, named by their letters and all going to
// Main: place("Church", 3) has A, B and C. No picks are set, so everything else goes to A.
Place place(const QString& name, int returns)
{
    Place p;
    p.id = QUuid::createUuid();
    p.name = name;
    for (int i = 0; i < returns; ++i)
        p.finals.push_back({ ZelkModel::returnLabel(i), QStringLiteral("AudioOut/Main"), QStringLiteral("Main") });
    return p;
}

// The menu's entries from top to bottom, with "--" for a separator.
QStringList menuTexts(QMenu* menu)
{
    QStringList out;
    for (QAction* a : menu->actions())
        out.append(a->isSeparator() ? QStringLiteral("--") : a->text());
    return out;
}

// The first action with exactly this text, or null. Callers trigger the result directly, so curly
// quotes and the one-character ellipsis must match the menu's own.
QAction* menuItem(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions())
        if (a->text() == text)
            return a;
    return nullptr;
}

// Reads the place from the saved JSON and not from the model, to show what would be there after a
// restart. Gives an empty object when nothing is saved or the index is past the end.
QJsonObject storedPlace(Harness& h, int index)
{
    const auto data = h.defaults->dataValue(QStringLiteral("returnDefaults"));
    return data ? QJsonDocument::fromJson(*data).array().at(index).toObject() : QJsonObject();
}

// All option texts of a box in order, for comparing parts of the list with mid().
QStringList items(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out.append(box->itemText(i));
    return out;
}

} // namespace

// Each test function makes its own Harness. The views are built on its model, changed through
// their widgets or through the ReturnPlaces functions, and then checked against the model. Checks
// written with QTRY run the event loop until a view has caught up; the others expect the result at
// once.
class ReturnPlacesTests : public QObject {
    Q_OBJECT
private slots:
    void viewEdits()
    {
        Harness h;
        Place church = place(QStringLiteral("Church"), 3);
        h.m().setReturnDefaults({ church });
        const QUuid id = church.id;
        // Fetches the place anew on each call, as a copy taken before an edit would not show the
        // edit.
        auto current = [&h] { return h.m().returnDefaults().front(); };

        renamePlace(h.m(), id, QStringLiteral("Chapel"));
        QCOMPARE(current().id, id);
        QCOMPARE(current().name, QStringLiteral("Chapel"));

        // A new return goes to the end, with the name Return and the output Main. The place now
        // has four, so index 3 is the new one and index 9 below is out of range and ignored.
        addReturn(h.m(), id);
        QCOMPARE(current().finals.back(), (Place::F { QStringLiteral("Return"), QStringLiteral("AudioOut/Main"), QStringLiteral("Main") }));
        // Renaming a return keeps the spaces as typed, unlike the name of a place, which is
        // trimmed when it is asked for.
        renameReturn(h.m(), id, 3, QStringLiteral("  Drums FX "));
        QCOMPARE(current().finals[3].name, QStringLiteral("  Drums FX "));
        renameReturn(h.m(), id, 9, QStringLiteral("out of range"));
        QCOMPARE(current().finals.size(), size_t(4));

        const auto choices = outputChoices(h.m());
        // The label is looked up among the choices: S0 is listed as Ext. Out 1/2. S99 is not
        // listed, so the target itself serves as its label.
        setReturnOutput(h.m(), id, 1, QStringLiteral("AudioOut/External/S0"), choices);
        QCOMPARE(current().finals[1].outputLabel, QStringLiteral("Ext. Out 1/2"));
        setReturnOutput(h.m(), id, 1, QStringLiteral("AudioOut/External/S99"), choices);
        QCOMPARE(current().finals[1].outputLabel, QStringLiteral("AudioOut/External/S99"));

        // The key drops capitals, spaces and the bracketed tag, so "Lead Vox [noshift]" becomes
        // "leadvox" and other spellings of the name find the same pick.
        setTrackPick(h.m(), id, ZelkModel::placeTrackKey(QStringLiteral("Lead Vox [noshift]")), 2);
        QCOMPARE(current().byTrack.value(QStringLiteral("leadvox")), 2);
        QCOMPARE(trackPick(current(), QStringLiteral("leadvox")), std::optional<int64_t>(2));

        setGroupPick(h.m(), id, QStringLiteral("Keyboards"), 1);
        QVERIFY(storedPlace(h, 0).contains(QStringLiteral("byGroup")));
        // Clearing the last category pick removes the whole map, not just its entry, and the saved
        // JSON loses the byGroup key with it.
        setGroupPick(h.m(), id, QStringLiteral("Keyboards"), std::nullopt);
        QVERIFY(!current().byGroup);
        QVERIFY(!storedPlace(h, 0).contains(QStringLiteral("byGroup")));

        setRest(h.m(), id, RestPick::toNone(Direct::songGroup));
        QCOMPARE(restLabel(current()), QStringLiteral("Song group"));
        // Choosing a return sets fallback and clears rest. Choosing Nothing afterwards sets rest
        // and leaves fallback at 2, so rest has to win wherever both are present.
        setRest(h.m(), id, RestPick::toFinal(2));
        QCOMPARE(current().fallback, std::optional<int64_t>(2));
        QVERIFY(!current().rest);
        setRest(h.m(), id, RestPick::toNone(Direct::nothing));
        QCOMPARE(current().fallback, std::optional<int64_t>(2));
        QCOMPARE(restLabel(current()), QStringLiteral("Nothing"));

        Place far = place(QStringLiteral("Far"), 3);
        // A fallback past the end counts as the last return: 5 with three returns gives index 2,
        // which is C. The stored number is not what the label and the pick are made from.
        far.fallback = 5;
        QCOMPARE(restLabel(far), QStringLiteral("C"));
        QCOMPARE(restPick(far), RestPick::toFinal(2));

        // An edit to a place that was deleted changes nothing.
        const auto before = h.m().returnDefaults();
        renameReturn(h.m(), QUuid::createUuid(), 0, QStringLiteral("x"));
        setTrackPick(h.m(), QUuid::createUuid(), QStringLiteral("bass"), 0);
        QCOMPARE(h.m().returnDefaults(), before);
    }

    void placeMenuAndSection()
    {
        PromptsGuard prompts;
        Harness h;
        // The menu and the section are made once, while there are no places, and must follow every
        // change to the model below.
        ReturnPlaceMenu menu(h.m());
        ReturnPlaceSection section(h.m());
        QCOMPARE(menu.text(), QStringLiteral("Add a place"));
        QCOMPARE(menuTexts(menu.placeMenu()), QStringList { QStringLiteral("Add a Place\u2026") });
        QCOMPARE(section.header()->text(), QStringLiteral("RETURNS"));
        QVERIFY(section.hint() && section.hint()->text().startsWith(QStringLiteral("Add a place you play, top right")));

        // Spaces only add nothing.
        prompts.fake->answer = QStringLiteral("   ");
        menuItem(menu.placeMenu(), QStringLiteral("Add a Place\u2026"))->trigger();
        QVERIFY(h.m().returnDefaults().empty());
        QCOMPARE(prompts.fake->asked.back().title, QStringLiteral("Add a place you play"));
        QCOMPARE(prompts.fake->asked.back().placeholder, QStringLiteral("Name, like the church"));
        QCOMPARE(prompts.fake->asked.back().message, QStringLiteral("It starts from the returns on the Returns page now."));

        // A padded name with the page showing A and B: two returns, active, headed.
        h.m().setFinalReturns({ finalReturn(QStringLiteral("A")), finalReturn(QStringLiteral("B")) });
        prompts.fake->answer = QStringLiteral("  Gig  ");
        menuItem(menu.placeMenu(), QStringLiteral("Add a Place\u2026"))->trigger();
        QCOMPARE(h.m().returnDefaults().size(), size_t(1));
        const Place gig = h.m().returnDefaults().front();
        QCOMPARE(gig.name, QStringLiteral("Gig"));
        QCOMPARE(gig.finals.size(), size_t(2));
        QCOMPARE(h.m().activeReturnDefaultID(), std::optional<QUuid>(gig.id));
        // The header may follow a little later, so this check runs the event loop until it does.
        // It shows the name in capitals while the menu button keeps it as typed.
        QTRY_COMPARE(section.header()->text(), QStringLiteral("RETURNS \u00b7 GIG"));
        QCOMPARE(menu.text(), QStringLiteral("Gig"));

        // Renaming keeps returns, picks and the checkmark.
        setTrackPick(h.m(), gig.id, QStringLiteral("bass"), 1);
        prompts.fake->answer = QStringLiteral("Church");
        menuItem(menu.placeMenu(), QStringLiteral("Rename \u201cGig\u201d\u2026"))->trigger();
        // The question starts out with the present name.
        QCOMPARE(prompts.fake->asked.back().initial, QStringLiteral("Gig"));
        const Place church = h.m().returnDefaults().front();
        QCOMPARE(church.id, gig.id);
        QCOMPARE(church.name, QStringLiteral("Church"));
        QCOMPARE(church.byTrack.value(QStringLiteral("bass")), 1);
        // The icon is the checkmark of the active place; its item carries the new name.
        QVERIFY(!menuItem(menu.placeMenu(), QStringLiteral("Church"))->icon().isNull());

        // Delete the active place of three: the first remaining one becomes active.
        h.m().addReturnDefault(QStringLiteral("Hall"));
        h.m().addReturnDefault(QStringLiteral("Barn"));
        // The list is Church, Hall, Barn. Hall is made active because the menu's delete entry
        // names the active place; after it goes, Church is first and becomes active.
        ReturnPlaces::choosePlace(h.m(), h.m().returnDefaults()[1].id);
        menuItem(menu.placeMenu(), QStringLiteral("Delete \u201cHall\u201d\u2026"))->trigger();
        QCOMPARE(prompts.fake->confirmations.back(), QStringLiteral("Delete \u201cHall\u201d?"));
        QCOMPARE(h.m().returnDefaults().size(), size_t(2));
        QCOMPARE(h.m().activeReturnDefault()->name, QStringLiteral("Church"));
        // Cancelled: nothing goes.
        prompts.fake->confirm = false;
        // Asks the same question as the menu entry. With confirm off it has to stop before
        // touching the model.
        menu.startDeleting();
        QCOMPARE(h.m().returnDefaults().size(), size_t(2));
        prompts.fake->confirm = true;
        // Two places are left, Church and Barn. The first call deletes Church and makes Barn
        // active, so the second call has one to delete as well.
        menu.startDeleting();
        menu.startDeleting();
        QVERIFY(h.m().returnDefaults().empty());
        QCOMPARE(menu.text(), QStringLiteral("Add a place"));
    }

    // A typed name loses spaces of any kind and tabs at its ends, never a line break.
    void paddedNamesTyped_data()
    {
        // Two fields with six texts each give twelve rows, named like "place, tab". The expected
        // name is worked out from the text: one with a line break stays whole, the others become
        // Club.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("name");
        const std::pair<const char*, QString> cases[] { { "spaces", " Club " }, { "tab", "\tClub" }, { "no-break space", "Club\u00A0" },
            { "ideographic space", "\u3000Club" }, { "line break before", "\nClub" }, { "line break after", "Club\n" } };
        for (const char* field : { "place", "track" })
            for (const auto& [what, text] : cases)
                QTest::addRow("%s, %s", field, what) << QString::fromLatin1(field) << text
                                                     << (text.contains(QLatin1Char('\n')) ? text : QStringLiteral("Club"));
    }
    void paddedNamesTyped()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, name);
        Harness h;
        if (field == QLatin1String("place")) {
            // The naming question's answer, as the dialog gives it back.
            PromptsGuard prompts;
            ReturnPlaceMenu menu(h.m());
            prompts.fake->answer = text;
            menuItem(menu.placeMenu(), QStringLiteral("Add a Place\u2026"))->trigger();
            QCOMPARE(h.m().returnDefaults().size(), size_t(1));
            QCOMPARE(h.m().returnDefaults().front().name, name);
            return;
        }
        // Copied before the add, so the last check can show that the new name is put at the end
        // and the rest stays in order.
        const QStringList order = h.m().trackOrder();
        RememberedDefaultsView sheet(h.m());
        sheet.show();
        // The field has to take focus and keys, so the sheet must really be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        const QString category = sheet.listedCategories().front();
        sheet.addTrackButton(category)->click();
        // Lets the sheet build the add row before its field is asked for.
        QCoreApplication::processEvents();
        QLineEdit* add = sheet.addField();
        QVERIFY(add);
        add->setFocus();
        ViewTests::typeText(add, text);
        // The field still holds the text just as typed, so any trimming is done when Return
        // confirms it and not while typing.
        QCOMPARE(add->text(), text);
        QVERIFY(sheet.addConfirmButton()->isEnabled());
        QTest::keyClick(add, Qt::Key_Return);
        QCOMPARE(h.m().trackOrder(), order + QStringList { name });
    }

    void sectionRows()
    {
        Harness h;
        Place p = place(QStringLiteral("Church"), 1);
        h.m().setReturnDefaults({ p });
        ReturnPlaceSection section(h.m());
        // A place keeps at least one return, so the only row's remove button is off. It comes on
        // with the second row and goes off again when that row is removed.
        QVERIFY(!section.removeButton(0)->isEnabled());
        section.addReturnButton()->click();
        // The button for row 1 is null until the section has built the new row, so the check waits
        // for it.
        QTRY_VERIFY(section.removeButton(1));
        QVERIFY(section.removeButton(0)->isEnabled());
        QCOMPARE(h.m().returnDefaults().front().finals.back().name, QStringLiteral("Return"));

        // Typing renames at once and keeps the field.
        QLineEdit* field = section.nameField(1);
        field->setFocus();
        // The field shows its start while it has no focus; End goes to the end of the name.
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClicks(field, QStringLiteral(" X"));
        QCOMPARE(h.m().returnDefaults().front().finals[1].name, QStringLiteral("Return X"));
        // The same widget as before typing: each key changes the model, and a section that rebuilt
        // its rows on that change would take focus and cursor away in the middle of a word.
        QCOMPARE(section.nameField(1), field);

        // A stored target the output count no longer offers stays, as a last option.
        std::vector<Place> places = h.m().returnDefaults();
        // Outputs come in pairs counted from S0 as 1/2, so S30 is 61/62, past what the picker
        // offers. It is added at the end and selected, so that opening the sheet doesn't change
        // the stored target.
        places.front().finals[1].output = QStringLiteral("AudioOut/External/S30");
        places.front().finals[1].outputLabel = QStringLiteral("Ext. Out 61/62");
        h.m().setReturnDefaults(places);
        QTRY_VERIFY(section.outputPicker(1) && section.outputPicker(1)->currentText() == QStringLiteral("Ext. Out 61/62"));
        QCOMPARE(section.outputPicker(1)->currentIndex(), section.outputPicker(1)->count() - 1);

        // "Nothing" for everything else is still chosen in a fresh section.
        QComboBox* rest = section.restPicker();
        // An option is the letter of the return's position followed by its name, so the renamed
        // second return reads B and then Return X.
        QCOMPARE(items(rest).mid(0, 2), (QStringList { QStringLiteral("A \u00b7 A"), QStringLiteral("B \u00b7 Return X") }));
        const int nothing = rest->findText(QStringLiteral("Nothing"));
        rest->setCurrentIndex(nothing);
        // Setting the index from code doesn't send activated, which Qt keeps for choices made by
        // the user, so the test sends it itself.
        emit rest->activated(nothing);
        QCOMPARE(h.m().returnDefaults().front().rest, std::optional<Direct>(Direct::nothing));
        // A new section has only the model to go by, so this shows that the choice was stored and
        // not just left standing in the box.
        ReturnPlaceSection again(h.m());
        QCOMPARE(again.restPicker()->currentText(), QStringLiteral("Nothing"));

        // Removing one of two returns disables the other's button.
        section.removeButton(1)->click();
        QTRY_VERIFY(!section.removeButton(1));
        QVERIFY(!section.removeButton(0)->isEnabled());
    }

    void pickers()
    {
        Harness h;
        Place church = place(QStringLiteral("Church"), 3);
        // Index 1 is B. It gives the Keys track a category pick to inherit, while Bass has none
        // and falls through to everything else, which is A.
        church.byGroup = QMap<QString, int64_t> { { QStringLiteral("Keyboards"), 1 } };
        h.m().setReturnDefaults({ church });
        TrackReturnPicker lead(h.m(), QStringLiteral("Lead Vox"));
        TrackReturnPicker tagged(h.m(), QStringLiteral("lead vox [noshift]"));
        TrackReturnPicker keys(h.m(), QStringLiteral("Keys"));
        TrackReturnPicker bass(h.m(), QStringLiteral("Bass"));
        GroupReturnPicker others(h.m(), ZelkModel::ungrouped());
        QCOMPARE(keys.noneText(), QStringLiteral("Keyboards (B)"));
        QCOMPARE(bass.noneText(), QStringLiteral("Everything else (A)"));
        QCOMPARE(bass.toolTip(), QStringLiteral("The return Bass goes to at Church"));
        QCOMPARE(others.toolTip(), QStringLiteral("The return every Uncategorized track goes to at Church, unless the track picks its own"));
        // The first two entries are skipped because the returns themselves start at the third.
        QCOMPARE(items(&bass).mid(2), (QStringList { QStringLiteral("A \u00b7 A"), QStringLiteral("B \u00b7 B"), QStringLiteral("C \u00b7 C") }));

        // Two spellings of one name share one choice.
        lead.choose(2);
        QCOMPARE(tagged.value(), std::optional<int64_t>(2));

        // Without the category pick, the first option names everything else.
        GroupReturnPicker keyboards(h.m(), QStringLiteral("Keyboards"));
        QCOMPARE(keyboards.value(), std::optional<int64_t>(1));
        // This was the only category pick, so the map goes altogether, and Keys now names
        // everything else just like Bass.
        keyboards.choose(std::nullopt);
        QVERIFY(!h.m().returnDefaults().front().byGroup);
        QCOMPARE(keys.noneText(), QStringLiteral("Everything else (A)"));
        setRest(h.m(), church.id, RestPick::toNone(Direct::nothing));
        QCOMPARE(keys.noneText(), QStringLiteral("Everything else (Nothing)"));

        // A track that picked C shows the new B once B is gone.
        h.m().removePlaceReturn(church.id, 1);
        QCOMPARE(tagged.value(), std::optional<int64_t>(1));
        QCOMPARE(tagged.currentText(), QStringLiteral("B \u00b7 C"));

        // No places, no pickers.
        h.m().deleteReturnDefault(church.id);
        QVERIFY(bass.isHidden());
        QVERIFY(others.isHidden());
    }

    void sheetCarriesThePlaces()
    {
        Harness h;
        h.m().setFamilyOrderPref(ZelkModel::builtInCategories());
        h.m().setTrackOrder({ QStringLiteral("Bass"), QStringLiteral("Keys") });
        Place church = place(QStringLiteral("Church"), 2);
        h.m().setReturnDefaults({ church });
        RememberedDefaultsView sheet(h.m());
        QVERIFY(sheet.placeMenu());
        QVERIFY(sheet.placeSection());
        // The sheet has not been shown yet, so isVisible() would be false for any of its widgets;
        // isHidden() tells whether the picker itself was hidden.
        QVERIFY(sheet.trackPicker(QStringLiteral("Bass")) && !sheet.trackPicker(QStringLiteral("Bass"))->isHidden());
        QVERIFY(sheet.groupPicker(QStringLiteral("Keyboards")));
        // With Bass and Keys as the only tracks, there is no picker for the Uncategorized group.
        QVERIFY(!sheet.groupPicker(ZelkModel::ungrouped()));
        sheet.show();
        QVERIFY(QTest::qWaitForWindowExposed(&sheet));
        ViewTests::saveScreenshot(&sheet, QStringLiteral("track-rules-sheet-places"));
    }

    void applyReturnRulesControl()
    {
        Harness h;
        ReturnsReviewView page(h.m());
        QToolButton* control = page.applyRulesControl();
        QCOMPARE(control->text(), QStringLiteral("Apply Return Rules"));
        QCOMPARE(control->toolTip(), QStringLiteral("Add a place you play in Track Rules first"));
        // Without a place there is nothing to pick from: no menu, and a click opens the Track
        // Rules sheet, where a place can be added.
        QVERIFY(!control->menu());
        control->click();
        QTRY_VERIFY(qobject_cast<RememberedDefaultsView*>(page.trackRulesSheet()));
        page.trackRulesSheet()->close();

        h.m().setSongReturnRows({ songReturn(0, 0, QStringLiteral("A-Verb"), QUuid::createUuid()) });
        Place church = place(QStringLiteral("Church"), 2);
        // A name that differs from the plain letter, so that the page's returns can be recognised
        // as Church's after applying.
        church.finals[1].name = QStringLiteral("Drums");
        h.m().setReturnDefaults({ church });
        // With a single place the text names none, though the menu is there. From two places on,
        // the active one is added to the text.
        QCOMPARE(control->text(), QStringLiteral("Apply Return Rules"));
        QVERIFY(control->menu());
        Place hall = place(QStringLiteral("Hall"), 3);
        h.m().setReturnDefaults({ church, hall });
        // An active id that names no place: the first place counts as active.
        h.m().setActiveReturnDefaultID(QUuid::createUuid());
        QCOMPARE(control->text(), QStringLiteral("Apply Return Rules: Church"));
        QVERIFY(!menuItem(control->menu(), QStringLiteral("Church"))->icon().isNull());
        QVERIFY(menuItem(control->menu(), QStringLiteral("Hall"))->icon().isNull());
        // Applying puts Church's two returns on the page and stores its id, which replaces the one
        // that matched no place.
        control->click();
        QCOMPARE(h.m().finalReturns().size(), size_t(2));
        QCOMPARE(h.m().finalReturns()[1].name, QStringLiteral("Drums"));
        QCOMPARE(h.m().activeReturnDefaultID(), std::optional<QUuid>(church.id));

        // Picking from the arrow applies and activates.
        menuItem(control->menu(), QStringLiteral("Hall"))->trigger();
        QCOMPARE(h.m().finalReturns().size(), size_t(3));
        QCOMPARE(control->text(), QStringLiteral("Apply Return Rules: Hall"));

        // While the returns are being prepared the control does nothing.
        h.m().setPreparingReturns(true);
        // Brings the page up to date at once instead of waiting for it to follow the model.
        page.refreshNow();
        QVERIFY(!control->isEnabled());
        const auto finals = h.m().finalReturns();
        // Called directly, and the menu entry below triggered directly, so neither passes through
        // the disabled button. Both have to check for themselves: the page keeps Hall's three
        // returns, where applying Church would leave two.
        page.applyActivePlace();
        menuItem(control->menu(), QStringLiteral("Church"))->trigger();
        QCOMPARE(h.m().finalReturns(), finals);
        h.m().setPreparingReturns(false);
        page.refreshNow();
        QVERIFY(control->isEnabled());
    }
};

TRESSOM_VIEW_TEST(ReturnPlacesTests)
#include "ReturnPlacesTests.moc"
