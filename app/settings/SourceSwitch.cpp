/*
 * Lets the user pick one of two sources by mouse or keyboard, with the bound value as the sole
 * record of the choice. Clicks and key presses meet in choose(), which writes the binding and then
 * has refresh() read it back and restyle both buttons. A change made to the value elsewhere
 * therefore shows after the next refresh().
 */
#include "settings/SourceSwitch.h"

#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QToolButton>

SourceSwitch::SourceSwitch(Binding<ZelkModel::Source> value, QWidget* parent)
    : QWidget(parent)
    , m_value(std::move(value))
    , m_audio(new QToolButton)
    , m_midi(new QToolButton)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 2, 2, 2);
    row->setSpacing(0);
    QFont font = TextStyles::font(TextStyle::caption);
    font.setWeight(QFont::DemiBold);
    // Audio is added first and so sits on the left, which is the order the Left and Right keys
    // rely on.
    for (auto [button, source] : { std::pair { m_audio, ZelkModel::Source::audio }, std::pair { m_midi, ZelkModel::Source::midi } }) {
        button->setText(segmentLabel(source));
        button->setFont(font);
        // The buttons refuse focus so that the switch itself is the one tab stop and its
        // keyPressEvent() gets the arrow keys.
        button->setFocusPolicy(Qt::NoFocus);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QToolButton::clicked, this, [this, source] { choose(source); });
        row->addWidget(button);
    }
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    refresh();
}

QToolButton* SourceSwitch::segmentButton(ZelkModel::Source source) const
{
    return source == ZelkModel::Source::audio ? m_audio : m_midi;
}

QString SourceSwitch::segmentLabel(ZelkModel::Source source)
{
    return source == ZelkModel::Source::audio ? QStringLiteral("Audio") : QStringLiteral("MIDI");
}

void SourceSwitch::choose(ZelkModel::Source source)
{
    m_value.set(source);
    refresh();
}

void SourceSwitch::refresh()
{
    const ZelkModel::Source current = m_value.get();
    const QString secondary = TextStyles::secondary(palette()).name(QColor::HexArgb);
    for (ZelkModel::Source source : { ZelkModel::Source::audio, ZelkModel::Source::midi }) {
        const bool on = source == current;
        segmentButton(source)->setStyleSheet(on
                ? QStringLiteral("QToolButton { color: white; background: #34c759; border: none; border-radius: 10px; padding: 4px 14px; }")
                : QStringLiteral("QToolButton { color: %1; background: transparent; border: none; border-radius: 10px; padding: 4px 14px; }")
                      .arg(secondary));
    }
    // The style sheets cover the two buttons; the capsule behind them is painted by this widget
    // and needs its own repaint.
    update();
}

void SourceSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.15);
    // The outline is the focus mark; without focus the capsule is a plain fill.
    p.setPen(hasFocus() ? QPen(TextStyles::secondary(palette()), 1) : Qt::NoPen);
    p.setBrush(fill);
    // The half-pixel inset puts the one-pixel outline inside the widget. A radius of half the
    // height makes the ends round: a height of 28 gives a rectangle of 27 and a radius of 13.5.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
}

void SourceSwitch::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    // The arrows name a side and don't wrap, so Left on Audio sets Audio again. Space is the key
    // that swaps the two.
    case Qt::Key_Left:
        choose(ZelkModel::Source::audio);
        return;
    case Qt::Key_Right:
        choose(ZelkModel::Source::midi);
        return;
    case Qt::Key_Space:
        choose(m_value.get() == ZelkModel::Source::audio ? ZelkModel::Source::midi : ZelkModel::Source::audio);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}
