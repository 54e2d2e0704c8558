// The cue library sheet on a temporary User Library: rows and their menus, own recordings,
// answers, new families, filtering, opening, previews, the keyboard, and the failures it shows.
#include "CueFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "cues/GuideFamilyMenu.h"
#include "foundation/Files.h"
#include "sound/FamilyAliases.h"
#include "ui/SegmentedControl.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSemaphore>
#include <QTimer>
#include <QToolButton>

#include <cerrno>

using namespace cuetest;

namespace {

// Flattens a menu into one comparable string: separators become "|", a submenu becomes its text
// followed by ">[...]" with its own entries described recursively, and everything is joined with
// ", ". A menu with Add, a separator and a submenu Play holding A and B reads "Add, |, Play>[A,
// B]".
QString describe(QMenu* menu)
{
    // Menus that fill themselves on this signal would read as empty or stale without it; the
    // recursion sends it to each submenu too.
    emit menu->aboutToShow();
    QStringList parts;
    for (QAction* a : menu->actions()) {
        if (a->isSeparator())
            parts << QStringLiteral("|");
        else if (a->menu())
            parts << a->text() + QStringLiteral(">[") + describe(a->menu()) + QStringLiteral("]");
        else
            parts << a->text();
    }
    return parts.join(QStringLiteral(", "));
}

// Searches depth first and returns the first action with exactly this text, so a text that occurs
// twice resolves to the earlier one. An entry is compared before its submenu is entered, and each
// submenu gets aboutToShow before it is searched. The result is null when nothing matches.
QAction* action(QMenu* menu, const QString& text)
{
    emit menu->aboutToShow();
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
        if (a->menu())
            if (QAction* inner = action(a->menu(), text))
                return inner;
    }
    return nullptr;
}

// Null when the sheet has no view for the cue, and also when the row's button has no menu
// attached, so callers must check before using it.
QMenu* rowMenu(CueLibrarySheet& sheet, const QString& cue)
{
    const auto* view = sheet.cueRowView(cue);
    return view ? view->menu->menu() : nullptr;
}

// Returns false instead of failing the test itself, so that the caller's QVERIFY reports the place
// where the row or the entry was absent. The text must match in full, including the ellipsis
// character and any check mark prefix.
bool trigger(CueLibrarySheet& sheet, const QString& cue, const QString& text)
{
    QMenu* menu = rowMenu(sheet, cue);
    QAction* a = menu ? action(menu, text) : nullptr;
    if (!a)
        return false;
    a->trigger();
    return true;
}

// Finds the model row behind a cue, as opposed to the widgets that cueRowView gives. The pointer
// aims into the container that groups() hands out, so look the row up again after a reload instead
// of keeping it.
const CueLibraryModel::MatchRow* cueRow(const CueLibrarySheet& sheet, const QString& cue)
{
    for (const auto& group : sheet.groups())
        for (const auto& row : group.rows)
            if (row.cue == cue)
                return &row;
    return nullptr;
}

// Names of the files in the folder, sorted by name so they can be compared with a literal list.
// Hidden files are included on purpose: a leftover with a leading dot would make the comparison
// fail. A folder that does not exist gives an empty list.
QStringList listed(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

const QString kMissing = QStringLiteral("Not recorded: AbleSet's generated voice says it");

} // namespace

// Qt Test runs each private slot as a test of its own. Each one builds its own Library, so changes
// to files, queued panel answers and the sink do not carry over to the next. The Library is
// declared before the sheet, which makes the sheet go first at the end of the test.
class CueLibrarySheetTests : public QObject {
    Q_OBJECT
private slots:
    void rowsShowWhatPlaysEachCue()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        QCOMPARE(sheet->selectedFamily(), QString("Stock/English"));
        QCOMPARE(sheet->compareFamily(), QString("Choir"));
        QCOMPARE(sheet->tab(), CueLibraryModel::Tab::cues);
        QVERIFY(!sheet->isLoading());
        QVERIFY(!sheet->spinner()->isVisible());
        QCOMPARE(sheet->familyMenu()->text(), QString("Stock \u25B8 English"));

        struct Case {
            const char* cue;
            const char* second; // nullptr: no second line
            const char* badge;  // nullptr: none
        };
        const Case cases[] = {
            { "CHORUS", nullptr, "Yours" },
            { "PRE-CHORUS", nullptr, "Stock" },
            { "VERSE 2", "plays \u201CVerse\u201D, set by you", "Stock" },
            { "BRIDGE 2", "Not recorded: AbleSet's generated voice says it", nullptr },
            { "TAG 1", "Not recorded: AbleSet's generated voice says it", nullptr },
        };
        // A hidden label counts as empty text, so one comparison covers both the wording and
        // whether the label is shown. The test asks isHidden and not isVisible because the latter
        // also depends on the parents being shown.
        for (const Case& c : cases) {
            const auto* view = sheet->cueRowView(c.cue);
            QVERIFY2(view, c.cue);
            QCOMPARE(view->cue->text(), QString(c.cue));
            QCOMPARE(!view->second->isHidden() ? view->second->text() : QString(), c.second ? QString::fromUtf8(c.second) : QString());
            QCOMPARE(!view->badge->isHidden() ? view->badge->text() : QString(), c.badge ? QString(c.badge) : QString());
            // A QLabel left on automatic detection would render a name that looks like markup as
            // rich text.
            QCOMPARE(view->cue->textFormat(), Qt::PlainText);
        }
        const auto* bridge2 = sheet->cueRowView("BRIDGE 2");
        QCOMPARE(bridge2->playSuggestion->text(), QString("Play \u201CBridge\u201D"));
        QCOMPARE(bridge2->add->text(), QString("Add Recording\u2026"));
        // There is no recording to play here, so the listen button is disabled and hidden, yet it
        // keeps its space in the layout so that the row's other controls do not shift.
        QVERIFY(!bridge2->listen->isEnabled());
        QVERIFY(bridge2->listen->isHidden());
        QVERIFY(bridge2->listen->sizePolicy().retainSizeWhenHidden());
        QVERIFY(sheet->cueRowView("TAG 1")->playSuggestion->isHidden());
        QVERIFY(sheet->cueRowView("CHORUS")->add->isHidden());
        QVERIFY(!sheet->cueRowView("TAG 1")->add->isHidden());

        // The three group counts must agree with the summary below: 38 + 28 + 5 = 71 cues without
        // a recording, and 71 + 8 = 79 cues in total.
        QCOMPARE(sheet->groups().size(), size_t(3));
        QCOMPARE(sheet->groups()[0].count->text(), QString("38 not recorded"));
        QCOMPARE(sheet->groups()[1].count->text(), QString("28 not recorded"));
        QCOMPARE(sheet->groups()[2].count->text(), QString("5 not recorded"));
        QVERIFY(sheet->otherRecordingView("Shout"));
        // The two eights count different things, cues and recordings. Shout is a recording listed
        // outside the cue groups, while VERSE 2 counts as recorded because it borrows Verse.
        QCOMPARE(sheet->summaryLine()->text(),
            QString("8 of 79 cues have a recording \u00B7 1 of the family's 8 recordings are yours \u00B7 71 use AbleSet's voice"));
        screenshot(sheet.get(), "cue-library-cues");

        // The suggestion button answers the cue.
        QVERIFY(reloaded(*sheet, [&] { sheet->cueRowView("BRIDGE 2")->playSuggestion->click(); }));
        // Read back from the user library, not from the sheet, to prove that the answer was
        // stored. The key is the cue and the value is the recording's name.
        QCOMPARE(GuidePack::aliases("Stock/English", lib.userLibrary()).value("BRIDGE 2"), QString("Bridge"));
        QVERIFY(cueRow(*sheet, "BRIDGE 2")->isExplicit);
        QCOMPARE(sheet->cueRowView("BRIDGE 2")->second->text(), QString("plays \u201CBridge\u201D, set by you"));
    }

    void rowMenusOfferWhatFitsTheRow()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        const QString all = "Bridge, Chorus, Intro, One, Pre Chorus, Shout, Two, Verse";
        // Puts the check mark before the recording the row plays now: mark("Verse") gives the full
        // list ending in "Two, ✓ Verse". The name must be spelled as in the list, since indexOf
        // returns -1 for an unknown name and that is no valid index.
        auto mark = [&](const QString& name) {
            QStringList names = all.split(", ");
            names[names.indexOf(name)] = "\u2713 " + name;
            return names.join(", ");
        };
        struct Case {
            const char* cue;
            QString menu;
        };
        // One row for each situation: nothing recorded, a stock recording, an own recording, and
        // an answer set by the user. A suggestion is put above the full list and appears there
        // again under its plain name. Back to Automatic is offered where an answer is stored,
        // deleting where the recording is the user's own.
        const Case cases[] = {
            { "BRIDGE 2", "Add Recording\u2026, Play a Different Recording>[Bridge  (suggested), |, " + all + "]" },
            { "PRE-CHORUS", "Use Your Own Recording\u2026, Play a Different Recording>[" + mark("Pre Chorus") + "], |, Show in Folder" },
            { "CHORUS",
                "Replace Your Recording\u2026, Play a Different Recording>[" + mark("Chorus") + "], |, Delete Your Recording\u2026, |, Show in Folder" },
            { "VERSE 2",
                "Use Your Own Recording\u2026, Play a Different Recording>[" + mark("Verse") + "], Back to Automatic, |, Show in Folder" },
        };
        for (const Case& c : cases)
            QCOMPARE(describe(rowMenu(*sheet, c.cue)), c.menu);
        // A recording listed outside the cues has no cue to answer, so the submenu of other
        // recordings is absent.
        QCOMPARE(describe(sheet->otherRecordingView("Shout")->menu->menu()), QString("Use Your Own Recording\u2026, |, Show in Folder"));

        // The cue PRE-CHORUS reveals "Pre Chorus.wav" although no answer is stored for it yet, so
        // the automatic match bridges the difference in case and hyphen.
        QVERIFY(trigger(*sheet, "PRE-CHORUS", "Show in Folder"));
        QCOMPARE(lib.workspace->revealed, QStringList { lib.guide("Stock/English/MAIN/Pre Chorus.wav") });

        // Picking the recording that already plays still stores it.
        QVERIFY(reloaded(*sheet, [&] { QVERIFY(trigger(*sheet, "PRE-CHORUS", "\u2713 Pre Chorus")); }));
        QCOMPARE(GuidePack::aliases("Stock/English", lib.userLibrary()).value("PRE-CHORUS"), QString("Pre Chorus"));
        // Storing the automatic choice turns it into an explicit one, so the row now needs a way
        // back.
        QVERIFY(describe(rowMenu(*sheet, "PRE-CHORUS")).contains("Back to Automatic"));
    }

    void ownRecordingsAddReplaceAndDelete()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        const QString imported = lib.guide("Stock/English/_Imported");

        // The answer for the file panel is queued before the action that opens the panel; with
        // nothing queued the panel counts as cancelled.
        lib.panels->files.push_back(writeRecording(lib.outside("take.wav"), 1.0));
        // A QVERIFY inside the lambda returns from the lambda alone. The outer QVERIFY is still
        // needed to stop the test if the reload does not come.
        QVERIFY(reloaded(*sheet, [&] { QVERIFY(trigger(*sheet, "PRE-CHORUS", "Use Your Own Recording\u2026")); }));
        QCOMPARE(lib.panels->asked.back().message, QString("Choose your recording of Pre Chorus for Stock \u25B8 English"));
        // The copy is named after the stock recording it stands in for, not after the source file
        // take.wav or the cue's spelling PRE-CHORUS.
        QVERIFY(QFileInfo::exists(imported + "/Pre Chorus.wav"));
        QCOMPARE(sheet->cueRowView("PRE-CHORUS")->badge->text(), QString("Yours"));

        lib.panels->files.push_back(writeRecording(lib.outside("take2.aif"), 1.5));
        QVERIFY(reloaded(*sheet, [&] { QVERIFY(trigger(*sheet, "CHORUS", "Replace Your Recording\u2026")); }));
        // The replacement is an AIFF, so it cannot simply overwrite Chorus.wav. The old file has
        // to go as well, or the family would hold two own recordings named Chorus.
        QCOMPARE(listed(imported), (QStringList { "Chorus.aif", "Pre Chorus.wav" }));
        lib.panels->files.push_back(writeRecording(lib.outside("take3.wav"), 1.0));
        QVERIFY(reloaded(*sheet, [&] { QVERIFY(trigger(*sheet, "PRE-CHORUS", "Replace Your Recording\u2026")); }));
        QCOMPARE(listed(imported), (QStringList { "Chorus.aif", "Pre Chorus.wav" }));
        // WAV replaces WAV here, so the folder listing is the same as before and only the bytes
        // show that the new take arrived.
        QCOMPARE(readBytes(imported + "/Pre Chorus.wav"), readBytes(lib.outside("take3.wav")));

        // Not wrapped in reloaded: this step only opens the question, and trigger returns while
        // the box is still up. Files change once the button in it is clicked.
        QVERIFY(trigger(*sheet, "CHORUS", "Delete Your Recording\u2026"));
        QMessageBox* box = sheet->deleteDialog();
        QVERIFY(box && box->isVisible());
        QCOMPARE(sheet->cueToDelete()->name, QString("Chorus"));
        QCOMPARE(box->text(), QString("Delete your recording of \u201CChorus\u201D?"));
        QCOMPARE(box->informativeText(), QString("The family's stock recording plays again. You can add yours again later."));
        screenshot(box, "cue-library-delete");
        // The button is found by its label, so renaming it makes the check below fail before
        // anything is clicked.
        QPushButton* remove = nullptr;
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Delete Recording")
                remove = qobject_cast<QPushButton*>(b);
        QVERIFY(remove);
        QVERIFY(reloaded(*sheet, [&] { remove->click(); }));
        QVERIFY(!sheet->cueToDelete());
        QCOMPARE(listed(imported), QStringList { "Pre Chorus.wav" });
        // With the own copy gone, the cue goes back to the stock file in MAIN without any answer
        // being stored.
        QCOMPARE(cueRow(*sheet, "CHORUS")->url.value_or(""), lib.guide("Stock/English/MAIN/CHORUS.wav"));
        QCOMPARE(sheet->cueRowView("CHORUS")->badge->text(), QString("Stock"));

        // An own recording with no stock one: deleting it falls back to the generated voice.
        lib.panels->files.push_back(writeRecording(lib.outside("vamp.wav"), 1.0));
        // VAMP has no recording to take a name from, so the new file is named after the cue
        // itself, as the check for VAMP.wav below shows.
        QVERIFY(reloaded(*sheet, [&] { sheet->cueRowView("VAMP")->add->click(); }));
        QVERIFY(trigger(*sheet, "VAMP", "Delete Your Recording\u2026"));
        QCOMPARE(sheet->deleteDialog()->informativeText(),
            QString("Songs that say it fall back to AbleSet's generated voice. You can add it again later."));
        // Rejecting must clear the pending cue and leave the file in place; a cue left pending
        // would still look like an open question.
        sheet->deleteDialog()->reject();
        QVERIFY(!sheet->cueToDelete());
        QVERIFY(QFileInfo::exists(imported + "/VAMP.wav"));
    }

    void backToAutomaticRemovesTheLastAnswerAndItsFile()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        QVERIFY(reloaded(*sheet, [&] { QVERIFY(trigger(*sheet, "VERSE 2", "Back to Automatic")); }));
        // VERSE 2 held the last stored answer, so the file is removed instead of being left behind
        // without entries.
        QVERIFY(!QFileInfo::exists(lib.guide("Stock/English/aliases.json")));
        // Without its answer VERSE 2 plays nothing: the automatic match does not fall back from a
        // numbered cue to the plain Verse recording.
        QVERIFY(!cueRow(*sheet, "VERSE 2")->plays);
    }

    void addingARecordingNamesItAndKeepsTheErrorWhenNothingHappens()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        const QString imported = lib.guide("Stock/English/_Imported");

        lib.panels->files.push_back(writeRecording(lib.outside("My Take.wav"), 1.0));
        // The typed name is trimmed and its slash becomes a hyphen, since a slash would be read as
        // a folder: " Verse/Chorus " ends up as Verse-Chorus.wav.
        lib.prompts->names.push_back(QString(" Verse/Chorus "));
        QVERIFY(reloaded(*sheet, [&] { sheet->addButton()->click(); }));
        // The prompt starts with the source file's name without its extension.
        QCOMPARE(lib.prompts->defaults.back(), QString("My Take"));
        QVERIFY(lib.prompts->offered.contains("EXHORTAION"));
        // The prompt offers 82 names while the sheet counts 79 cues for this library, so the
        // suggestions are not simply the rows on show.
        QCOMPARE(lib.prompts->offered.size(), 82);
        QVERIFY(std::is_sorted(lib.prompts->offered.begin(), lib.prompts->offered.end()));
        QVERIFY(QFileInfo::exists(imported + "/Verse-Chorus.wav"));

        struct Case {
            const char* source;
            const char* name;
            const char* lands;
        };
        // The same name with the same extension overwrites the earlier file, so second.wav takes
        // the place of the first take. With another extension it lands beside it: unlike Replace,
        // adding third.aif leaves Verse-Chorus.wav alone. A source without an extension is stored
        // as .wav.
        const Case cases[] = { { "second.wav", "Verse/Chorus", "Verse-Chorus.wav" }, { "third.aif", "Verse/Chorus", "Verse-Chorus.aif" },
            { "noext", "Tag", "Tag.wav" } };
        for (const Case& c : cases) {
            const QString source = QString::fromUtf8(c.source);
            // The file without an extension still holds real WAV bytes, copied from n.wav, so only
            // its name is unusual.
            const QString file = source.contains('.') ? writeRecording(lib.outside(source), 1.0)
                                                      : writeBytes(lib.outside(source), readBytes(writeRecording(lib.outside("n.wav"), 1.0)));
            lib.panels->files.push_back(file);
            lib.prompts->names.push_back(QString::fromUtf8(c.name));
            // Passing no cue makes the sheet ask for a name. On failure the message shows the
            // sheet's own error, or the source name if there is none.
            QVERIFY2(reloaded(*sheet, [&] { sheet->addRecording(std::nullopt); }), qPrintable(sheet->cueError().value_or(c.source)));
            QCOMPARE(readBytes(imported + "/" + c.lands), readBytes(file));
        }
        // Chorus.wav was there from the start. The four adds left three more files because the
        // second one overwrote the first.
        QCOMPARE(listed(imported), (QStringList { "Chorus.wav", "Tag.wav", "Verse-Chorus.aif", "Verse-Chorus.wav" }));

        // An mp3 would be copied but never listed: refused with the reason.
        lib.panels->files.push_back(writeBytes(lib.outside("take.mp3"), "ID3"));
        lib.prompts->names.push_back(QString("Intro"));
        sheet->addRecording(std::nullopt);
        QCOMPARE(sheet->cueError().value_or(""),
            QString("Couldn't add the recording: only WAV and AIFF recordings can play in a family."));
        QVERIFY(sheet->errorLine()->isVisible());
        QCOMPARE(listed(imported).size(), 4);

        // A blank name or a cancelled panel changes nothing, and the error stays.
        lib.panels->files.push_back(writeRecording(lib.outside("blank.wav"), 1.0));
        lib.prompts->names.push_back(QString("   "));
        // A file is chosen here but the name is blank. The next call finds no file queued, which
        // stands for a cancelled panel; it passes a cue, so it needs no name.
        sheet->addRecording(std::nullopt);
        sheet->addRecording(QString("INTRO"));
        QCOMPARE(listed(imported).size(), 4);
        QVERIFY(sheet->cueError());

        // Tab changes and loads keep the line.
        sheet->setTab(CueLibraryModel::Tab::otherFamily);
        QVERIFY(reloaded(*sheet, [&] { sheet->reload(); }));
        QVERIFY(sheet->errorLine()->isVisible());
        screenshot(sheet.get(), "cue-library-error-line");
    }

    void withoutAFamilyThereIsNoWhereToAdd()
    {
        Library lib;
        // The folder for families exists but is empty, which is different from a family without
        // recordings.
        QDir().mkpath(lib.guideSamples());
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        QCOMPARE(sheet->selectedFamily(), QString());
        QVERIFY(!sheet->addButton()->isEnabled());
        QVERIFY(!sheet->familyMenu()->isEnabled());
        QCOMPARE(sheet->familyMenu()->text(), QString("\u2014"));
        // Called directly because the button is disabled. The check for a family must come before
        // the file panel, as the empty list of questions below confirms.
        sheet->addRecording(std::nullopt);
        QCOMPARE(sheet->cueError().value_or(""), QString("No cue folder for \u2014 yet."));
        QVERIFY(lib.panels->asked.empty());

        // A new family still works: cleaned, made with both folders, listed and chosen.
        lib.prompts->texts.push_back(QString(" Choir/Low "));
        QSignalSpy listedSpy(sheet.get(), &CueLibrarySheet::familiesListed);
        QVERIFY(reloaded(*sheet, [&] { sheet->newFamilyButton()->click(); }));
        // Here the prompt starts with a fixed name, as there is no source file to take one from.
        QCOMPARE(lib.prompts->defaults.back(), QString("My Voice"));
        QVERIFY(QFileInfo(lib.guide("Choir-Low/MAIN")).isDir());
        QVERIFY(QFileInfo(lib.guide("Choir-Low/_Imported")).isDir());
        QVERIFY(sheet->families().contains("Choir-Low"));
        QCOMPARE(sheet->selectedFamily(), QString("Choir-Low"));
        // Creating a family clears the error left by the failed add above.
        QVERIFY(!sheet->cueError());
        QVERIFY(sheet->addButton()->isEnabled());
        // An empty family shows the size of the first group: all 44 cues are missing, against 38
        // in the standard library, where 6 of them have a recording.
        QCOMPARE(sheet->groups()[0].count->text(), QString("44 not recorded"));

        // A blank or cancelled name creates nothing and leaves a shown error alone.
        sheet->addRecording(QString("X"));
        // No text is queued for this call, so the prompt counts as cancelled; the next one gets
        // only blanks.
        sheet->newFamily();
        lib.prompts->texts.push_back(QString("   "));
        sheet->newFamily();
        QCOMPARE(QDir(lib.guideSamples()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList { "Choir-Low" });
    }

    void searchAndOnlyMissingHideRows()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        // Kept for comparison: filters hide rows but must not change the summary or the group
        // counts, which describe the whole family.
        const QString summary = sheet->summaryLine()->text();
        sheet->onlyMissingBox()->click();
        QVERIFY(!sheet->cueRowView("CHORUS")->row->isVisible());
        QVERIFY(sheet->cueRowView("TAG 1")->row->isVisible());
        QVERIFY(!sheet->otherRecordingsSection()->isVisible());
        QCOMPARE(sheet->groups()[0].count->text(), QString("38 not recorded"));
        QCOMPARE(sheet->summaryLine()->text(), summary);
        screenshot(sheet.get(), "cue-library-only-missing");
        sheet->onlyMissingBox()->click();

        // Typed with surrounding spaces and in lower case, so the match has to trim the text and
        // ignore case to find INTRO.
        QTest::keyClicks(sheet->searchField(), " intro ");
        QStringList shown;
        // Rows and views are parallel: views[i] holds the widgets of rows[i]. All groups are
        // walked, so a stray match in another group would show up in the list.
        for (const auto& group : sheet->groups())
            for (size_t i = 0; i < group.rows.size(); ++i)
                if (group.views[i].row->isVisible())
                    shown << group.rows[i].cue;
        QCOMPARE(shown, QStringList { "INTRO" });
        // A group's header stays as long as one of its rows is shown and disappears with the last
        // one.
        QVERIFY(sheet->groups()[0].header->isVisible());
        QVERIFY(!sheet->groups()[1].header->isVisible());
        QVERIFY(!sheet->groups()[2].header->isVisible());
        QVERIFY(!sheet->otherRecordingsSection()->isVisible());
        QCOMPARE(sheet->summaryLine()->text(), summary);
        sheet->searchField()->clear();
        // A recording's name counts too: "shout" shows the other recording only.
        QTest::keyClicks(sheet->searchField(), "shout");
        QVERIFY(sheet->otherRecordingsSection()->isVisible());
        QVERIFY(!sheet->groups()[0].header->isVisible());
        // "pre" finds PRE-CHORUS by cue and nothing by a recording it does not play.
        sheet->searchField()->clear();
        QTest::keyClicks(sheet->searchField(), "chorus 2");
        // The text may match in the middle of a cue. PRE-CHORUS lacks the "2", and so does the
        // recording it plays.
        QVERIFY(sheet->cueRowView("PRE-CHORUS 2")->row->isVisible());
        QVERIFY(!sheet->cueRowView("PRE-CHORUS")->row->isVisible());
    }

    void openingOnTheComparisonAndMovingIt()
    {
        Library lib;
        lib.standard();
        // Giving a family to compare with is what makes the sheet open on the comparison tab.
        auto sheet = lib.open("Stock/English", QString("Mine/Alto"));
        QVERIFY(sheet);
        QCOMPARE(sheet->tab(), CueLibraryModel::Tab::otherFamily);
        QCOMPARE(sheet->tabPicker()->currentIndex(), 1);
        QCOMPARE(sheet->compareFamily(), QString("Mine/Alto"));
        QVERIFY(!sheet->searchField()->isVisible());
        QVERIFY(!sheet->addButton()->isVisible());
        QCOMPARE(sheet->summaryLine()->text(),
            QString("Answers are saved to Stock \u25B8 English, so both apps use them from here on. No song on disk is changed."));

        // Showing the compared family moves the comparison to the first other one.
        QVERIFY(reloaded(*sheet, [&] {
            // The family menu nests on the slash, so Mine/Alto is the entry Alto inside a submenu
            // and the search goes one level down.
            QMenu* menu = sheet->familyMenu()->openMenu();
            for (QAction* a : menu->actions())
                if (a->menu())
                    for (QAction* b : a->menu()->actions())
                        if (b->text() == "Alto")
                            b->trigger();
        }));
        QCOMPARE(sheet->selectedFamily(), QString("Mine/Alto"));
        QCOMPARE(sheet->compareFamily(), QString("Stock/English"));

        // An initial family that is gone falls back to the first.
        auto fallback = lib.open("Gone", QString("Stock/English"));
        QVERIFY(fallback);
        // Two corrections follow one another. Gone does not exist, so the first family,
        // Stock/English, is shown. That is also the family asked for as the comparison, and a
        // family is not compared with itself, so the comparison moves on to Choir.
        QCOMPARE(fallback->selectedFamily(), QString("Stock/English"));
        QCOMPARE(fallback->compareFamily(), QString("Choir"));
    }

    void listeningMovesTheSpeakerAndDoneStopsIt()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        // The icon's name is kept in a property, which lets the test tell the two states apart
        // without comparing pixels.
        auto symbol = [&](const QString& cue) { return sheet->cueRowView(cue)->listen->property("symbol").toString(); };
        QCOMPARE(symbol("INTRO"), QString("play.circle.fill"));
        sheet->cueRowView("INTRO")->listen->click();
        QCOMPARE(symbol("INTRO"), QString("speaker.wave.2.circle.fill"));
        QVERIFY(lib.sink->isPlaying());
        QCOMPARE(lib.sink->played.size(), size_t(1));
        QVERIFY(std::abs(lib.sink->lastSeconds() - 1.0) < 0.002);
        sheet->cueRowView("CHORUS")->listen->click();
        // Starting one preview stops the running one first, so two never sound together, and the
        // speaker symbol moves to the new row.
        QCOMPARE(lib.sink->stops, 1);
        QCOMPARE(symbol("INTRO"), QString("play.circle.fill"));
        QCOMPARE(symbol("CHORUS"), QString("speaker.wave.2.circle.fill"));
        // The 48 kHz stereo recording arrives at the sink's rate: 2 s of frames.
        QVERIFY(std::abs(lib.sink->lastSeconds() - 2.0) < 0.002);
        lib.sink->drain();
        // The row keeps its speaker symbol even right after the sink has drained.
        QCOMPARE(symbol("CHORUS"), QString("speaker.wave.2.circle.fill"));
        screenshot(sheet.get(), "cue-library-listening");
        // A preview has to be running when Done is clicked, otherwise the check that it stops
        // would prove nothing.
        sheet->cueRowView("INTRO")->listen->click();
        sheet->doneButton()->click();
        QVERIFY(!lib.sink->isPlaying());
        QVERIFY(!sheet->isVisible());
    }

    void withoutAnOutputAListenSaysSoAndPlaysNothing()
    {
        Library lib;
        lib.standard();
        lib.sink->withoutOutput = true;
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        QTest::mouseClick(sheet->cueRowView("INTRO")->listen, Qt::LeftButton);
        QVERIFY(lib.sink->played.empty());
        QVERIFY(!lib.sink->isPlaying());
        QCOMPARE(sheet->cueError(), std::optional<QString>(QStringLiteral("No audio output: the preview can't play.")));
        // The symbol must not change when nothing could start, or the row would claim to be
        // playing.
        QCOMPARE(sheet->cueRowView("INTRO")->listen->property("symbol").toString(), QString("play.circle.fill"));
        screenshot(sheet.get(), "cue-library-no-output");
    }

    void theKeyboardAnswersACueAndReturnCloses()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        // A widget reports hasFocus only while its window is the active one, so the sheet is
        // activated before the button takes focus.
        QApplication::setActiveWindow(sheet.get());
        QToolButton* menuButton = sheet->cueRowView("BRIDGE 2")->menu;
        menuButton->setFocus();
        QVERIFY(menuButton->hasFocus());
        QString chosen;
        // The popup runs its own loop: steer it from a timer.
        std::function<void(int)> steer = [&](int step) {
            // Polls every 10 ms until the popup is up. The step is captured by value because the
            // parameter is gone when the timer fires; steer itself is captured by reference and
            // must outlive the timers.
            auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!popup) {
                QTimer::singleShot(10, [&, step] { steer(step); });
                return;
            }
            if (step == 0) {
                // Moves down to the first entry that has a submenu, past Add Recording. The limit
                // of six presses keeps a changed menu from looping forever.
                for (int i = 0; i < 6 && !(popup->activeAction() && popup->activeAction()->menu()); ++i)
                    QTest::keyClick(popup, Qt::Key_Down);
                QTest::keyClick(popup, Qt::Key_Right);
                // The next step goes through the timer so that the submenu can open and become the
                // active popup first.
                QTimer::singleShot(10, [&] { steer(1); });
                return;
            }
            // If opening the submenu already selected an entry, no key is pressed, so the first
            // real entry is the one taken.
            for (int i = 0; i < 6 && !(popup->activeAction() && !popup->activeAction()->isSeparator()); ++i)
                QTest::keyClick(popup, Qt::Key_Down);
            // Read before Return, which closes the popup.
            chosen = popup->activeAction() ? popup->activeAction()->text() : QString();
            QTest::keyClick(popup, Qt::Key_Return);
        };
        QSignalSpy applied(sheet.get(), &CueLibrarySheet::loadApplied);
        // Must be set before the key press: Space opens the popup, whose loop holds up the code
        // below until the popup closes.
        QTimer::singleShot(10, [&] { steer(0); });
        QTest::keyClick(menuButton, Qt::Key_Space);
        QVERIFY(applied.wait(10000));
        QCOMPARE(chosen, QString("Bridge  (suggested)"));
        QCOMPARE(GuidePack::aliases("Stock/English", lib.userLibrary()).value("BRIDGE 2"), QString("Bridge"));

        // Return in the search field has to close the sheet just as Done does.
        sheet->searchField()->setFocus();
        QTest::keyClick(sheet->searchField(), Qt::Key_Return);
        QVERIFY(!sheet->isVisible());
    }

    void aLateLoadOfAnOlderFamilyIsNeverShown()
    {
        Library lib;
        lib.standard();
        // Loads of Choir and Stock/English wait until the test lets them go.
        auto gates = std::make_shared<std::map<QString, std::shared_ptr<QSemaphore>>>();
        // Only Choir and Mine/Alto get a gate. The opening load of Stock/English runs straight
        // through, which the first wait below relies on.
        for (const char* f : { "Choir", "Mine/Alto" })
            (*gates)[f] = std::make_shared<QSemaphore>(0);
        // The loader holds its own share of the gates, so a load still running keeps them alive.
        // Blocking in acquire is possible only because loads do not run on the thread that drives
        // the sheet, and the two held loads must be able to run side by side.
        CueLibrarySheet::Loader held = [gates](const QString& family, const QString& root, const QString& compare) {
            if (auto it = gates->find(family); it != gates->end())
                it->second->acquire();
            return CueLibraryModel::loadFamily(family, root, compare);
        };
        CueLibrarySheet sheet(std::nullopt, "Stock/English", std::nullopt, lib.services(held));
        QSignalSpy applied(&sheet, &CueLibrarySheet::loadApplied);
        sheet.show();
        QVERIFY(applied.wait(10000));
        // Both loads are now held, and the newer one is let go first, so Choir's result arrives
        // after the sheet has moved on.
        sheet.setSelectedFamily("Choir");
        sheet.setSelectedFamily("Mine/Alto");
        QVERIFY(sheet.isLoading());
        (*gates)["Mine/Alto"]->release(1000);
        QVERIFY(applied.wait(10000));
        QVERIFY(!sheet.isLoading());
        (*gates)["Choir"]->release(1000);
        // A dropped result sends no signal to wait for, so the test gives the late load time to
        // arrive and then checks that nothing happened.
        QTest::qWait(300);
        // One signal for the opening load and one for Mine/Alto; a third would mean that Choir's
        // late result was applied.
        QCOMPARE(applied.size(), 2);
        QCOMPARE(sheet.selectedFamily(), QString("Mine/Alto"));
        QCOMPARE(sheet.loaded().recordings.size(), size_t(1));
        QCOMPARE(sheet.loaded().recordings.front().name, QString("Hello"));
        // An answer picked now goes to Mine/Alto with its own recording.
        QVERIFY(reloaded(sheet, [&] { QVERIFY(trigger(sheet, "INTRO", "Hello")); }));
        // The answer must be filed under the family on show. Had the late load been mixed in, it
        // could have gone to Choir, which is checked next.
        QCOMPARE(GuidePack::aliases("Mine/Alto", lib.userLibrary()).value("INTRO"), QString("Hello"));
        QVERIFY(GuidePack::aliases("Choir", lib.userLibrary()).isEmpty());
    }

    void replacingKeepsWhatCannotPlayOut()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English");
        QVERIFY(sheet);
        const QString chorus = lib.guide("Stock/English/_Imported/Chorus.wav");
        const QByteArray before = readBytes(chorus);

        // An m4a would take the WAV's place and never be listed.
        lib.panels->files.push_back(writeBytes(lib.outside("take.m4a"), "....ftypM4A "));
        // Not wrapped in reloaded, since a refused file changes nothing and the error is set by
        // the time trigger returns.
        QVERIFY(trigger(*sheet, "CHORUS", "Replace Your Recording\u2026"));
        QCOMPARE(sheet->cueError().value_or(""),
            QString("Couldn't replace the recording: only WAV and AIFF recordings can play in a family."));
        QCOMPARE(readBytes(chorus), before);

        // A replace that fails on the way keeps the old recording byte for byte.
        lib.panels->files.push_back(writeRecording(lib.outside("take.wav"), 0.5));
        // Set after the source recording has been written, so that the simulated full disk hits
        // the copy into the family and not the test's own file.
        tressom::setWriteFault(tressom::WriteFault { tressom::WriteFault::Stage::write, ENOSPC, 100, 1 });
        QVERIFY(trigger(*sheet, "CHORUS", "Replace Your Recording\u2026"));
        // Cleared before the outcome is checked, because a failing QVERIFY returns at once and
        // would leave the fault set for later tests.
        tressom::setWriteFault(std::nullopt);
        // Only the start is compared, as the rest is the reason given for the failed write.
        QVERIFY(sheet->cueError().value_or("").startsWith("Couldn't replace the recording: "));
        QCOMPARE(readBytes(chorus), before);
        // The listing includes hidden files, so a half-written copy left behind would be caught
        // too.
        QCOMPARE(listed(lib.guide("Stock/English/_Imported")), QStringList { "Chorus.wav" });
    }
};

// The class with Q_OBJECT is defined in this source file and not in a header, so its moc output
// must be included below or the meta-object code would be missing when linking.
TRESSOM_VIEW_TEST(CueLibrarySheetTests)
#include "CueLibrarySheetTests.moc"
