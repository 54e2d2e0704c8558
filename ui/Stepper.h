#pragma once
// A value between bounds with − and + buttons beside its label; the arrow keys step it too. The
// label's text comes from a function of the value.
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;

class Stepper : public QWidget {
    Q_OBJECT
public:
    explicit Stepper(int minimum, int maximum, QWidget* parent = nullptr);

    int value() const { return m_value; }
    // Shows the value (clamped) without emitting `valueChanged`.
    void setValue(int value);
    void setLabelText(std::function<QString(int)> text);
    // Steps as the user would: clamps, shows, and emits when the value moved.
    void stepBy(int steps);

    QLabel* label() const { return m_label; }
    QToolButton* minusButton() const { return m_minus; }
    QToolButton* plusButton() const { return m_plus; }

signals:
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    int m_minimum;
    int m_maximum;
    int m_value;
    std::function<QString(int)> m_text;
    QLabel* m_label;
    QToolButton* m_minus;
    QToolButton* m_plus;
};
