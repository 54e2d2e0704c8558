#pragma once
// A column of row widgets, each at the height it needs for the column's width. Rows are kept by
// their owner and handed in again in the wanted order: a row that stays only moves, rows that
// leave are hidden, and a row's height is measured again only when it says its content changed
// or the width changes. So a new filter costs moves, not new widgets or a fresh layout.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(QWidget* parent = nullptr);
    ~RowStack() override;

    // The rows, top to bottom; each becomes a child of the stack.
    void setRows(const QList<QWidget*>& rows);
    const QList<QWidget*>& rows() const { return m_rows; }
    // The row's content changed: measure it again.
    void invalidate(QWidget* row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The rows' total height at that width.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    int rowHeight(QWidget* row, int width) const;
    void place();

    QList<QWidget*> m_rows;
    QSet<QWidget*> m_shown;
    QSet<QWidget*> m_watched;
    mutable QHash<QWidget*, QPair<int, int>> m_heights; // width, height
};
