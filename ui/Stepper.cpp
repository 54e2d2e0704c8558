/*
 * Shows a whole number that buttons and keys move within a fixed range. Both go through stepBy(),
 * which emits valueChanged only if the clamped value differs, while setValue() clamps without a
 * signal. Changes of value, label text or enabled state all end in refresh(), which sets the label
 * and both buttons from the current state.
 */
#include "ui/Stepper.h"

#include "ui/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

// A maximum below the minimum is raised to it, since std::clamp needs ordered bounds. The start is
// the value in range nearest to 0: 1 for 1 to 16, 0 for -5 to 5.
Stepper::Stepper(int minimum, int maximum, QWidget* parent)
    : QWidget(parent)
    , m_minimum(minimum)
    , m_maximum(std::max(minimum, maximum))
    , m_value(std::clamp(0, minimum, m_maximum))
    , m_text([](int v) { return QString::number(v); })
    , m_label(new QLabel)
    , m_minus(new QToolButton)
    , m_plus(new QToolButton)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QFont digits = TextStyles::monospaced(TextStyles::font(TextStyle::caption).pixelSize());
    m_label->setFont(digits);
    m_label->setTextFormat(Qt::PlainText);
    m_minus->setText(QStringLiteral("\u2212"));
    m_plus->setText(QStringLiteral("+"));
    for (QToolButton* b : { m_minus, m_plus }) {
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedSize(22, 20);
        // A button held down keeps emitting clicked, so the value goes on stepping.
        b->setAutoRepeat(true);
    }
    m_minus->setAccessibleName(QStringLiteral("Decrease"));
    m_plus->setAccessibleName(QStringLiteral("Increase"));
    row->addWidget(m_label);
    row->addWidget(m_minus);
    row->addWidget(m_plus);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_minus, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(m_plus, &QToolButton::clicked, this, [this] { stepBy(1); });
    refresh();
}

void Stepper::setValue(int value)
{
    m_value = std::clamp(value, m_minimum, m_maximum);
    refresh();
}

void Stepper::setLabelText(std::function<QString(int)> text)
{
    // The function must be callable, as refresh() calls it at once.
    m_text = std::move(text);
    refresh();
}

void Stepper::stepBy(int steps)
{
    const int next = std::clamp(m_value + steps, m_minimum, m_maximum);
    if (next == m_value)
        return;
    m_value = next;
    refresh();
    emit valueChanged(m_value);
}

void Stepper::keyPressEvent(QKeyEvent* event)
{
    // These keys count as handled even at the end of the range, so they do not pass on to the
    // parent there.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
    case Qt::Key_Plus:
        stepBy(1);
        return;
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Minus:
        stepBy(-1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void Stepper::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // refresh() mixes the stepper's own enabled state into the buttons, so without this they would
    // stay disabled after the stepper is enabled again.
    if (event->type() == QEvent::EnabledChange)
        refresh();
}

void Stepper::refresh()
{
    m_label->setText(m_text(m_value));
    m_minus->setEnabled(isEnabled() && m_value > m_minimum);
    m_plus->setEnabled(isEnabled() && m_value < m_maximum);
}
