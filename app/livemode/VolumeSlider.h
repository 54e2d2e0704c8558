#pragma once
// A track's volume fader: 0 to 1 over 1000 steps. Nothing is sent while the knob moves; one
// value goes out when the user lets go (or releases an arrow key), and polls never move the
// knob under the user's hand.
#include <QSlider>
#include <functional>

class VolumeSlider : public QSlider {
    Q_OBJECT
public:
    VolumeSlider(double value, std::function<void(double)> onCommit, QWidget* parent = nullptr);

    void setValueFromLive(double value);
    double local() const { return value() / 1000.0; }

protected:
    void keyReleaseEvent(QKeyEvent* event) override;

private:
    std::function<void(double)> m_onCommit;
};
