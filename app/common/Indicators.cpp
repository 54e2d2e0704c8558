/*
 * Draws the small shared marks with QPainter. PulsingBorder leaves the painting to a BorderShape
 * handed to a RenderPulse and only keeps that pulse at its own size. NSBadge and InsertionLine
 * work out their colours when they paint, so a change of state needs just an update().
 */
#include "Indicators.h"

#include "model/ZelkModel.h"
#include "ui/RenderPulse.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QFontMetrics>
#include <QFrame>
#include <QPainter>

namespace {

// The 2-pixel pen is centred on the outline, so the rectangle is drawn in by 1 on each side to
// keep the whole stroke inside the widget.
class BorderShape : public QWidget {
public:
    explicit BorderShape(QColor color)
        : m_color(color)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(m_color, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 3, 3);
    }

private:
    QColor m_color;
};

} // namespace

PulsingBorder::PulsingBorder(const QColor& color, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_pulse(new RenderPulse(new BorderShape(color), this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_pulse->apply({ true, 1.0, 0.3, 0.6 });
    // The parent's rectangle is taken once, here; this class does not track later resizes of the
    // parent.
    if (parent)
        setGeometry(parent->rect());
}

void PulsingBorder::resizeEvent(QResizeEvent*) { m_pulse->setGeometry(rect()); }

NSBadge::NSBadge(bool on, QWidget* parent)
    : QWidget(parent)
    , m_on(on)
{
    QFont f = TextStyles::rounded(9, QFont::Bold);
    setFont(f);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// A repaint is enough, since the size hint depends on the font and the fixed text, not on the
// state.
void NSBadge::setOn(bool on)
{
    m_on = on;
    update();
}

QColor NSBadge::textColor() const { return m_on ? QColor(Qt::black) : TextStyles::secondary(palette()); }
QColor NSBadge::fillColor() const { return m_on ? QColor(Qt::yellow) : QColor(Qt::transparent); }

QColor NSBadge::outlineColor() const
{
    if (m_on)
        return Qt::transparent;
    QColor c = TextStyles::secondary(palette());
    // Halves whatever opacity the secondary colour already has, so 0.6 would become 0.3.
    c.setAlphaF(c.alphaF() * 0.5f);
    return c;
}

// Leaves 4 pixels on either side of the text and 1 above and below; the fixed size policy makes
// this the badge's size in a layout.
QSize NSBadge::sizeHint() const
{
    const QFontMetrics metrics(font());
    return { metrics.horizontalAdvance(QStringLiteral("NS")) + 8, metrics.height() + 2 };
}

void NSBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset centres the 1-pixel outline on whole pixels and keeps it within the
    // widget. When on, the outline's alpha is 0 and no pen is used.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(outlineColor().alpha() > 0 ? QPen(outlineColor(), 1) : Qt::NoPen);
    painter.setBrush(fillColor());
    painter.drawRoundedRect(box, 3, 3);
    painter.setPen(textColor());
    painter.drawText(rect(), Qt::AlignCenter, QStringLiteral("NS"));
}

InsertionLine::InsertionLine(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(9);
    // The colour is not stored: the repaint reads the Live version again through color().
    connect(&m_model, &ZelkModel::liveVersionChanged, this, qOverload<>(&QWidget::update));
}

QColor InsertionLine::color() const { return VersionAccent::of(m_model.liveVersion()); }

void InsertionLine::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor accent = color();
    // With the fixed height of 9, midY is 4.5: the glow covers 2 to 7, the capsule 3 to 6 and the
    // dot 1 to 8. The inset of 6 leaves room for the glow, which reaches 1 pixel past each end.
    const QRectF line = QRectF(rect()).adjusted(6, 0, -6, 0);
    const double midY = line.center().y();
    // A faint glow in the accent under the line and its dot.
    QColor glow = accent;
    glow.setAlphaF(0.25f);
    painter.setPen(Qt::NoPen);
    painter.setBrush(glow);
    painter.drawRoundedRect(QRectF(line.left() - 1, midY - 2.5, line.width() + 2, 5), 2.5, 2.5);
    painter.setBrush(accent);
    painter.drawRoundedRect(QRectF(line.left(), midY - 1.5, line.width(), 3), 1.5, 1.5);
    painter.drawEllipse(QRectF(line.left(), midY - 3.5, 7, 7));
}

// Returned without a parent, so the caller owns it until it is put in a layout or given one.
QFrame* plainDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}
