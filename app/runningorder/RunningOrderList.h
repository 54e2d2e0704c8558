#pragma once
// The scrolling list of the running order: one row per item, kept by item id, the append row
// and a drop zone reaching the bottom of the view. Rows are dragged to reorder, library songs
// dropped in, and (with adding and removing on) swiped away. Every edit a row makes is written
// back by finding its item again by id.
#include "RunningRow.h"
#include "document/SetItem.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class InsertionLine;
class QPushButton;
class QVBoxLayout;
class QVariantAnimation;
class RowGestures;
class TransitionPreviewPlayer;
class ZelkModel;

// Where a drop would land, shared by the pane and its list.
class DropIndex : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<int>& value() const { return m_value; }
    void set(std::optional<int> value);

signals:
    void changed();

private:
    std::optional<int> m_value;
};

class RunningOrderList;

// One row of the list with its padding, its insertion line, the Remove button behind it, and
// its part of dragging and dropping.
class RowSlot : public QWidget {
    Q_OBJECT
public:
    RowSlot(RunningOrderList& list, RunningRow* row, const QUuid& id);
    RunningRow* row() const { return m_row; }
    const QUuid& id() const { return m_id; }
    void setIndex(int index) { m_index = index; }
    int index() const { return m_index; }
    // The slide offset and whether the Remove button shows behind the row.
    void setOffset(double x, bool removeShown);
    double offset() const { return m_offset; }
    QPushButton* removeButton() const { return m_remove; }
    void setTargeted(bool on);
    InsertionLine* insertionLine() const { return m_line; }

protected:
    bool event(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void place();

    RunningOrderList& m_list;
    RunningRow* m_row;
    QUuid m_id;
    int m_index = 0;
    double m_offset = 0;
    QVBoxLayout* m_layout;
    QPushButton* m_remove;
    InsertionLine* m_line;
    QPoint m_pressAt;
};

// The free area after the last row: one drop target for the end.
class DropZone : public QWidget {
    Q_OBJECT
public:
    explicit DropZone(RunningOrderList& list);
    InsertionLine* insertionLine() const { return m_line; }
    void setTargeted(bool on);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    RunningOrderList& m_list;
    InsertionLine* m_line;
};

class RunningOrderList : public QScrollArea {
    Q_OBJECT
public:
    RunningOrderList(ZelkModel& model, TransitionPreviewPlayer* preview, bool allowsAddRemove, DropIndex* dropIndex,
        QWidget* parent = nullptr);
    ~RunningOrderList() override;

    ZelkModel& model() const { return m_model; }
    bool allowsAddRemove() const { return m_allowsAddRemove; }
    DropIndex* dropIndex() const { return m_dropIndex; }
    RowGestures& gestures() const { return *m_gestures; }

    // Rows in playing order.
    QList<RowSlot*> rowSlots() const;
    RowSlot* slotFor(const QUuid& id) const;
    DropZone* dropZone() const { return m_zone; }
    QWidget* appendRow() const { return m_appendRow; }
    double appendRowHeight() const { return m_appendRowHeight; }
    const std::optional<QUuid>& swipeID() const { return m_swipeID; }
    double swipeX() const { return m_swipeX; }

    static QString dragPayload(const QUuid& id);

    // The row and drop-zone drop actions: true when any text was taken.
    bool rowDrop(const QStringList& texts, int index);
    bool appendDrop(const QStringList& texts);
    void rowTargeted(bool targeted, int index);
    void appendTargeted(bool targeted);

    // Moves the item one place up (-1) or down (+1); false at an end. The keyboard stays on the
    // control it was on, which scrolls into view at the row's new place.
    bool moveItem(const QUuid& id, int by);
    // The row holding the keyboard focus.
    std::optional<QUuid> focusedRow() const;
    // Remembers the row an edit was made in (a move, a key, a transposition, a junction), and
    // the control the keyboard was on there.
    void actedOn(const QUuid& id);
    // Gives the focus back to the control of the row last acted on (or to the row's first
    // control when that one is gone); false when there is none or it is no longer in the list.
    bool focusRememberedRow();
    const std::optional<QUuid>& rememberedRow() const { return m_lastRow; }

    void pickTransition(const QUuid& rowID, const SongTransition& transition);
    void setKey(const QUuid& rowID, const MusicalKey& key);
    SetItem itemValue(const QUuid& id, const SetItem& drawn) const;
    void setItemValue(const SetItem& item);
    void setSwipe(std::optional<QUuid> id, double x, int milliseconds = 0);
    void removeAnimated(const QUuid& id);
    void hoverRow(const QUuid& id, bool inside);
    // Measures the room below the drop zone's top; kept when it moved by more than half a pixel.
    void updateAppendRowHeight();

signals:
    void rowsSynced();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void followDropIndex();
    RunningRow::Inputs inputsFor(size_t index) const;
    RunningRow::Actions actionsFor(const SetItem& item);

    ZelkModel& m_model;
    QPointer<TransitionPreviewPlayer> m_preview;
    bool m_allowsAddRemove;
    DropIndex* m_dropIndex;
    RowGestures* m_gestures;
    QWidget* m_content;
    QVBoxLayout* m_column;
    QWidget* m_appendRow = nullptr;
    DropZone* m_zone;
    QHash<QUuid, RowSlot*> m_slots;
    QList<RowSlot*> m_order;
    double m_appendRowHeight = 0;
    std::optional<QUuid> m_swipeID;
    double m_swipeX = 0;
    QVariantAnimation* m_slide = nullptr;
    // The row last acted on, and the name of the control the keyboard was on there.
    std::optional<QUuid> m_lastRow;
    QString m_lastRole;
};
