#pragma once
// The library rows of one list, kept per song: each row's value is held from refresh to
// refresh, its widget is made only when the stack brings it near the view and kept after, and
// its height is worked out from the value, once per width. A list of a thousand songs so costs
// the widgets of about one screen, and a new filter only moves what is made.
#include "model/ZelkModel.h"

#include <QHash>
#include <QSet>
#include <functional>
#include <unordered_map>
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
    // Adds these rows, of songs it does not show, at the list's end.
    void append(std::vector<ZelkModel::LibraryRow> rows);
    // The rows shown.
    size_t count() const { return m_order.size(); }
    // Whether it shows the rows of these songs, in this order.
    bool shows(const std::vector<Song>& songs) const;
    // Brings the rows of these songs, those it holds, in line with the values `rowOf` gives for
    // their songs; the list and its other rows stay as they were.
    void refreshSongs(const QSet<SongKey>& songs, const std::function<ZelkModel::LibraryRow(const Song&)>& rowOf);
    // The rows it holds of these values' songs take them; the list stays as it was.
    void update(std::vector<ZelkModel::LibraryRow> rows);
    // Forgets the rows of every other song, their widgets with them.
    void keepOnly(const QSet<SongKey>& songs);
    // The song's row widget; null until the row first comes near the view.
    LibraryRow* widget(const SongKey& song) const;

private:
    struct Entry {
        ZelkModel::LibraryRow value;
        LibraryRow* widget = nullptr;
        int width = -1; // the width `height` was measured at
        int height = 0;
        int index = -1; // its place in the list shown; -1 when not shown
    };
    // Gives the entries in the order their places.
    void number(size_t from);
    void place();
    // The entry of the row's song, made for it or given its new value.
    Entry& enter(ZelkModel::LibraryRow&& value);
    // Gives the entry its new value; true when its height may have changed.
    static bool take(Entry& entry, ZelkModel::LibraryRow&& value);

    struct KeyHash {
        size_t operator()(const SongKey& song) const { return song.hash(); }
    };

    RowStack* m_stack;
    int m_inset;
    // Kept in place as the set grows: the order holds the entries themselves, so placing and
    // measuring the rows looks nothing up.
    std::unordered_map<SongKey, Entry, KeyHash> m_entries;
    std::vector<Entry*> m_order;
};
