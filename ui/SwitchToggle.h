#pragma once
// A painted on/off switch: a rounded track in the accent while on, a white knob. Checkable, so
// Space flips it and `toggled` reports the user's flips.
#include <QAbstractButton>
#include <QColor>

class SwitchToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchToggle(QWidget* parent = nullptr);

    void setAccent(const QColor& accent);
    const QColor& accent() const { return m_accent; }
    // Sets the state without emitting `toggled`.
    void setCheckedQuietly(bool on);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_accent;
};
