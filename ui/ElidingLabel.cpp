/*
 * Draws a shortened copy of its text while text() keeps the whole, so the size hints do not shrink
 * with the cut.
 */
#include "ui/ElidingLabel.h"

#include <QPainter>

#include <algorithm>

ElidingLabel::ElidingLabel(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void ElidingLabel::setElideMode(Qt::TextElideMode mode)
{
    m_elide = mode;
    update();
}

QString ElidingLabel::shownText() const
{
    return fontMetrics().elidedText(text(), m_elide, std::min(width(), maximumWidth()));
}

QSize ElidingLabel::sizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // A text 80 px wide asks for 81, or for 60 under a maximum width of 60.
    return { std::min(metrics.horizontalAdvance(text()) + 1, maximumWidth()), metrics.height() };
}

QSize ElidingLabel::minimumSizeHint() const
{
    const QFontMetrics metrics = fontMetrics();
    // Room for two letters and the ellipsis, capped at the full hint so that a very short text
    // asks for no extra.
    return { std::min(metrics.horizontalAdvance(text().left(2) + QStringLiteral("\u2026")), sizeHint().width()),
        metrics.height() };
}

void ElidingLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
}
