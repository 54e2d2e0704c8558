#pragma once
// The plain-text chart editor: chords in square brackets and section names in braces coloured
// over the whole text, the caret's line and (when it grows with its text) its height reported
// after the change, and a controller that inserts at the caret. Also the chart-format help.
#include <QPlainTextEdit>
#include <QPointer>
#include <QSyntaxHighlighter>
#include <QTextLayout>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// The editor's text view; the editor gives it its settings.
class ChordTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit ChordTextView(QWidget* parent = nullptr);
    // The laid-out height of every block, in pixels.
    double contentHeight() const;
    // Room between the frame and the text, on the left and right and above and below.
    void setInsets(int width, int height) { setViewportMargins(width, height, width, height); }
};

// Inserts text at the caret of the editor it was handed to; does nothing once that is gone.
class EditorController {
public:
    void insert(const QString& text);
    QPointer<ChordTextView> textView;
};

// Formats kept in the blocks' layouts (never in the document or its undo stack), found by one
// pass of the two patterns over the whole text per change, so a span may cross lines.
class ChartHighlighter : public QSyntaxHighlighter {
    Q_OBJECT
public:
    explicit ChartHighlighter(QTextDocument* document);

    struct Span {
        int start = 0;
        int length = 0;
        enum Kind { chord, marker, section } kind = chord;
    };
    // Sections come after chords, so where they overlap the section colour is laid last.
    static std::vector<Span> spans(const QString& text);

    static QColor chordColor();
    static QColor markerColor();
    static QColor sectionColor();

protected:
    void highlightBlock(const QString& text) override;

private:
    void textChanging(int from, int removed, int added);
    void refreshOthers(int from, int removed, int added);
    QList<QTextLayout::FormatRange> formatsFor(int position, int length) const;

    std::vector<Span> m_spans;
    std::vector<int> m_stale; // block numbers whose formats changed outside the edit
};

class HighlightingTextEditor : public QWidget {
    Q_OBJECT
public:
    // With autosizes the editor grows with its text and reports its height instead of scrolling.
    explicit HighlightingTextEditor(bool autosizes = false, std::shared_ptr<EditorController> controller = {},
        QWidget* parent = nullptr);

    // The bound text: the document's raw text with paragraph separators as line feeds.
    QString text() const;
    // Replaces the text when it differs, keeping the selection; equal text leaves the view alone.
    void setText(const QString& text);

    // Called after the event loop turns, never inside the change.
    std::function<void(int)> onCaretLine;
    std::function<void(double)> onHeight;

    bool autosizes() const { return m_autosizes; }
    ChordTextView* textView() const { return m_view; }
    ChartHighlighter* highlighter() const { return m_highlighter; }
    void setController(std::shared_ptr<EditorController> controller);

Q_SIGNALS:
    // The user changed the text.
    void textEdited(const QString& text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void textChanged();
    void reportCaretLine();
    void updateHeight();

    bool m_autosizes;
    bool m_settingText = false;
    double m_lastHeight = -1;
    QString m_text;
    ChordTextView* m_view;
    ChartHighlighter* m_highlighter;
    std::shared_ptr<EditorController> m_controller;
};

// What the plain-text chart format looks like, with an example.
class ChartFormatHelp : public QWidget {
    Q_OBJECT
public:
    explicit ChartFormatHelp(QWidget* parent = nullptr);
    static QStringList exampleLines();
    static QString closingNote();
};
