// The cue library's "Songs in Another Family" tab: another family's cues against this family's
// recordings, the answers given there and where they are stored.
#include "CueFixture.h"
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "cues/CueStyle.h"
#include "cues/GuideFamilyMenu.h"
#include "sound/FamilyAliases.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

using namespace cuetest;

namespace {

// The recording menu of a comparison line, as it would open.
QStringList menuTexts(CueLibrarySheet& sheet, const QString& cue)
{
    // The menu is filled but never opened, so its entries can be read without a popup blocking the
    // test. A cue that has no comparison row leaves the list empty.
    QMenu holder;
    QMenu* menu = &holder;
    for (const auto& row : sheet.loaded().rows)
        if (row.cue == cue)
            sheet.compareRowMenu(menu, row);
    QStringList texts;
    // Separators become "|", which lets a test compare the grouping of the entries along with
    // their texts.
    for (QAction* a : menu->actions())
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
    return texts;
}

// The labels of the tab's content, top to bottom, that are shown.
QStringList shownTexts(QWidget* content)
{
    QStringList texts;
    // isVisibleTo asks whether a label would show if content itself were shown, so the result
    // depends on what is hidden inside the content and not on the state of the window around it.
    for (QLabel* l : content->findChildren<QLabel*>())
        if (l->isVisibleTo(content) && !l->text().isEmpty())
            texts << l->text();
    return texts;
}

} // namespace

class CueCompareTabTests : public QObject {
    Q_OBJECT
private slots:
    void linesGroupsAndTheSuggestionButton()
    {
        Library lib;
        lib.standard();
        auto sheet = lib.open("Stock/English", QString("Choir"));
        QVERIFY(sheet);
        QCOMPARE(sheet->tab(), CueLibraryModel::Tab::otherFamily);
        // Choir has Chorus, Bridge 2, Tag 3 and Vamp. Only Chorus matches a Stock/English
        // recording on its own, which leaves three of the four.
        QCOMPARE(sheet->compareStatus()->text(), QString("3 of 4 need an answer"));
        // BRIDGE 2 is the one cue with a suggestion, Bridge. TAG 3 and VAMP have nothing to offer,
        // so the button counts one.
        QCOMPARE(sheet->useSuggestionsButton()->text(), QString("Use 1 suggestion"));
        // The family being shown, Stock/English, is left out of the choices.
        QCOMPARE(sheet->compareMenu()->families(), (QStringList { "Choir", "Mine/Alto" }));
        QCOMPARE(sheet->compareMenu()->text(), QString("Choir"));

        const auto bridge = sheet->compareRowViews("BRIDGE 2");
        QCOMPARE(bridge.size(), size_t(1));
        QCOMPARE(bridge[0]->choice->text(), QString("Bridge"));
        // A suggestion is shown in orange with a button to accept it and a warning, because it is
        // not yet an answer.
        QCOMPARE(bridge[0]->choice->property("labelColor").value<QColor>(), CueStyle::orange());
        QVERIFY(bridge[0]->useIt);
        QVERIFY(bridge[0]->warning);
        // Only the head of the menu is compared: the suggestion, a separator, then the start of
        // the recordings, where Bridge appears again as an ordinary choice.
        QCOMPARE(menuTexts(*sheet, "BRIDGE 2").mid(0, 3), (QStringList { "Bridge  (suggested)", "|", "Bridge" }));
        for (const char* cue : { "TAG 3", "VAMP" }) {
            const auto views = sheet->compareRowViews(cue);
            QCOMPARE(views.size(), size_t(1));
            QCOMPARE(views[0]->choice->text(), QString("pick one"));
            QVERIFY(!views[0]->useIt);
        }
        QCOMPARE(sheet->matchedToggle()->text(), QString("Matched on their own (1)"));
        QVERIFY(!sheet->showMatched());
        // The matched group starts closed, so its heading must be missing before the click and
        // present after it. Without the first check, a group that is always open would pass.
        const QStringList hidden = shownTexts(sheet->compareContent());
        QVERIFY(!hidden.contains("The same word in both families"));
        sheet->matchedToggle()->click();
        QVERIFY(sheet->showMatched());
        const QStringList texts = shownTexts(sheet->compareContent());
        QVERIFY(texts.contains("The same word in both families"));
        QVERIFY(texts.contains("CHORUS"));
        screenshot(sheet.get(), "cue-library-compare");

        // The answers go to the family shown, never the compared one.
        QVERIFY(reloaded(*sheet, [&] { sheet->useSuggestionsButton()->click(); }));
        // The answers are read back from disk. The older VERSE 2 answer has to be there as well,
        // which shows that accepting a suggestion adds to the file and does not replace it.
        const auto answers = GuidePack::aliases("Stock/English", lib.userLibrary());
        QCOMPARE(answers.value("BRIDGE 2"), QString("Bridge"));
        QCOMPARE(answers.value("VERSE 2"), QString("Verse"));
        QVERIFY(!QFileInfo::exists(lib.guide("Choir/aliases.json")));
        QCOMPARE(sheet->compareStatus()->text(), QString("2 of 4 need an answer"));
        QVERIFY(shownTexts(sheet->compareContent()).contains("Set by you"));
        // The line is fetched again after the reload, since its state has changed: it now counts
        // as set by the user and offers a way back.
        const auto answered = sheet->compareRowViews("BRIDGE 2");
        QCOMPARE(answered.size(), size_t(1));
        QVERIFY(answered[0]->setByYou);
        QVERIFY(answered[0]->back);
        QCOMPARE(menuTexts(*sheet, "BRIDGE 2").mid(0, 2), (QStringList { "Back to automatic", "|" }));
        // The group opened earlier stays open across the reload.
        QVERIFY(sheet->showMatched());
        screenshot(sheet.get(), "cue-library-compare-answered");

        // Back to automatic from the line.
        QVERIFY(reloaded(*sheet, [&] { answered[0]->back->click(); }));
        QCOMPARE(sheet->compareStatus()->text(), QString("3 of 4 need an answer"));
    }

    void withNothingToCompare()
    {
        Library lib;
        writeRecording(lib.guide("Solo/MAIN/Intro.wav"), 1.0);
        // Solo is the only family in this library and is asked to be compared with itself. The
        // sheet drops that choice, which leaves an empty compare family, zero cues and a disabled
        // menu.
        auto sheet = lib.open("Solo", QString("Solo"));
        QVERIFY(sheet);
        QCOMPARE(sheet->compareFamily(), QString());
        QCOMPARE(sheet->compareStatus()->text(), QString("all 0 covered"));
        QVERIFY(shownTexts(sheet->compareContent()).contains("Pick another family to line its cues up against this one's."));
        QVERIFY(!sheet->compareMenu()->isEnabled());
        screenshot(sheet.get(), "cue-library-compare-empty");
    }
};

TRESSOM_VIEW_TEST(CueCompareTabTests)
#include "CueCompareTabTests.moc"
