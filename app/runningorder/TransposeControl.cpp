/*
 * Shows a song's transposition between a minus and a plus button. A click takes the next value
 * from stepDown or stepUp and hands it to `write`; the click itself leaves the number alone, and
 * only setSemis changes it, together with which buttons can be used. When not live, the buttons
 * look the same but let mouse and key events through to the parent.
 */
#include "TransposeControl.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

StepButton::StepButton(const QString& symbol, bool live, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
    , m_live(live)
{
    setFocusPolicy(live ? Qt::TabFocus : Qt::NoFocus);
    setFixedSize(sizeHint());
}

// Only a live button dims at the end of the range; a look-alike is drawn at full strength even
// when disabled.
double StepButton::faceOpacity() const { return m_live && !isEnabled() ? 0.4 : 1.0; }

void StepButton::mousePressEvent(QMouseEvent* event)
{
    if (m_live)
        QAbstractButton::mousePressEvent(event);
    else
        event->ignore();
}

void StepButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_live)
        QAbstractButton::mouseReleaseEvent(event);
    else
        event->ignore();
}

void StepButton::keyPressEvent(QKeyEvent* event)
{
    if (m_live)
        QAbstractButton::keyPressEvent(event);
    else
        event->ignore();
}

void StepButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(faceOpacity());
    const bool pressed = m_live && isDown();
    const QRectF r = QRectF(rect());
    // Moving the origin to the centre and back makes the pressed face shrink around its middle
    // instead of towards the top left corner.
    painter.translate(r.center());
    const double scale = pressed ? 0.97 : 1.0;
    painter.scale(scale, scale);
    painter.translate(-r.center());
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(pressed ? 0.2 : 0.09);
    QPainterPath face;
    face.addRoundedRect(r, 6, 6);
    painter.fillPath(face, fill);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        painter.setPen(QPen(ring, 1.5));
        painter.drawPath(face);
    }
    const QPixmap glyph = SymbolIcon::pixmap(m_symbol, QSize(15, 15), palette().color(QPalette::WindowText));
    painter.drawPixmap(QPointF(r.center().x() - 7.5, r.center().y() - 7.5), glyph);
}

QString TransposeControl::valueText(int64_t semis)
{
    if (semis == 0)
        return QStringLiteral("0");
    // A negative number brings its own sign; only positive ones need it added, so 3 reads "+3".
    if (semis < 0)
        return QString::number(semis);
    return QStringLiteral("+") + QString::number(semis);
}

TransposeControl::TransposeControl(int64_t semis, bool live, std::function<void(int64_t)> write, QWidget* parent)
    : QWidget(parent)
    , m_semis(semis)
    , m_minus(new StepButton(QStringLiteral("minus"), live))
    , m_value(new QLabel(valueText(semis)))
    , m_plus(new StepButton(QStringLiteral("plus"), live))
{
    setToolTip(QStringLiteral("Transpose this song in semitones"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    QFont font = TextStyles::monospaced(15);
    font.setWeight(QFont::DemiBold);
    m_value->setFont(font);
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setFixedWidth(30);
    row->addWidget(m_minus);
    row->addWidget(m_value);
    row->addWidget(m_plus);
    m_minus->setObjectName(QStringLiteral("transposeMinus"));
    m_plus->setObjectName(QStringLiteral("transposePlus"));
    // Sets which buttons are enabled from the start, so a control opened at 12 already has plus
    // switched off.
    setSemis(semis);
    if (live && write) {
        connect(m_minus, &QAbstractButton::clicked, this, [this, write] { write(stepDown(m_semis)); });
        connect(m_plus, &QAbstractButton::clicked, this, [this, write] { write(stepUp(m_semis)); });
    }
}

void TransposeControl::setSemis(int64_t semis)
{
    m_semis = semis;
    m_value->setText(valueText(semis));
    // A button losing its use hands the focus to its twin rather than to the window.
    const bool minusFocused = m_minus->hasFocus();
    const bool plusFocused = m_plus->hasFocus();
    // Minus works down to -11 and is off at -12; plus works up to 11 and is off at 12. Qt takes
    // the focus from a widget as it is disabled, so both flags must be read before these calls.
    m_minus->setEnabled(semis >= -11);
    m_plus->setEnabled(semis < 12);
    if (plusFocused && !m_plus->isEnabled() && m_minus->isEnabled())
        m_minus->setFocus(Qt::OtherFocusReason);
    if (minusFocused && !m_minus->isEnabled() && m_plus->isEnabled())
        m_plus->setFocus(Qt::OtherFocusReason);
}

QString TransposeControl::shownValue() const { return m_value->text(); }
