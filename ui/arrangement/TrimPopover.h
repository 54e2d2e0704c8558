#pragma once
// The small panel in which bars are trimmed off a section's start and end: two steppers, the
// bars that still play, Cancel and Apply. The steppers write the host's values at every step,
// so the card's preview follows; only the host's Apply puts the trim into the arrangement.
#include "document/SectionRecords.h"

#include <QColor>
#include <QFrame>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QSpinBox;

class TrimPopover : public QFrame {
    Q_OBJECT
public:
    struct Limits {
        int64_t headMaximum = 0;
        int64_t tailMaximum = 0;
        int64_t plays = 1;
    };
    // Stepping stops where one bar would still play.
    static Limits limits(int64_t total, int64_t head, int64_t tail);
    static QString titleText(const std::optional<TemplateSongBuilder::MapSection>& section);

    TrimPopover(std::optional<TemplateSongBuilder::MapSection> section, int64_t head, int64_t tail, QColor accent,
        QWidget* parent = nullptr);

    // Each stepper click reports both values.
    std::function<void(int64_t head, int64_t tail)> onChange;
    std::function<void()> onCancel;
    std::function<void()> onApply;

    int64_t head() const;
    int64_t tail() const;
    QSpinBox* headStepper() const { return m_head; }
    QSpinBox* tailStepper() const { return m_tail; }
    QLabel* playsLabel() const { return m_plays; }
    QPushButton* applyButton() const { return m_apply; }
    QPushButton* cancelButton() const { return m_cancel; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    int64_t m_total = 0;
    QSpinBox* m_head;
    QSpinBox* m_tail;
    QLabel* m_headLabel;
    QLabel* m_tailLabel;
    QLabel* m_plays;
    QPushButton* m_cancel;
    QPushButton* m_apply;
    bool m_finished = false;
};
