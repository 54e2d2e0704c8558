// The cue library's own dialogs: the "Name this cue" question and the line of text, answered
// the way a user would, and the sheet opened as the running order opens it.
#include "CueFixture.h"
#include "ViewTestMain.h"

#include "cues/CuePrompts.h"

#include <QApplication>
#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

using namespace cuetest;

namespace {

// Runs `answer` on the dialog once it is up.
void whenShown(const std::function<void(QDialog*)>& answer)
{
    // The prompts block until their dialog closes, so this has to be armed before the prompt is
    // called; the timer then fires inside the dialog's own event loop. The answer is copied into
    // the timer because whenShown returns long before it runs. It fires once, and does nothing if
    // no dialog is visible by then.
    QTimer::singleShot(20, [answer] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* dialog = qobject_cast<QDialog*>(w); dialog && dialog->isVisible()) {
                // Returning at once matters, because the answer usually closes the dialog and the
                // list may no longer be valid.
                answer(dialog);
                return;
            }
    });
}

QPushButton* button(QDialog* dialog, const QString& text)
{
    // The text must match exactly, and null comes back when no button carries it.
    for (QPushButton* b : dialog->findChildren<QPushButton*>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

// Answers each prompt from a timer while the prompt call is blocked, then checks the returned
// value. A cancelled prompt returns an empty optional, which is kept distinct from typed text. The
// sheet test is different: present returns at once, and the test waits for the sheet's load
// signal.
class CuePromptsTests : public QObject {
    Q_OBJECT
private slots:
    void nameThisCueOffersTheKnownNamesAndTakesWhatIsTyped()
    {
        DialogCuePrompts prompts;
        QStringList items;
        QString start;
        // Captures by reference are fine here, since cueName returns only after the dialog has
        // closed and these locals outlive it.
        whenShown([&](QDialog* dialog) {
            auto* combo = dialog->findChild<QComboBox*>();
            for (int i = 0; i < combo->count(); ++i)
                items << combo->itemText(i);
            start = combo->currentText();
            QVERIFY(combo->isEditable());
            QVERIFY(combo->completer());
            // The outer spaces and the slash must come back untouched; the prompt does not tidy
            // the name.
            combo->setEditText(" Verse/Chorus ");
            button(dialog, "Add")->click();
        });
        const auto answer = prompts.cueName("My Take", { "BRIDGE", "CHORUS", "VERSE" });
        QCOMPARE(answer.value_or("none"), QString(" Verse/Chorus "));
        QCOMPARE(items, (QStringList { "BRIDGE", "CHORUS", "VERSE" }));
        // The suggested name is shown although it is not among the known names.
        QCOMPARE(start, QString("My Take"));

        whenShown([](QDialog* dialog) { button(dialog, "Cancel")->click(); });
        QVERIFY(!prompts.cueName("x", { "A" }));
    }

    void aLineOfText()
    {
        DialogCuePrompts prompts;
        whenShown([](QDialog* dialog) {
            auto* field = dialog->findChild<QLineEdit*>();
            QCOMPARE(field->text(), QString("My Voice"));
            field->setText("Choir");
            button(dialog, "OK")->click();
        });
        QCOMPARE(prompts.text("New guide family", "An empty family you can add recordings to.", "My Voice").value_or(""), QString("Choir"));
    }

    void theRunningOrderOpensTheSheetOverItsWindow()
    {
        Library lib;
        lib.standard();
        QWidget window;
        window.show();
        // The guarded pointer turns null when the sheet is deleted, which the end of this test
        // relies on.
        QPointer<CueLibrarySheet> sheet = CueLibrarySheet::present(&window, lib.guideSamples(), "Choir", QString("Stock/English"));
        QSignalSpy loaded(sheet.data(), &CueLibrarySheet::loadApplied);
        // The spy is attached after present has returned, so the first load has to be applied
        // later, from the event loop.
        QVERIFY(loaded.wait(10000));
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QCOMPARE(sheet->selectedFamily(), QString("Choir"));
        QCOMPARE(sheet->compareFamily(), QString("Stock/English"));
        // Naming a family to compare with makes the sheet open on the tab for the other family.
        QCOMPARE(sheet->tab(), CueLibraryModel::Tab::otherFamily);
        QCOMPARE(sheet->size(), QSize(760, 680));
        sheet->doneButton()->click();
        // Done also deletes the sheet, but not necessarily within the click, so the pointer is
        // polled until it is null.
        QTRY_VERIFY(!sheet);
    }
};

TRESSOM_VIEW_TEST(CuePromptsTests)
#include "CuePromptsTests.moc"
