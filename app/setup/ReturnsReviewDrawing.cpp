// The Returns page's small drawings: the route dots, the colour swatches, and the icons, colours
// and menu-button labels its rows share.
#include "ReturnsReviewView.h"

#include "common/Indicators.h"

#include "ui/AbletonPalette.h"
#include "ui/RenderPulse.h"
#include "ui/ElidingLabel.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QToolButton>

// A menu button's label: the name cut at its tail, room, then the trailing parts; the parts take
// no clicks, the button under them does.
ElidingLabel* ReturnsReviewView::buttonLabel(QToolButton* button, const QString& nameObject, const QString& text, TextStyle style, int spacing,
                                             std::initializer_list<QWidget*> trailing)
{
    // The layout sits on the button itself. Its stretch goes to the name, so spare width lands
    // there and the trailing parts stay at the right edge.
    auto* label = new QHBoxLayout(button);
    label->setContentsMargins(6, 2, 6, 2);
    label->setSpacing(spacing);
    auto* name = new ElidingLabel;
    name->setObjectName(nameObject);
    name->setFont(TextStyles::font(style));
    name->setText(text);
    // Without this the full text could set the least width; at zero the name can shrink and be cut
    // instead.
    name->setMinimumWidth(0);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(name, 1);
    label->addSpacing(2);
    for (QWidget* part : trailing) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(part);
    }
    // A tool button sizes itself by its own text and icon, not by a layout placed on it, so the
    // height the parts need, margins included, is set by hand.
    button->setMinimumHeight(label->sizeHint().height());
    return name;
}

QIcon ReturnsReviewView::symbol(const QString& name, const QColor& color, int size)
{
    return QIcon(SymbolIcon::pixmap(name, QSize(size, size), color));
}

// A song header's lead: its chevron in a frame 10 wide, then a dot 9 by 9 in the song's colour.
QIcon ReturnsReviewView::songHeaderLead(const QString& chevron, const QColor& chevronColor, const QColor& songColor)
{
    // Chevron frame, gap and dot make 25. The pixmap holds 50 by 20 pixels at ratio 2, so the
    // painter below works in a space of 25 by 10 and the icon stays sharp on dense screens.
    const int width = 10 + 6 + 9;
    QPixmap pixmap(width * 2, 10 * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The empty source rectangle means the whole pixmap.
    painter.drawPixmap(QRectF(0.5, 0.5, 9, 9), SymbolIcon::pixmap(chevron, QSize(9, 9), chevronColor), QRectF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(songColor);
    // The dot starts at 10 + 6 = 16 and ends at 25, the right edge; the half point above and below
    // centres 9 in a height of 10.
    painter.drawEllipse(QRectF(16, 0.5, 9, 9));
    return QIcon(pixmap);
}

QIcon ReturnsReviewView::dotIcon(const QColor& color, int size)
{
    // Drawn at twice the size and marked as ratio 2, so the circle below is given in plain points.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return QIcon(pixmap);
}

QString ReturnsReviewView::rgba(const QColor& color, double alpha)
{
    // Alpha is written as a fraction from 0 to 1, unlike the three channels: orange at a tenth
    // gives rgba(255,149,0,0.1).
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

// ---- RouteDot

RouteDot::RouteDot(int diameter, QColor fill, bool ringed, QWidget* parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
    , m_fill(std::move(fill))
    , m_ringed(ringed)
{
    // sizeHint reads m_diameter, which the initialiser list has already set by now.
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

// One point of room on each side for the outline: a dot of 8 asks for 10 by 10. The focus pen, 2
// wide, reaches exactly that far.
QSize RouteDot::sizeHint() const { return QSize(m_diameter + 2, m_diameter + 2); }

void RouteDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.3f);
    painter.setPen(m_ringed ? QPen(ring, 1) : Qt::NoPen);
    // The focus pen replaces the ring's pen, so a focused dot shows one outline and not two.
    if (hasFocus())
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(1, 1, m_diameter, m_diameter));
}

// ---- ColorSwatch

ColorSwatch::ColorSwatch(int64_t color, Border border, QColor accent, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_border(border)
    , m_accent(std::move(accent))
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    // A pulse exists for shared colours alone and covers the same 13 by 13 square that paintEvent
    // fills. With the other borders m_pulse is null, which isPulsing checks first.
    if (border == Border::shared) {
        m_pulse = new PulsingBorder(QColor(255, 149, 0), this);
        m_pulse->setGeometry(2, 2, 13, 13);
    }
}

bool ColorSwatch::isPulsing() const { return m_pulse && m_pulse->pulse()->spec().active; }

// The square of 13 plus 2 on each side, where the focus frame is drawn.
QSize ColorSwatch::sizeHint() const { return QSize(17, 17); }

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(2, 2, 13, 13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AbletonPalette::color(int(m_color)));
    painter.drawRoundedRect(square, 3, 3);
    QColor line;
    double width = 1;
    switch (m_border) {
    case Border::shared:
        // Drawn by the pulsing border over the square.
        line = Qt::transparent;
        width = 2;
        break;
    case Border::differs:
        line = m_accent;
        width = 2;
        break;
    case Border::faint:
        line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.25f);
        break;
    }
    painter.setPen(QPen(line, width));
    painter.setBrush(Qt::NoBrush);
    // The outline is drawn on the middle of its pen, so the square is inset by half the width. At
    // width 2 the path runs from 3 to 14 and the ink from 2 to 15, just inside the square.
    painter.drawRoundedRect(square.adjusted(width / 2, width / 2, -width / 2, -width / 2), 3, 3);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        // The frame's ink lies between 0 and 1 at the edge, leaving a gap of 1 before the square.
        painter.drawRoundedRect(QRectF(0.5, 0.5, 16, 16), 4, 4);
    }
}
