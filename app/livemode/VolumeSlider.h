#pragma once
// A track's volume fader: 0 to 1 over 1000 steps. Nothing is sent while the knob moves; each
// gesture sends one value when it ends: a press (on the knob or the groove) when the button is
// let go, a burst of wheel notches once the wheel has rested, an arrow key when it is released.
// Polls never move the knob during a gesture.
#include <QSlider>
#include <QTimer>
#include <functional>

class VolumeSlider : public QSlider {
    Q_OBJECT
public:
    VolumeSlider(double value, std::function<void(double)> onCommit, QWidget* parent = nullptr);

    void setValueFromLive(double value);
    double local() const { return value() / 1000.0; }
    // How long the wheel rests before its burst counts as one edit.
    static constexpr int wheelRestMs = 250;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    bool inGesture() const { return isSliderDown() || m_pressed || m_wheelRest.isActive(); }
    void commit();

    std::function<void(double)> m_onCommit;
    bool m_pressed = false;
    QTimer m_wheelRest;
};
