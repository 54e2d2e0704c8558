#pragma once
// The left pane of the main window: the songs folder as a library. A title row with the count,
// the search box with the tag menu, the key and tempo box, then the key results or the list of
// library rows. It keeps no state: search, filters and songs are the model's. One row widget
// is kept per song, made when it first comes near the view and updated only when what it shows
// changed.
#include "LibraryRowSet.h"
#include "model/ZelkModel.h"

#include <QHash>
#include <QSet>
#include <QWidget>
#include <vector>

class CompatibilityBox;
class KeyResults;
class LibraryRow;
class QLabel;
class QTimer;
class QLineEdit;
class QProgressBar;
class QScrollArea;
class RowStack;
namespace TagFilterMenu {
class Widget;
}

class LibraryPane : public QWidget {
    Q_OBJECT
public:
    explicit LibraryPane(ZelkModel& model, QWidget* parent = nullptr);

    // "6 songs", or "2 of 6" while a filter is on.
    static QString countText(bool filtersActive, int64_t visible, int64_t total);
    // What the pane says while it has no songs: what to choose, what is wrong with the folder
    // chosen (naming it), or that the folder holds none.
    static QString emptyText(const std::optional<QString>& folder, const std::optional<QString>& problem, bool scanning);

    QLabel* titleLabel() const { return m_title; }
    QLabel* countLabel() const { return m_count; }
    QProgressBar* scanIndicator() const { return m_busy; }
    QLabel* emptyLabel() const { return m_empty; }
    QWidget* filterBlock() const { return m_filters; }
    QLineEdit* searchField() const { return m_search; }
    TagFilterMenu::Widget* tagMenu() const { return m_tags; }
    CompatibilityBox* compatibilityBox() const { return m_compatibility; }
    KeyResults* keyResults() const { return m_keyResults; }
    QScrollArea* list() const { return m_list; }
    QLabel* noMatchLabel() const { return m_noMatch; }
    // The rows of the plain list made for the view (those in it or near it), in order.
    QList<LibraryRow*> rows() const;
    RowStack* rowStack() const { return m_stack; }
    // The song's row; null until it first comes near the view.
    LibraryRow* rowFor(const SongKey& song) const { return m_rows.widget(song); }

    // Brings the pane in line with the model; every model change that matters calls it.
    void refresh();

private:
    void songsDidChange();
    // Songs added at the library's end, from that index on, while the plain list shows.
    void songsAdded(size_t from);
    // Whether the songs changed in place leave the plain list's songs and order as they are.
    bool listStaysAsItIs() const;
    // The songs at these indexes changed in place, and the list stays as it is.
    void songsChangedIn(const std::vector<size_t>& at);
    void showScan(int done, int total);
    // The empty pane's text, or the list's body when there are songs; true when there are.
    bool showWhetherEmpty();
    // The library pass's answers and the marks of unreadable sets: a batch of answers brings
    // only its songs' rows in line, any other change the whole pane.
    void answersChanged();
    void refreshAnswered();
    // Tells the model which songs' rows are in view, for their guide kinds to be read first.
    void tellSongsInView();

    ZelkModel& m_model;
    QLabel* m_title;
    QLabel* m_count;
    QProgressBar* m_busy;
    QLabel* m_empty;
    QWidget* m_body;
    QWidget* m_filters;
    QLineEdit* m_search;
    TagFilterMenu::Widget* m_tags;
    CompatibilityBox* m_compatibility;
    QScrollArea* m_list;
    RowStack* m_stack;
    KeyResults* m_keyResults;
    QWidget* m_noMatchBox;
    QLabel* m_noMatch;
    LibraryRowSet m_rows;
    QTimer* m_refreshSoon = nullptr;
    QTimer* m_inViewSoon = nullptr;
    std::vector<SongKey> m_inView;
    // The songs answered since the last refresh, and whether a change of another kind came.
    QSet<SongKey> m_answered;
    bool m_wholeDue = false;
};
