#pragma once
// A column of row widgets, each at the height it needs for the column's width. Rows are kept by
// their owner and handed in again in the wanted order: a row that stays only moves, rows that
// leave are hidden, and a row's height is measured again only when it says its content changed
// or the width changes. Inside a scroll area only the rows in or near its view are shown. So a
// new filter costs moves, not new widgets or a fresh layout.
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class RowStack : public QWidget {
    Q_OBJECT
public:
    explicit RowStack(QWidget* parent = nullptr);
    ~RowStack() override;

    // The rows, top to bottom; each becomes a child of the stack.
    void setRows(const QList<QWidget*>& rows);
    const QList<QWidget*>& rows() const { return m_rows; }
    // Rows made only when they come near the view: `make` gives the row at an index (the owner
    // keeps and reuses it), `measure` its height at a width without making it. rows() then holds
    // the rows made for the view, top to bottom. Called again, the heights are asked anew.
    using Maker = std::function<QWidget*(int index)>;
    using Measure = std::function<int(int index, int width)>;
    void setLazyRows(int count, Measure measure, Maker make);
    // Lazy rows of one height.
    void setUniformRows(int count, int height, Maker make);
    // Some lazy rows' heights may have changed, the list is the same: the heights are asked anew.
    void remeasure();
    // The heights of the lazy rows at these indexes may have changed; only theirs are asked anew.
    void remeasure(const std::vector<int>& rows);
    // Lazy rows added at the end, now `count` in all: the rows before keep their indexes and
    // heights, only the new ones are measured.
    void addLazyRows(int count);
    // The row's content changed: measure it again.
    void invalidate(QWidget* row);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The rows' total height at that width.
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    int rowHeight(QWidget* row, int width) const;
    // The part of the stack a scroll area around it shows, with a margin; all of it
    // when there is none.
    QRect band();
    void place();
    void placeOnce();
    void placeLazy(const QRect& shown);
    void orderFocus(const QList<QWidget*>& rows);
    static bool holdsFocus(QWidget* row);
    void adopt(QWidget* row);
    // The lazy rows' tops at that width, and the end of the last.
    const std::vector<int>& offsets(int width);
    // Measures the rows from `from` on whose heights are not known, and sums the tops again.
    void measureFrom(size_t from, int width);

    QList<QWidget*> m_rows;
    QSet<QWidget*> m_shown;
    QSet<QWidget*> m_watched;
    mutable QHash<QWidget*, QPair<int, int>> m_heights; // width, height
    QPointer<QWidget> m_viewport;
    bool m_lookedForViewport = false;
    Maker m_make;
    Measure m_measure;
    int m_lazyCount = 0;
    std::vector<int> m_offsets;
    int m_offsetsWidth = -1;
    // The lazy rows' heights at that width; those to measure again before the next placing.
    std::vector<int> m_lazyHeights;
    std::vector<int> m_stale;
    // The lazy rows last placed, with their indexes; whether the list changed since.
    QHash<QWidget*, int> m_madeIndex;
    bool m_listChanged = true;
    // A placing runs; another was asked for meanwhile.
    bool m_placing = false;
    bool m_placeAgain = false;
};
