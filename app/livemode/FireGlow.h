#pragma once
// The glowing frame laid over the running-order pane while Live mode is on: two rounded
// strokes in the Live version's colours with soft shadows, the outer one pulsing. It takes no
// clicks, follows its target's size, and fades in and out.
#include "document/LiveVersion.h"

#include <QColor>
#include <QImage>
#include <QWidget>
#include <vector>

class QVariantAnimation;
class RenderPulse;
class ZelkModel;

class FireGlow : public QWidget {
    Q_OBJECT
public:
    FireGlow(ZelkModel& model, QWidget* target);

    void setActive(bool active);
    bool isActive() const { return m_active; }
    // How far faded in: 0 while gone, 1 once fully there.
    double presence() const { return m_presence; }
    RenderPulse* pulse() const { return m_pulse; }

    static std::vector<QColor> gradientColors(LiveVersion version);
    static QColor glowColor(LiveVersion version);

    // One layer: the stroke of the given width and its two shadows, drawn for a size.
    static QImage layer(const QSize& size, LiveVersion version, double lineWidth, double shadowRadius);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    friend class FireGlowOuter;
    void follow();
    const QImage& outerImage();

    ZelkModel& m_model;
    QWidget* m_target;
    RenderPulse* m_pulse;
    QWidget* m_outer;
    QVariantAnimation* m_fade;
    bool m_active = false;
    double m_presence = 0;
    QImage m_inner;
    QImage m_outerImage;
    QSize m_drawnSize;
    LiveVersion m_drawnVersion = LiveVersion::live12;
};
