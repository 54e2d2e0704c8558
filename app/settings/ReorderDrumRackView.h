#pragma once
// The guide rack's pads in cue order, to be moved into a new one: position i plays on the i-th
// lowest note of the rack. Nothing is stored until the user confirms; then the names, upper-
// cased, become the model's guide pad order. No rack file is touched.
#include "settings/GuidePadOrder.h"

#include <QDialog>
#include <QUuid>

#include <vector>

class QLabel;
class QListWidget;
class QPushButton;
class ZelkModel;

class ReorderDrumRackView : public QDialog {
    Q_OBJECT
public:
    struct Pad {
        QUuid id;
        QString name;
        int64_t note = 0;
        QString sample;
        friend bool operator==(const Pad&, const Pad&) = default;
    };

    ReorderDrumRackView(ZelkModel& model, GuidePadOrder::Confirm confirm, QWidget* parent = nullptr);

    void loadPads();
    // Moves the rows at the positions to before the destination (positions counted before the
    // move), keeping their order.
    void movePads(const QList<int>& positions, int destination);
    // Asks first; stores and closes only when the user agrees.
    void apply();
    void applyOrder();

    const std::vector<Pad>& pads() const { return m_pads; }
    const std::vector<int64_t>& noteSlots() const { return m_noteSlots; }
    // "C1 Chorus" per row: the note of the row's position and the pad's name.
    QStringList rowTexts() const;

    QListWidget* list() const { return m_list; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild(int selectedRow);
    void takeListOrder();
    int64_t slotNote(size_t row) const;

    ZelkModel& m_model;
    GuidePadOrder::Confirm m_confirm;
    std::vector<Pad> m_pads;
    std::vector<int64_t> m_noteSlots;
    QListWidget* m_list;
    QLabel* m_count;
    QPushButton* m_apply;
    QPushButton* m_cancel;
    bool m_rebuilding = false;
};
