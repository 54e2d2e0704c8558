#pragma once
// The add-song sheet: search the library (its own search text, the model's tag filter), append
// one song, every listed song not yet in the running order, or a click loop; it counts what was
// added while it is open and shows the model's status line at its foot.
#include "model/ZelkModel.h"

#include <QDialog>
#include <QHash>
#include <QStringList>
#include <QUrl>

class QLabel;
class QPushButton;
class QScrollArea;
class RowStack;
class SearchBox;
class AddSongRow;
class ClickLoopRow;

class AddSongSheet : public QDialog {
    Q_OBJECT
public:
    explicit AddSongSheet(ZelkModel& model, QWidget* parent = nullptr);

    // The library's songs that pass the model's tag filter and, when the trimmed search is not
    // empty, hold it in their search text; in library order.
    static std::vector<Song> shownSongs(const std::vector<Song>& songs, const QSet<QString>& tagFilter, const QString& search);
    // Artist · "120 BPM" · key · meter: the parts the song has.
    static QString infoLine(const Song& song);
    static QString addAllTitle(int count);
    static QString addAllHelp();
    static QString clickLoopDetail();

    void addOne(const Song& song);
    void addAll();
    void addClickLoop();

    const QStringList& added() const { return m_added; }
    const std::vector<Song>& shown() const { return m_shown; }
    SearchBox* searchBox() const { return m_searchBox; }
    QPushButton* addAllButton() const { return m_addAll; }
    QPushButton* doneButton() const { return m_done; }
    QLabel* addedLabel() const { return m_addedLabel; }
    QLabel* emptyLabel() const { return m_empty; }
    QLabel* statusLabel() const { return m_status; }
    ClickLoopRow* clickLoopRow() const { return m_clickLoop; }
    QList<AddSongRow*> songRows() const;

    static constexpr QSize fixedSize { 520, 600 };

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void followStatus();
    QColor accent() const;

    ZelkModel& m_model;
    QStringList m_added;
    std::vector<Song> m_shown;
    std::vector<Song> m_toAdd;
    QLabel* m_addedLabel;
    QPushButton* m_addAll;
    QPushButton* m_done;
    SearchBox* m_searchBox;
    QScrollArea* m_scroll;
    ClickLoopRow* m_clickLoop;
    RowStack* m_stack;
    QLabel* m_empty;
    QWidget* m_footer;
    QLabel* m_status;
    QHash<QUrl, AddSongRow*> m_rows;
};

// The click-loop row at the top of the sheet.
class ClickLoopRow : public QWidget {
    Q_OBJECT
public:
    explicit ClickLoopRow(QWidget* parent = nullptr);
    void setAccent(const QColor& accent);

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_repeat;
    QLabel* m_plus;
};

// One song of the sheet: title, info line, extra tags, "in the set" and the plus.
class AddSongRow : public QWidget {
    Q_OBJECT
public:
    struct State {
        Song song;
        bool tooNew = false;
        int inSet = 0;
        QColor accent;
        bool operator==(const State&) const = default;
    };
    explicit AddSongRow(const State& state, QWidget* parent = nullptr);
    // Returns whether anything changed.
    bool setState(const State& state);
    const State& state() const { return m_state; }

    static QString inSetText(int count);
    static QString tooNewLine();

    QLabel* titleLabel() const { return m_title; }
    QLabel* infoLabel() const { return m_info; }
    QLabel* tagsLabel() const { return m_tags; }
    QLabel* inSetLabel() const { return m_inSet; }
    QLabel* plusLabel() const { return m_plus; }
    double opacity() const;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    State m_state;
    QLabel* m_title;
    QLabel* m_info;
    QLabel* m_tags;
    QLabel* m_inSet;
    QLabel* m_plus;
    QWidget* m_content;
};
