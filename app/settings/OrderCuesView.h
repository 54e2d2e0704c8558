#pragma once
// The cues of the template's guide rack in the order the model keeps, with their position and
// note. The rack is read once per showing (kept by the file's path and date); the order follows
// the model at once.
#include "settings/GuidePadOrder.h"

#include <QDialog>
#include <QPointer>

#include <vector>

class QListWidget;
class QPushButton;
class ReorderDrumRackView;
class ZelkModel;

class OrderCuesView : public QDialog {
    Q_OBJECT
public:
    using Pad = GuidePadOrder::Pad;
    using Confirm = GuidePadOrder::Confirm;

    OrderCuesView(ZelkModel& model, Confirm confirm, QWidget* parent = nullptr);

    // "1 Chorus D1" per row.
    QStringList rowTexts() const;

    ReorderDrumRackView* openReorder();
    ReorderDrumRackView* reorderView() const;
    QPushButton* reorderButton() const { return m_reorderButton; }
    QPushButton* doneButton() const { return m_done; }
    QListWidget* list() const { return m_list; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();

    ZelkModel& m_model;
    Confirm m_confirm;
    std::vector<Pad> m_pads;
    QListWidget* m_list;
    QPushButton* m_reorderButton;
    QPushButton* m_done;
    QPointer<ReorderDrumRackView> m_reorder;
};
