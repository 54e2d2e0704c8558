/*
 * Paints a version capsule whose colours, help text and glow all follow one flag, whether an
 * update is available. Both setters end in follow(), which brings the tooltip, accessible name and
 * pulse in line with that flag and the text. The colour getters read the flag and palette when
 * asked, so a repaint is enough to show a change. The glow is a separate widget laid over the
 * button and sized by hand.
 */
#include "UpdatePill.h"

#include "RenderPulse.h"
#include "TextStyles.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>

namespace {

QColor orange(double alpha)
{
    QColor c(255, 149, 0);
    c.setAlphaF(float(alpha));
    return c;
}

QFont pillFont() { return TextStyles::rounded(11, QFont::DemiBold); }

void drawCapsule(QPainter& painter, const QRectF& rect, const QColor& fill, const QColor& outline)
{
    // Leaves room for half of the 1 px outline, which is centred on the edge.
    const QRectF inner = rect.adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = inner.height() / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(inner, radius, radius);
    // A fully transparent outline is skipped, which is what the idle pill passes.
    if (outline.alpha() > 0) {
        painter.setPen(QPen(outline, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(inner, radius, radius);
    }
}

// The pulsing glow over the capsule.
class PillGlow : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        drawCapsule(painter, QRectF(rect()), orange(0.2), orange(0.6));
    }
};

} // namespace

// The pulse must exist before setVersion(), because follow() uses it.
UpdatePill::UpdatePill(const QString& version, const QString& idleHelp, QWidget* parent)
    : PressButton(parent)
    , m_idleHelp(idleHelp)
    , m_pulse(new RenderPulse(new PillGlow, this))
{
    setCursor(Qt::PointingHandCursor);
    setFont(pillFont());
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_pulse->hide();
    setVersion(version);
    follow();
}

void UpdatePill::setVersion(const QString& version)
{
    // follow() drops exactly one character to get the bare version back, so the prefix must stay
    // one character long.
    setText(QStringLiteral("v") + version);
    follow();
    updateGeometry();
    update();
}

void UpdatePill::setUpdateAvailable(bool available)
{
    if (m_available == available)
        return;
    m_available = available;
    follow();
}

void UpdatePill::follow()
{
    // Set before the accessible name, which reads the tooltip back.
    setToolTip(m_available ? QStringLiteral("A new version is available") : m_idleHelp);
    // What it is and what a press does: "Version 1.2, Check for Updates…".
    setAccessibleName(QStringLiteral("Version ") + text().mid(1) + QStringLiteral(", ") + toolTip());
    m_pulse->setGeometry(rect());
    m_pulse->apply({ m_available, 0, 1, 1.2 });
    m_pulse->setVisible(m_available);
    update();
}

QColor UpdatePill::textColor() const { return m_available ? orange(1) : TextStyles::secondary(palette()); }

QColor UpdatePill::fillColor() const
{
    if (m_available)
        return orange(0.1);
    QColor c = TextStyles::secondary(palette());
    // Replaces the 0.55 alpha of the secondary colour, leaving a faint tint of the text colour.
    c.setAlphaF(0.14f);
    return c;
}

QColor UpdatePill::outlineColor() const { return orange(m_available ? 0.25 : 0); }

// The object exists all along; callers get it only while an update is available.
RenderPulse* UpdatePill::pulse() const { return m_available ? m_pulse : nullptr; }

QSize UpdatePill::sizeHint() const
{
    const QFontMetrics metrics(font());
    // Adds 5 px on each side and 1 px above and below: a text of 30 × 14 gives 40 × 16.
    return { metrics.horizontalAdvance(text()) + 10, metrics.height() + 2 };
}

void UpdatePill::paintContent(QPainter& painter, const QRectF& rect)
{
    drawCapsule(painter, rect, fillColor(), outlineColor());
    painter.setPen(textColor());
    painter.setFont(font());
    painter.drawText(rect, Qt::AlignCenter, text());
}

// Keeps the glow on the capsule when the size changes after the last follow().
void UpdatePill::resizeEvent(QResizeEvent*) { m_pulse->setGeometry(rect()); }

void UpdatePill::changeEvent(QEvent* event)
{
    // The idle colours come from the palette, so they must be drawn anew.
    if (event->type() == QEvent::PaletteChange)
        update();
    PressButton::changeEvent(event);
}
