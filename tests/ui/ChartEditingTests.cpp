// The chart editor: colours read back from the blocks' layouts, the caret line and the height
// delivered after the change, text set from outside, undo, the controller and the format help.
#include "ViewTestMain.h"
#include "ViewTestSupport.h"

#include "ui/chart/ChartEditing.h"

#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

namespace {

// The tests drive a HighlightingTextEditor through its text view and read its colours back as one
// of these four inks, which inkAt() works out from the layout of a text block. Caret lines and
// heights arrive through callbacks after the change that caused them, so those tests call settle()
// to run the event loop before they look. Positions are counted in characters from the start of
// the document, with each line feed counting as one.
enum class Ink { base, chord, marker, section };

// The colour and weight laid on one character by the highlighter.
std::pair<Ink, bool> inkAt(const HighlightingTextEditor& editor, int position)
{
    // Format ranges count from the start of their block, while the caller gives a document
    // position. In "a\nb" position 2 lies in the block that starts at 2, so its offset is 0.
    const QTextBlock block = editor.textView()->document()->findBlock(position);
    QTextCharFormat found;
    // The loop has no early exit, so where ranges overlap the last one listed decides.
    for (const auto& range : block.layout()->formats())
        if (position - block.position() >= range.start && position - block.position() < range.start + range.length)
            found = range.format;
    if (!found.hasProperty(QTextFormat::ForegroundBrush))
        return { Ink::base, false };
    const QColor color = found.foreground().color();
    const bool semibold = found.font().weight() == QFont::DemiBold;
    if (color == ChartHighlighter::chordColor())
        return { Ink::chord, semibold };
    if (color == ChartHighlighter::markerColor())
        return { Ink::marker, semibold };
    if (color == ChartHighlighter::sectionColor())
        return { Ink::section, semibold };
    // A foreground that matches none of the three colours also reads as base, but its weight is
    // still reported, so a stray bold shows up in colours().
    return { Ink::base, semibold };
}

// The second round picks up work that handlers in the first round put off until later, which a
// single pass could leave behind.
void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace

// Lets Ink travel in a QVariant, as a test data column needs. The macro specialises a template and
// therefore has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Ink)

class ChartEditingTests : public QObject {
    Q_OBJECT
private slots:
    void colours_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("part"); // every character of its first occurrence is checked
        QTest::addColumn<Ink>("ink");
        // Markers are written in square brackets too, so this row also shows that they are told
        // apart from chords.
        QTest::newRow("start marker") << "[>]Amazing" << "[>]" << Ink::marker;
        QTest::newRow("end marker") << "grace[<]" << "[<]" << Ink::marker;
        QTest::newRow("chord") << "[G]Amazing" << "[G]" << Ink::chord;
        QTest::newRow("empty brackets") << "a [] b" << "[]" << Ink::chord;
        QTest::newRow("section") << "{Chorus}\nx" << "{Chorus}" << Ink::section;
        // A bracket that is never closed colours nothing, not even itself.
        QTest::newRow("unclosed bracket") << "[G Amazing" << "[G Amazing" << Ink::base;
        QTest::newRow("unclosed brace") << "{Verse\nline" << "{Verse" << Ink::base;
        QTest::newRow("brackets inside braces are the section's") << "{a [b] c}" << "{a [b] c}" << Ink::section;
        // The match runs over the whole text and not line by line, so both halves get the chord
        // colour.
        QTest::newRow("a chord across a line feed") << "x [a\nb] y" << "[a\nb]" << Ink::chord;
        QTest::newRow("base around a chord") << "ab[G]cd" << "cd" << Ink::base;
    }
    void colours()
    {
        QFETCH(QString, text);
        QFETCH(QString, part);
        QFETCH(Ink, ink);
        HighlightingTextEditor editor;
        editor.setText(text);
        // The part has to occur in the text, since a result of -1 would start the loop before the
        // first character.
        const int from = int(text.indexOf(part));
        for (int at = from; at < from + part.size(); ++at) {
            // A line feed separates two blocks and has no coloured character of its own to look
            // up.
            if (text[at] == QLatin1Char('\n'))
                continue;
            const auto [found, semibold] = inkAt(editor, at);
            QCOMPARE(found, ink);
            // Weight and colour go together: the three special inks are semibold and base is not.
            QCOMPARE(semibold, ink != Ink::base);
        }
    }

    void aBracketTypedOnOneLineColoursTheNextAndUndoTakesTheTypingBack()
    {
        HighlightingTextEditor editor;
        editor.setText("a\nb] c");
        const int b = 2;
        QCOMPARE(inkAt(editor, b).first, Ink::base);
        // A new cursor stands at position 0, so the bracket is typed in front of the "a".
        QTextCursor cursor(editor.textView()->document());
        editor.textView()->setTextCursor(cursor);
        QTest::keyClicks(editor.textView(), "[");
        QCOMPARE(editor.text(), "[a\nb] c");
        // The typed bracket shifts everything by one. In "[a\nb] c" the "b" moves from 2 to 3 and
        // the "c" from 5 to 6, outside the chord.
        QCOMPARE(inkAt(editor, b + 1).first, Ink::chord); // the line that was not typed in
        QCOMPARE(inkAt(editor, 1).first, Ink::chord);
        QCOMPARE(inkAt(editor, 6).first, Ink::base);
        editor.textView()->undo();
        QCOMPARE(editor.text(), "a\nb] c"); // the typing goes, not a colour
        // Undo changes only the first line, but the "]" on the second has lost its partner, so
        // that line has to be recoloured as well.
        QCOMPARE(inkAt(editor, b).first, Ink::base);
    }

    void caretLineComesAfterTheChange_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("line");
        // "one\ntwo\nthree"
        QTest::newRow("at the start") << 0 << 0 << 0;
        QTest::newRow("right after the first line feed") << 4 << 4 << 1;
        // Position 5 is in "two" and 10 is in "three", so the answer is 1 and not 2, whichever end
        // the caret is on.
        QTest::newRow("a selection over two lines reports its start") << 5 << 10 << 1;
        QTest::newRow("a selection made backwards too") << 10 << 5 << 1;
    }
    void caretLineComesAfterTheChange()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(int, line);
        HighlightingTextEditor editor;
        editor.setText("one\ntwo\nthree");
        QList<int> lines;
        editor.onCaretLine = [&lines](int l) { lines << l; };
        QTextCursor cursor(editor.textView()->document());
        // The caret is parked at 2 first, so that every row really moves it. Reports from this
        // step are flushed and dropped before the move under test.
        cursor.setPosition(2);
        editor.textView()->setTextCursor(cursor);
        settle();
        lines.clear();
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        editor.textView()->setTextCursor(cursor);
        QVERIFY(lines.isEmpty()); // never inside the change
        settle();
        // The first row goes from 2 to 0 within the same line, and a report is expected there too.
        QVERIFY(!lines.isEmpty());
        // More than one report may arrive, and the last one has to be right.
        QCOMPARE(lines.last(), line);
    }

    void heightOfAGrowingEditor()
    {
        HighlightingTextEditor editor(true);
        QList<double> heights;
        // The callback is set before the editor is shown and filled, so that the first height is
        // not missed.
        editor.onHeight = [&heights](double h) { heights << h; };
        editor.resize(400, 200);
        editor.show();
        editor.setText("one line");
        settle();
        QVERIFY(!heights.isEmpty());
        const double line = std::ceil(QFontMetricsF(editor.textView()->font()).height());
        QCOMPARE(heights.last(), 2 * 6 + line + 4);
        QCOMPARE(editor.textView()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        // Typing on the same line changes nothing worth reporting.
        heights.clear();
        QTest::keyClicks(editor.textView(), "!");
        settle();
        QVERIFY(heights.isEmpty());
        QTest::keyClick(editor.textView(), Qt::Key_Return);
        QTest::keyClicks(editor.textView(), "two");
        settle();
        // Return adds a line and the letters after it leave the height as it is, so exactly one
        // report is due.
        QCOMPARE(heights.size(), 1);
        QCOMPARE(heights.last(), 2 * 6 + 2 * line + 4);
    }

    void aScrollingEditorReportsNoHeight()
    {
        HighlightingTextEditor editor(false);
        bool reported = false;
        editor.onHeight = [&reported](double) { reported = true; };
        editor.resize(400, 200);
        editor.show();
        editor.setText("one\ntwo");
        settle();
        QVERIFY(!reported);
        // This editor scrolls instead of growing, so its vertical bar must stay available. Long
        // lines wrap at the widget's width, which is why no horizontal bar is needed.
        QVERIFY(editor.textView()->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff);
        QCOMPARE(editor.textView()->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(editor.textView()->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    }

    void textFromOutsideKeepsTheSelection()
    {
        HighlightingTextEditor editor;
        int edits = 0;
        connect(&editor, &HighlightingTextEditor::textEdited, this, [&edits] { ++edits; });
        editor.setText("Amazing grace how sweet");
        QTextCursor cursor(editor.textView()->document());
        cursor.setPosition(3);
        cursor.setPosition(7, QTextCursor::KeepAnchor);
        editor.textView()->setTextCursor(cursor);

        editor.setText("[G]Amazing grace how sweet");
        // The selection is kept by position and not by content. Characters 3 to 7 were "zing"
        // before and are "Amaz" once "[G]" stands in front.
        QCOMPARE(editor.textView()->textCursor().anchor(), 3);
        QCOMPARE(editor.textView()->textCursor().position(), 7);
        QCOMPARE(inkAt(editor, 1).first, Ink::chord);
        QCOMPARE(edits, 0); // not the user's edit

        // Equal text leaves the view alone: its undo history stays.
        QTest::keyClicks(editor.textView(), "X");
        const QString typed = editor.text();
        // Replacing the text of the view would clear its undo history, so setText() has to notice
        // that nothing differs.
        editor.setText(typed);
        QVERIFY(editor.textView()->document()->isUndoAvailable());
        // The one edit is the typed "X", since neither call of setText() counts.
        QCOMPARE(edits, 1);
    }

    void aNoBreakSpaceComesBackUnchanged()
    {
        HighlightingTextEditor editor;
        const QString text = QStringLiteral("[G]a\u00A0b\nc");
        editor.setText(text);
        // Qt's toPlainText() turns a no-break space into an ordinary one, so text() must not hand
        // out that result as it stands.
        QCOMPARE(editor.text(), text);
        QString edited;
        connect(&editor, &HighlightingTextEditor::textEdited, this, [&edited](const QString& t) { edited = t; });
        editor.textView()->moveCursor(QTextCursor::End);
        QTest::keyClicks(editor.textView(), "d");
        // The signal has to carry the no-break space too, not only text().
        QCOMPARE(edited, text + "d");
    }

    void controllerInsertsAtTheCaret()
    {
        // The controller is shared and declared outside the inner scope, so it outlives the editor
        // it is attached to.
        auto controller = std::make_shared<EditorController>();
        {
            HighlightingTextEditor editor(false, controller);
            editor.setText("Amazing grace");
            QTextCursor cursor(editor.textView()->document());
            cursor.setPosition(8);
            // "Amazing " takes 8 characters, so 8 to 13 selects "grace", which insert() then
            // replaces.
            cursor.setPosition(13, QTextCursor::KeepAnchor);
            editor.textView()->setTextCursor(cursor);
            controller->insert("[G]");
            QCOMPARE(editor.text(), "Amazing [G]");
        }
        controller->insert("[C]"); // the editor is gone
        // The pointer to the view reads as null once the editor is destroyed, so the insert above
        // has nothing to act on.
        QVERIFY(!controller->textView);
    }

    void longLinesAndControlCharactersAreEdited()
    {
        HighlightingTextEditor editor;
        QString text = QStringLiteral("\x01\x02[G]\t{\x7f}\n");
        // This makes one line of a million characters with 500000 brackets that are never closed.
        // Searching for a closing bracket from each of them to the end of the text would take far
        // too long.
        for (int i = 0; i < 500000; ++i)
            text += QStringLiteral("[G");
        editor.setText(text);
        QCOMPARE(editor.text(), text);
        QCOMPARE(inkAt(editor, 2).first, Ink::chord);
        // The long line starts at position 10, so 20 lies inside it and has to stay uncoloured.
        QCOMPARE(inkAt(editor, 20).first, Ink::base);
        // The two spans are the chord at 2 to 4 and the section at 6 to 8, and the unclosed
        // brackets add none.
        QCOMPARE(ChartHighlighter::spans(text).size(), size_t(2));
    }

    void formatHelpWordForWord()
    {
        ChartFormatHelp help;
        QStringList texts;
        for (QLabel* label : help.findChildren<QLabel*>())
            texts << label->text();
        // findChildren() lists children in the order they were added to their parent, which the
        // indexes below rely on.
        QCOMPARE(texts.size(), 4);
        QCOMPARE(texts[0], "Make your own chart");
        QCOMPARE(texts[1], "Any text (or a PDF of text) in this format imports cleanly:");
        QCOMPARE(texts[2],
            "Song Title | Artist | Key: G | 72 bpm | 4/4\n{Verse 1}\n[G]Amazing [C]grace how [G]sweet the sound\n"
            "[D]That saved a [G]wretch like me\n{Chorus}\n[G]How sweet the sound");
        QCOMPARE(texts[3],
            "The first line is optional. `{Section}` names should match the song’s arrangement; `[chord]` chords "
            "(letters or Nashville numbers) sit right before the word they land on.");
        // Plain text is checked because a label left on its automatic setting may read text that
        // looks like markup as rich text.
        for (QLabel* label : help.findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
    }
};

TRESSOM_VIEW_TEST(ChartEditingTests)

#include "ChartEditingTests.moc"
