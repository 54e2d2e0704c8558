#pragma once
// Tab in the order the eye reads a window, whatever order its widgets were made in: the widgets
// under a root that take Tab focus, each container's children by their places (line by line
// from the top, along a line from the left), a container before what it holds. Rows made as
// they scroll into view and controls remade when a row changes find their place by where they
// show, not by when they were made.
#include <QList>

class QWidget;

namespace VisualFocusOrder {

// The widgets under the root that Tab reaches now, in reading order.
QList<QWidget*> chain(QWidget* root);

// The widget Tab (or Shift+Tab) goes to from `from` inside the root, wrapping at the ends; a
// `from` that no longer shows (a row being taken away) counts from where it was. Null when
// nothing under the root takes focus.
QWidget* neighbour(QWidget* root, QWidget* from, bool next);

// Gives the focus to the neighbour of the focus widget and scrolls it into view; false when
// there is none.
bool step(QWidget* root, bool next);

// Scrolls every scroll area around the widget until it shows.
void reveal(QWidget* widget);

} // namespace VisualFocusOrder
