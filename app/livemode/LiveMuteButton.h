#pragma once
// A track's mute in the inspector: a red crossed speaker while muted, else a grey speaker.
#include <QToolButton>
#include <functional>

class LiveMuteButton : public QToolButton {
    Q_OBJECT
public:
    LiveMuteButton(bool muted, std::function<void()> action, QWidget* parent = nullptr);
    void setMuted(bool muted);
    bool muted() const { return m_muted; }

private:
    void follow();
    bool m_muted;
};
