#pragma once
// The one pulse: content on a layer whose opacity swings from `from` to `to` and back forever.
// The content never moves or resizes, and clicks pass through to whatever lies beneath.
#include <QWidget>

class QGraphicsOpacityEffect;
class QVariantAnimation;

struct PulseSpec {
    bool active = false;
    double from = 0;
    double to = 1;
    double duration = 1; // seconds, one way
    bool operator==(const PulseSpec&) const = default;
};

class RenderPulse : public QWidget {
    Q_OBJECT
public:
    // Takes the content as a child filling the pulse's rectangle.
    explicit RenderPulse(QWidget* content, QWidget* parent = nullptr);

    // Unchanged settings keep a running pulse undisturbed; any change starts it afresh.
    void apply(const PulseSpec& spec);
    void restart();

    const PulseSpec& spec() const { return m_spec; }
    bool isRunning() const;
    double opacity() const;
    const QVariantAnimation* animation() const { return m_animation; }
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QWidget* m_content;
    QGraphicsOpacityEffect* m_effect;
    QVariantAnimation* m_animation;
    PulseSpec m_spec;
};

// A glowing ring 3 px outside a widget, pulsing while switched on; takes no clicks and never
// changes the widget's layout. `from`, `to` and `duration` default to the common glow.
class Pulsing : public QObject {
    Q_OBJECT
public:
    Pulsing(QWidget* target, const QColor& color, double from = 0, double to = 0.85, double duration = 0.9,
        double lineWidth = 1.5);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    void setColor(const QColor& color);
    // The pulse drawing the ring, or none while switched off.
    RenderPulse* pulse() const { return m_active ? m_pulse : nullptr; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void follow();

    QWidget* m_target;
    QWidget* m_ring;
    RenderPulse* m_pulse;
    QColor m_color;
    double m_lineWidth;
    PulseSpec m_spec;
    bool m_active = false;
};
