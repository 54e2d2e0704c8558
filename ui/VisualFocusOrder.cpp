#include "VisualFocusOrder.h"

#include <QApplication>
#include <QScrollArea>
#include <QWidget>
#include <algorithm>

namespace {

bool takesTab(const QWidget* w)
{
    return (w->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && w->isVisible() && w->isEnabled() && !w->focusProxy();
}

// The shown children of a container (and the hidden one on the way to `along`) in reading order:
// sorted by their tops, then gathered into lines (a child starting above the lowest bottom of
// the line so far joins it) and each line read from the left. Children that are windows are not
// part of it; hidden ones are left out before the lines are made, as their places are stale.
QList<QWidget*> readingOrder(const QWidget* parent, const QWidget* along)
{
    QList<QWidget*> children;
    for (QObject* object : parent->children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow())
            continue;
        if (child->isHidden() && !(along && (child == along || child->isAncestorOf(along))))
            continue;
        children.append(child);
    }
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
    });
    QList<QWidget*> ordered;
    ordered.reserve(children.size());
    qsizetype lineStart = 0;
    int lineBottom = 0;
    const auto closeLine = [&](qsizetype end) {
        std::stable_sort(ordered.begin() + lineStart, ordered.begin() + end, [](const QWidget* a, const QWidget* b) { return a->x() < b->x(); });
    };
    for (QWidget* child : children) {
        if (!ordered.isEmpty() && child->y() >= lineBottom) {
            closeLine(ordered.size());
            lineStart = ordered.size();
            lineBottom = 0;
        }
        ordered.append(child);
        lineBottom = std::max(lineBottom, child->y() + child->height());
    }
    closeLine(ordered.size());
    return ordered;
}

// Walks the tree under the widget: every candidate, and the widget `along` (shown or not) with
// its place, so a step from a widget that just went still knows where it was. Hidden subtrees
// are entered only on the way to `along`.
void walk(const QWidget* parent, const QWidget* along, QList<QWidget*>& out, qsizetype& alongAt)
{
    for (QWidget* child : readingOrder(parent, along)) {
        if (child == along || takesTab(child)) {
            if (child == along)
                alongAt = out.size();
            out.append(child);
        }
        walk(child, along, out, alongAt);
    }
}

} // namespace

namespace VisualFocusOrder {

QList<QWidget*> chain(QWidget* root)
{
    QList<QWidget*> out;
    if (!root)
        return out;
    qsizetype unused = -1;
    walk(root, nullptr, out, unused);
    return out;
}

QWidget* neighbour(QWidget* root, QWidget* from, bool next)
{
    if (!root)
        return nullptr;
    QList<QWidget*> order;
    qsizetype at = -1;
    const bool inside = from && root->isAncestorOf(from);
    walk(root, inside ? from : nullptr, order, at);
    const auto candidate = [&](qsizetype i) { return order[i] != from || takesTab(from); };
    const qsizetype count = order.size();
    if (count == 0 || (count == 1 && order.first() == from && !takesTab(from)))
        return nullptr;
    if (at < 0) {
        // From outside the root: its first or last.
        for (qsizetype k = 0; k < count; ++k) {
            const qsizetype i = next ? k : count - 1 - k;
            if (candidate(i))
                return order[i];
        }
        return nullptr;
    }
    for (qsizetype k = 1; k <= count; ++k) {
        const qsizetype i = ((next ? at + k : at - k) % count + count) % count;
        if (order[i] != from && candidate(i))
            return order[i];
    }
    return takesTab(from) ? from : nullptr;
}

void reveal(QWidget* widget)
{
    for (QWidget* up = widget ? widget->parentWidget() : nullptr; up; up = up->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(up))
            scroll->ensureWidgetVisible(widget, 8, 8);
}

bool step(QWidget* root, bool next)
{
    // The window's own focus widget when the application's is elsewhere (a window not yet
    // active, a popup): the one a Tab sent to this window starts from.
    QWidget* from = QApplication::focusWidget();
    if (!from || !root->isAncestorOf(from))
        from = root->window()->focusWidget();
    QWidget* target = neighbour(root, from, next);
    if (!target)
        return false;
    target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    reveal(target);
    return true;
}

} // namespace VisualFocusOrder
