#pragma once
// Small marks several screens share: a pulsing border over a box, the "NS" no-shift badge, the
// line that shows where a dragged item will land, and the plain rule between parts of a page.
#include <QColor>
#include <QWidget>

class QFrame;
class RenderPulse;
class ZelkModel;

// A border pulsing over its parent's rectangle (or wherever it is placed); takes no clicks.
class PulsingBorder : public QWidget {
    Q_OBJECT
public:
    PulsingBorder(const QColor& color, QWidget* parent = nullptr);
    RenderPulse* pulse() const { return m_pulse; }
    QColor color() const { return m_color; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QColor m_color;
    RenderPulse* m_pulse;
};

class NSBadge : public QWidget {
    Q_OBJECT
public:
    explicit NSBadge(bool on, QWidget* parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on);
    QColor textColor() const;
    QColor fillColor() const;
    QColor outlineColor() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_on;
};

// A 3-px accent capsule with a dot at its leading end, in the accent of the model's Live version.
class InsertionLine : public QWidget {
    Q_OBJECT
public:
    explicit InsertionLine(ZelkModel& model, QWidget* parent = nullptr);
    QColor color() const;

    QSize sizeHint() const override { return { 40, 9 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ZelkModel& m_model;
};

// A plain horizontal line across the width.
QFrame* plainDivider();
