#include "RowStack.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QEvent>
#include <QScrollBar>
#include <QResizeEvent>
#include <algorithm>
#include <utility>

RowStack::RowStack(QWidget* parent)
    : QWidget(parent)
{
    // Its height is the sum of its rows at its width, set as its minimum once the width is known,
    // so any layout or scroll area around it gives it that room.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

RowStack::~RowStack()
{
    // The rows die with the stack after its own members are gone: they must not report back.
    for (QWidget* row : std::as_const(m_watched))
        disconnect(row, &QObject::destroyed, this, nullptr);
}

void RowStack::setRows(const QList<QWidget*>& rows)
{
    QSet<QWidget*> next(rows.begin(), rows.end());
    for (QWidget* row : std::as_const(m_shown))
        if (!next.contains(row))
            row->hide();
    m_make = {};
    for (QWidget* row : rows)
        adopt(row);
    m_rows = rows;
    m_shown = next;
    updateGeometry();
    place();
}

void RowStack::adopt(QWidget* row)
{
    if (row->parentWidget() != this)
        row->setParent(this);
    if (!m_watched.contains(row)) {
        m_watched.insert(row);
        connect(row, &QObject::destroyed, this, [this, row] {
            m_watched.remove(row);
            m_heights.remove(row);
            m_shown.remove(row);
            m_madeIndex.remove(row);
            m_rows.removeAll(row);
        });
    }
}

void RowStack::setLazyRows(int count, Measure measure, Maker make)
{
    m_make = std::move(make);
    m_measure = std::move(measure);
    m_lazyCount = std::max(0, count);
    m_offsetsWidth = -1;
    m_listChanged = true;
    updateGeometry();
    place();
}

void RowStack::addLazyRows(int count)
{
    m_lazyCount = std::max(m_lazyCount, count);
    updateGeometry();
    place();
}

void RowStack::remeasure()
{
    m_offsetsWidth = -1;
    updateGeometry();
    place();
}

void RowStack::remeasure(const std::vector<int>& rows)
{
    m_stale.insert(m_stale.end(), rows.begin(), rows.end());
    updateGeometry();
    place();
}

void RowStack::setUniformRows(int count, int height, Maker make)
{
    const int each = std::max(1, height);
    setLazyRows(count, [each](int, int) { return each; }, std::move(make));
    // Known before any width is.
    setMinimumHeight(m_lazyCount * each);
}

const std::vector<int>& RowStack::offsets(int width)
{
    // A new width or list measures every row; rows added or changed since only themselves.
    if (m_offsetsWidth != width) {
        m_lazyHeights.clear();
        m_stale.clear();
        m_offsetsWidth = width;
        measureFrom(0, width);
        return m_offsets;
    }
    const size_t known = std::min(m_lazyHeights.size(), size_t(m_lazyCount));
    size_t from = known;
    for (const int row : std::exchange(m_stale, {}))
        if (row >= 0 && size_t(row) < known) {
            m_lazyHeights[size_t(row)] = std::max(0, m_measure(row, width));
            from = std::min(from, size_t(row));
        }
    if (from < size_t(m_lazyCount) || m_offsets.size() != size_t(m_lazyCount) + 1)
        measureFrom(from, width);
    return m_offsets;
}

void RowStack::measureFrom(size_t from, int width)
{
    const size_t count = size_t(m_lazyCount);
    for (size_t i = m_lazyHeights.size(); i < count; ++i)
        m_lazyHeights.push_back(std::max(0, m_measure(int(i), width)));
    m_lazyHeights.resize(count);
    m_offsets.resize(count + 1);
    m_offsets[0] = 0;
    for (size_t i = std::min(from, count); i < count; ++i)
        m_offsets[i + 1] = m_offsets[i] + m_lazyHeights[i];
}

void RowStack::invalidate(QWidget* row)
{
    // Measured again when the rows are next placed (setRows, a resize, a layout request).
    m_heights.remove(row);
    updateGeometry();
}

int RowStack::rowHeight(QWidget* row, int width) const
{
    const auto cached = m_heights.constFind(row);
    if (cached != m_heights.cend() && cached->first == width)
        return cached->second;
    const int height = row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height();
    m_heights.insert(row, { width, std::max(0, height) });
    return std::max(0, height);
}

int RowStack::heightForWidth(int width) const
{
    int total = 0;
    if (m_make) {
        for (int i = 0; i < m_lazyCount; ++i)
            total += std::max(0, m_measure(i, width));
        return total;
    }
    for (QWidget* row : m_rows)
        total += rowHeight(row, width);
    return total;
}

QSize RowStack::sizeHint() const { return { 200, minimumHeight() }; }

QSize RowStack::minimumSizeHint() const { return { 0, minimumHeight() }; }

QRect RowStack::band()
{
    if (!m_lookedForViewport) {
        m_lookedForViewport = true;
        for (QWidget* up = parentWidget(); up; up = up->parentWidget()) {
            if (auto* scroll = qobject_cast<QAbstractScrollArea*>(up)) {
                m_viewport = scroll->viewport();
                connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &RowStack::place);
                break;
            }
        }
    }
    if (!m_viewport)
        return rect();
    const QRect view(mapFrom(m_viewport, QPoint(0, 0)), m_viewport->size());
    // A third of a screen each side: enough for a small scroll or Tab to find the next row made,
    // few enough that a first showing makes little more than what is seen.
    const int margin = std::max(m_viewport->height() / 3, 120);
    return view.adjusted(0, -margin, 0, margin);
}

void RowStack::place()
{
    // Hiding a row that holds the focus moves it on, which may scroll the list and ask for a
    // placing while this one still walks the rows: that one runs after, on the rows as left.
    if (m_placing) {
        m_placeAgain = true;
        return;
    }
    m_placing = true;
    for (int round = 0; round < 3; ++round) {
        m_placeAgain = false;
        placeOnce();
        if (!m_placeAgain)
            break;
    }
    m_placing = false;
}

void RowStack::placeOnce()
{
    const int width = this->width();
    if (width <= 0)
        return;
    const QRect shown = band();
    if (m_make)
        return placeLazy(shown);
    int y = 0;
    for (QWidget* row : std::as_const(m_rows)) {
        const int height = rowHeight(row, width);
        const QRect target(0, y, width, height);
        if (row->geometry() != target)
            row->setGeometry(target);
        const bool inView = target.intersects(shown);
        if (inView && row->isHidden())
            row->show();
        else if (!inView && !row->isHidden() && !holdsFocus(row))
            row->hide();
        y += height;
    }
    if (minimumHeight() != y)
        setMinimumHeight(y);
}

void RowStack::placeLazy(const QRect& shown)
{
    // Hidden, the stack has no view (and before its first showing no true width): rows are
    // made when it shows, for the place the layout gave it.
    if (!isVisible()) {
        m_rows.clear();
        return;
    }
    const int width = this->width();
    const std::vector<int>& tops = offsets(width);
    const int first = std::max(0, int(std::upper_bound(tops.begin(), tops.end(), shown.top()) - tops.begin()) - 1);
    const auto target = [&](int i) { return QRect(0, tops[size_t(i)], width, tops[size_t(i) + 1] - tops[size_t(i)]); };
    QList<QWidget*> made;
    QHash<QWidget*, int> index;
    for (int i = first; i < m_lazyCount && tops[size_t(i)] <= shown.bottom(); ++i) {
        QWidget* row = m_make(i);
        adopt(row);
        if (row->geometry() != target(i))
            row->setGeometry(target(i));
        if (row->isHidden())
            row->show();
        made.append(row);
        index.insert(row, i);
    }
    QSet<QWidget*> keep(made.begin(), made.end());
    for (QWidget* row : std::as_const(m_shown)) {
        if (keep.contains(row))
            continue;
        // While the list is the same its index still holds.
        const auto was = m_madeIndex.constFind(row);
        if (!m_listChanged && was != m_madeIndex.cend() && holdsFocus(row)) {
            if (row->geometry() != target(*was))
                row->setGeometry(target(*was));
            index.insert(row, *was);
            keep.insert(row);
            continue;
        }
        row->hide();
    }
    // Not the lists' own comparison: for an empty list never allocated it hands memcmp a null
    // pointer, which is undefined.
    if (!std::ranges::equal(made, m_rows))
        orderFocus(made);
    m_rows = made;
    m_shown = keep;
    m_madeIndex = index;
    m_listChanged = false;
    if (minimumHeight() != tops.back())
        setMinimumHeight(tops.back());
}

bool RowStack::holdsFocus(QWidget* row)
{
    // Hidden, a row holding the keyboard focus would pass it on, and the scroll area would
    // scroll back to where it went: it stays shown, scrolled away.
    QWidget* focus = QApplication::focusWidget();
    return focus && row->isAncestorOf(focus);
}

void RowStack::orderFocus(const QList<QWidget*>& rows)
{
    // A row made late joins the end of the window's tab chain; Tab must still go down the
    // list. Within a row its controls keep their layout order.
    QWidget* previous = nullptr;
    for (QWidget* row : rows) {
        for (QWidget* child : row->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!(child->focusPolicy() & Qt::TabFocus))
                continue;
            if (previous && previous->nextInFocusChain() != child)
                QWidget::setTabOrder(previous, child);
            previous = child;
        }
    }
}

void RowStack::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_make)
        place();
}

void RowStack::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (event->oldSize().width() != event->size().width())
        updateGeometry();
    place();
}

bool RowStack::event(QEvent* event)
{
    // Rows say when their content changed (invalidate); here they only take their places again.
    if (event->type() == QEvent::LayoutRequest) {
        updateGeometry();
        place();
        return true;
    }
    return QWidget::event(event);
}
