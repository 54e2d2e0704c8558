#pragma once
// The running order's status line: its text wrapped over up to two lines at any width, the end
// of a longer one cut with "…", the whole of it and every note in its tooltip and in a details
// view that "Details…" opens (shown whenever the line is cut or there are notes to read).
#include <QPointer>
#include <QStringList>
#include <QWidget>

class QDialog;
class QPlainTextEdit;
class QToolButton;

class StatusText : public QWidget {
    Q_OBJECT
public:
    explicit StatusText(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return m_text; }
    // The lines as drawn at a width, the last cut when the text needs more than `maxLines`.
    QStringList linesAt(int width) const;
    bool cutAt(int width) const;

    static constexpr int maxLines = 2;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
};

class StatusLine : public QWidget {
    Q_OBJECT
public:
    explicit StatusLine(QWidget* parent = nullptr);

    // The line and every note of the build it tells of.
    void setStatus(const QString& text, const QStringList& notes);
    QString text() const { return m_text->text(); }
    const QStringList& notes() const { return m_notes; }
    // The text as drawn now, its lines joined by "\n".
    QString shownText() const;
    // Not all of the text shows.
    bool isCut() const;
    StatusText* textView() const { return m_text; }
    QToolButton* detailsButton() const { return m_details; }
    // The details view while it is open.
    QDialog* detailsView() const { return m_view; }
    void openDetails();

    // The text of the details view: the line, then each note on its own line.
    static QString detailsText(const QString& text, const QStringList& notes);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow();

    StatusText* m_text;
    QToolButton* m_details;
    QStringList m_notes;
    QPointer<QDialog> m_view;
};
