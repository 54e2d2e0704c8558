/*
 * Colours bracketed spans in a plain-text editor and reports edits, caret line and height to its
 * host. On a change to the document the highlighter first rescans the whole text, then Qt
 * reformats the edited blocks from the new spans, and last the blocks elsewhere whose spans
 * changed are redone. The widget around the view tells host writes from user edits by
 * m_settingText. Caret line and height go out through queued calls, so host code may resize or
 * rewrite the editor without re-entering the change. A separate help widget shows the chart
 * format.
 */
#include "ui/chart/ChartEditing.h"

#include "ui/TextStyles.h"

#include <QEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>
#include <tuple>
#include <cmath>

namespace {

QFont baseFont() { return TextStyles::monospaced(13); }

// Starts from baseFont(), so a change of size there reaches the coloured spans too.
QFont emphasisFont()
{
    QFont font = baseFont();
    font.setWeight(QFont::DemiBold);
    return font;
}

QTextCharFormat spanFormat(const QColor& color)
{
    QTextCharFormat format;
    format.setForeground(color);
    format.setFont(emphasisFont());
    return format;
}

// The document's text with its block separators, so positions match the document's.
QString rawText(const QTextDocument* document) { return document->toRawText(); }

// Every "open ... close" with no close inside, left to right without overlaps. Once an opener
// has no closer after it none later can have one, so the scan stops there: linear however many
// unclosed openers a line holds.
template <typename Add>
void scanPairs(const QString& text, QChar open, QChar close, Add add)
{
    // In "[G]a[C" this reports start 0 with length 3, then finds no closer for the second opener
    // and stops. In "[a[b]" the first opener wins, giving one span of length 5.
    qsizetype at = text.indexOf(open);
    while (at >= 0) {
        const qsizetype end = text.indexOf(close, at + 1);
        if (end < 0)
            return;
        add(int(at), int(end - at + 1));
        at = text.indexOf(open, end + 1);
    }
}

} // namespace

// ---- ChordTextView

ChordTextView::ChordTextView(QWidget* parent)
    : QPlainTextEdit(parent)
{
}

// A block's rectangle covers all its wrapped lines, so the sum depends on the current width of the
// view. The insets are not part of it; updateHeight() adds them.
double ChordTextView::contentHeight() const
{
    double height = 0;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
        height += blockBoundingRect(block).height();
    return height;
}

// ---- EditorController

void EditorController::insert(const QString& text)
{
    // Selected text is replaced by the insertion. The change takes the same route as typing, so
    // the editor emits textEdited for it.
    if (textView)
        textView->insertPlainText(text);
}

// ---- ChartHighlighter

ChartHighlighter::ChartHighlighter(QTextDocument* document)
    : QSyntaxHighlighter(static_cast<QObject*>(nullptr))
{
    // The base class is built without a document because passing one would connect its
    // reformatting slot at once. Slots run in the order they were connected, and textChanging()
    // has to come before that one and refreshOthers() after it.
    setParent(document);
    m_spans = spans(rawText(document));
    // Connected before the highlighter's own reformatting, which then reads the new spans.
    connect(document, &QTextDocument::contentsChange, this, &ChartHighlighter::textChanging);
    setDocument(document);
    connect(document, &QTextDocument::contentsChange, this, &ChartHighlighter::refreshOthers);
}

std::vector<ChartHighlighter::Span> ChartHighlighter::spans(const QString& text)
{
    // For "[G]la[>]{A}" the result is a chord at 0, a marker at 5 and a section at 8, each of
    // length 3. The length test comes first, so the character after the bracket is looked at just
    // for spans of exactly three characters. formatsFor() depends on the chords and markers
    // standing before all sections.
    std::vector<Span> out;
    scanPairs(text, QLatin1Char('['), QLatin1Char(']'), [&](int start, int length) {
        const bool marker = length == 3 && (text[start + 1] == QLatin1Char('>') || text[start + 1] == QLatin1Char('<'));
        out.push_back({ start, length, marker ? Span::marker : Span::chord });
    });
    scanPairs(text, QLatin1Char('{'), QLatin1Char('}'), [&](int start, int length) {
        out.push_back({ start, length, Span::section });
    });
    return out;
}

QColor ChartHighlighter::chordColor() { return QColor(255, 149, 0); }
QColor ChartHighlighter::markerColor() { return QColor(52, 199, 89); }
QColor ChartHighlighter::sectionColor() { return QColor(48, 176, 199); }

QList<QTextLayout::FormatRange> ChartHighlighter::formatsFor(int position, int length) const
{
    // Built on the first call and shared by all highlighters from then on.
    static const QTextCharFormat chord = spanFormat(chordColor());
    static const QTextCharFormat marker = spanFormat(markerColor());
    static const QTextCharFormat section = spanFormat(sectionColor());
    QList<QTextLayout::FormatRange> ranges;
    const int end = position + length;
    // Two runs, each sorted and without overlaps: chords, then sections (laid last).
    const auto sectionsBegin = std::find_if(m_spans.begin(), m_spans.end(), [](const Span& s) { return s.kind == Span::section; });
    for (auto [first, last] : { std::pair { m_spans.begin(), sectionsBegin }, std::pair { sectionsBegin, m_spans.end() } }) {
        // Within a run the span ends rise along with the starts, so a binary search finds the
        // first span that ends after the block's start.
        auto it = std::lower_bound(first, last, position, [](const Span& s, int at) { return s.start + s.length <= at; });
        for (; it != last && it->start < end; ++it) {
            // Cuts the span to the block and makes it relative to it. For a block at 10 with
            // length 5, a span from 8 to 12 becomes start 0, length 2.
            const int from = std::max(it->start, position);
            const int to = std::min(it->start + it->length, end);
            // An empty line inside a span that crosses lines has nothing to colour.
            if (to <= from)
                continue;
            QTextLayout::FormatRange range;
            range.start = from - position;
            range.length = to - from;
            range.format = it->kind == Span::section ? section : it->kind == Span::marker ? marker : chord;
            ranges << range;
        }
    }
    return ranges;
}

void ChartHighlighter::highlightBlock(const QString& text)
{
    // Spans are counted over the whole raw text, where a block separator takes one position, so
    // block.position() can be used as an index into it. A later setFormat() replaces an earlier
    // one, which is how a section wins over a chord.
    const QTextBlock block = currentBlock();
    for (const auto& range : formatsFor(block.position(), int(text.size())))
        setFormat(range.start, range.length, range.format);
}

void ChartHighlighter::textChanging(int from, int removed, int added)
{
    if (removed == 0 && added == 0)
        return;
    // The new spans must be in place before Qt's own pass calls highlightBlock(); the old ones are
    // kept to find out what changed.
    std::vector<Span> before = std::exchange(m_spans, spans(rawText(document())));
    // A bracket typed on one line can pair with one lines away: the blocks whose spans differ
    // from the old ones moved past the edit are laid again too. The edited blocks themselves the
    // highlighter redoes on its own.
    const int shift = added - removed;
    std::vector<std::pair<int, int>> changed; // [start, end) in the new text
    std::vector<Span> moved;
    moved.reserve(before.size());
    // Carries the old spans into the new text's positions so they can be compared with the fresh
    // scan. Inserting "b" at 2 in "[G]" cuts the span from 0 to 3 and marks 0 to 4 as changed. The
    // max() covers a deletion that runs past the span's end, where the shifted end would fall
    // before the edit.
    for (const Span& span : before) {
        if (span.start + span.length <= from)
            moved.push_back(span);
        else if (span.start >= from + removed)
            moved.push_back({ span.start + shift, span.length, span.kind });
        else // cut by the edit: wherever it reached is laid again
            changed.emplace_back(std::min(span.start, from), std::max(span.start + span.length + shift, from + added));
    }
    const auto order = [](const Span& a, const Span& b) {
        return std::tie(a.start, a.length, a.kind) < std::tie(b.start, b.length, b.kind);
    };
    // A sorted copy, because the set difference needs both lists in one order while m_spans must
    // keep its chords-then-sections layout for formatsFor().
    std::vector<Span> now = m_spans;
    std::sort(moved.begin(), moved.end(), order);
    std::sort(now.begin(), now.end(), order);
    std::vector<Span> differing;
    // Spans found in just one list count, whether they vanished or appeared: the first need their
    // colour removed, the second need it laid. Typing the "]" for an opener three lines up yields
    // a new span, which brings those upper lines in.
    std::set_symmetric_difference(moved.begin(), moved.end(), now.begin(), now.end(), std::back_inserter(differing), order);
    for (const Span& span : differing)
        changed.emplace_back(span.start, span.start + span.length);

    m_stale.clear();
    const QTextBlock editedFirst = document()->findBlock(from);
    const QTextBlock editedLast = document()->findBlock(from + added);
    for (const auto& [start, end] : changed) {
        for (QTextBlock block = document()->findBlock(start); block.isValid() && block.position() < end;
             block = block.next()) {
            // Numbers refer to the text after the edit, which is also what refreshOthers() looks
            // them up in.
            const int number = block.blockNumber();
            if (number >= editedFirst.blockNumber() && number <= editedLast.blockNumber())
                continue;
            // Several changed spans can touch one block, which needs redoing once.
            if (std::find(m_stale.begin(), m_stale.end(), number) == m_stale.end())
                m_stale.push_back(number);
        }
    }
}

void ChartHighlighter::refreshOthers(int, int, int)
{
    // The list is emptied before any block is redone, so it cannot be worked through twice.
    const std::vector<int> stale = std::exchange(m_stale, {});
    for (int number : stale)
        rehighlightBlock(document()->findBlockByNumber(number));
}

// ---- HighlightingTextEditor

HighlightingTextEditor::HighlightingTextEditor(bool autosizes, std::shared_ptr<EditorController> controller,
    QWidget* parent)
    : QWidget(parent)
    , m_autosizes(autosizes)
    , m_view(new ChordTextView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    setFocusProxy(m_view);

    m_view->setUndoRedoEnabled(true);
    m_view->setFont(baseFont());
    m_view->document()->setDefaultFont(baseFont());
    m_view->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_view->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(autosizes ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    m_view->setFrameShape(QFrame::StyledPanel);
    // Tab moves the focus on instead of typing a tab character.
    m_view->setTabChangesFocus(true);
    m_view->document()->setDocumentMargin(0);
    // The 6 above and below is counted again as 2 * 6 in updateHeight(), and the document margin
    // of 0 keeps other padding out of that sum. Change them together.
    m_view->setInsets(4, 6);
    m_view->setBackgroundRole(QPalette::Base);
    m_view->setAutoFillBackground(true);

    m_highlighter = new ChartHighlighter(m_view->document());
    setController(std::move(controller));

    connect(m_view, &QPlainTextEdit::textChanged, this, &HighlightingTextEditor::textChanged);
    connect(m_view, &QPlainTextEdit::cursorPositionChanged, this, &HighlightingTextEditor::reportCaretLine);
    connect(m_view, &QPlainTextEdit::selectionChanged, this, &HighlightingTextEditor::reportCaretLine);
    // Lines wrap at the viewport's width, so its resize events are the ones to watch.
    m_view->viewport()->installEventFilter(this);
}

// Both replacements swap one character for one, so an index into this string equals a cursor
// position; reportCaretLine() relies on that. Raw text also keeps non-breaking spaces, which
// toPlainText() would turn into ordinary ones.
QString HighlightingTextEditor::text() const
{
    QString text = m_view->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void HighlightingTextEditor::setText(const QString& text)
{
    // setPlainText() resets the undo history and the cursor, so a host handing back the text it
    // just received must not get that far.
    if (text != this->text()) {
        const QTextCursor before = m_view->textCursor();
        const int anchor = before.anchor();
        const int position = before.position();
        // setPlainText() emits textChanged before it returns. The flag keeps the host's own text
        // from coming back to it as a user edit.
        m_settingText = true;
        m_view->setPlainText(text);
        m_settingText = false;
        // The count includes the closing paragraph separator: "abc" counts 4, and 3 is the last
        // valid position.
        const int end = m_view->document()->characterCount() - 1;
        QTextCursor after(m_view->document());
        after.setPosition(std::clamp(anchor, 0, end));
        // Anchor first, then position with KeepAnchor, so a selection made backwards stays
        // backwards. Both are clamped in case the new text is shorter.
        after.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
        m_view->setTextCursor(after);
    }
    updateHeight();
}

// A controller given to several editors inserts into the one that took it last.
void HighlightingTextEditor::setController(std::shared_ptr<EditorController> controller)
{
    m_controller = std::move(controller);
    if (m_controller)
        m_controller->textView = m_view;
}

void HighlightingTextEditor::textChanged()
{
    if (!m_settingText)
        Q_EMIT textEdited(text());
    updateHeight();
}

void HighlightingTextEditor::reportCaretLine()
{
    if (!onCaretLine)
        return;
    // With a selection, its upper end decides the line, whichever way it was dragged. Lines count
    // from 0: in "a\nb\nc" a caret at 4 has two line feeds before it and reports 2.
    const int start = m_view->textCursor().selectionStart();
    const QString prefix = text().left(start);
    const int line = int(prefix.count(QLatin1Char('\n')));
    // Being queued on this object, the call is dropped if the editor is destroyed first. The
    // callback is tested again inside because it may have been cleared in the meantime.
    QMetaObject::invokeMethod(this, [this, line] {
        if (onCaretLine)
            onCaretLine(line);
    }, Qt::QueuedConnection);
}

void HighlightingTextEditor::updateHeight()
{
    if (!m_autosizes)
        return;
    // Insets above and below, the text rounded up to whole pixels, and 4 to spare: 48 pixels of
    // text give 12 + 48 + 4 = 64.
    const double total = 2 * 6 + std::ceil(m_view->contentHeight()) + 4;
    // Ends the round trip in which the host applies the height, the viewport resizes and this
    // method runs again. The starting value of -1 lets the first measurement through.
    if (std::abs(total - m_lastHeight) <= 0.5)
        return;
    m_lastHeight = total;
    QMetaObject::invokeMethod(this, [this, total] {
        if (onHeight)
            onHeight(total);
    }, Qt::QueuedConnection);
}

bool HighlightingTextEditor::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_view->viewport() && event->type() == QEvent::Resize)
        updateHeight(); // a new width wraps the lines anew
    return QWidget::eventFilter(watched, event);
}

// ---- ChartFormatHelp

ChartFormatHelp::ChartFormatHelp(QWidget* parent)
    : QWidget(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    const auto label = [this](const QString& text, TextStyle style, bool secondary) {
        auto* l = new QLabel(text, this);
        l->setTextFormat(Qt::PlainText);
        l->setWordWrap(true);
        l->setFont(TextStyles::font(style));
        if (secondary) {
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, TextStyles::secondary(p));
            l->setPalette(p);
        }
        return l;
    };
    column->addWidget(label(QStringLiteral("Make your own chart"), TextStyle::headline, false));
    column->addWidget(label(QStringLiteral("Any text (or a PDF of text) in this format imports cleanly:"),
        TextStyle::caption, true));
    auto* example = label(exampleLines().join(QLatin1Char('\n')), TextStyle::caption, false);
    example->setObjectName(QStringLiteral("chartFormatExample"));
    QFont mono = TextStyles::monospaced(TextStyles::font(TextStyle::caption).pixelSize());
    // Replaces the font that label() set, keeping the caption's pixel size. Wrapping is then
    // turned off so an example line stays on one line.
    example->setFont(mono);
    example->setWordWrap(false);
    const QColor fill = TextStyles::secondary(palette());
    // The selector matches the object name set above; renaming one without the other loses the
    // padding and the fill.
    example->setStyleSheet(QStringLiteral("QLabel#chartFormatExample { padding: 8px; border-radius: 6px; "
                                          "background-color: rgba(%1, %2, %3, %4); }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(0.1 * fill.alphaF() / 0.55, 0, 'f', 3));
    column->addWidget(example);
    column->addWidget(label(closingNote(), TextStyle::caption2, true));
}

QStringList ChartFormatHelp::exampleLines()
{
    return {
        QStringLiteral("Song Title | Artist | Key: G | 72 bpm | 4/4"),
        QStringLiteral("{Verse 1}"),
        QStringLiteral("[G]Amazing [C]grace how [G]sweet the sound"),
        QStringLiteral("[D]That saved a [G]wretch like me"),
        QStringLiteral("{Chorus}"),
        QStringLiteral("[G]How sweet the sound"),
    };
}

// Labels here show plain text, so the back quotes appear as written.
QString ChartFormatHelp::closingNote()
{
    return QStringLiteral("The first line is optional. `{Section}` names should match the song’s arrangement; "
                          "`[chord]` chords (letters or Nashville numbers) sit right before the word they land on.");
}
