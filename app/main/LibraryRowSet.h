#pragma once
// The library rows of one list, kept per song URL: each row's value is held from refresh to
// refresh, its widget is made only when the stack brings it near the view and kept after, and
// its height is worked out from the value, once per width. A list of a thousand songs so costs
// the widgets of about one screen, and a new filter only moves what is made.
#include "model/ZelkModel.h"

#include <QHash>
#include <QSet>
#include <QUrl>
#include <vector>

class LibraryRow;
class RowStack;

class LibraryRowSet {
public:
    // Rows padded `inset` left and right, placed in `stack`.
    LibraryRowSet(RowStack* stack, int inset);

    // Shows these rows, in this order. A made row takes its new value (and is redrawn only
    // when it differs by the rows' equality).
    void show(std::vector<ZelkModel::LibraryRow> rows);
    // Forgets the rows of every other song, their widgets with them.
    void keepOnly(const QSet<QUrl>& songs);
    // The song's row widget; null until the row first comes near the view.
    LibraryRow* widget(const QUrl& song) const;

private:
    struct Entry {
        ZelkModel::LibraryRow value;
        LibraryRow* widget = nullptr;
        int width = -1; // the width `height` was measured at
        int height = 0;
    };
    void place();

    RowStack* m_stack;
    int m_inset;
    QHash<QUrl, Entry> m_entries;
    std::vector<QUrl> m_order;
};
