/*
 * Shows a muted flag as icon and tooltip and reports clicks through a callback. A click doesn't
 * flip the flag: the owner passes the new state to setMuted().
 */
#include "LiveMuteButton.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

LiveMuteButton::LiveMuteButton(bool muted, std::function<void()> action, QWidget* parent)
    : QToolButton(parent)
    , m_muted(muted)
{
    setAutoRaise(true);
    setFixedWidth(22);
    setFocusPolicy(Qt::StrongFocus);
    connect(this, &QToolButton::clicked, this, [action = std::move(action)] { action(); });
    follow();
}

void LiveMuteButton::setMuted(bool muted)
{
    // An unchanged value returns before the icon is rendered again.
    if (muted == m_muted)
        return;
    m_muted = muted;
    follow();
}

void LiveMuteButton::follow()
{
    setIcon(QIcon(SymbolIcon::pixmap(m_muted ? QStringLiteral("speaker.slash.fill") : QStringLiteral("speaker.wave.2.fill"), QSize(14, 14),
        m_muted ? QColor(Qt::red) : TextStyles::secondary(palette()))));
    setToolTip(m_muted ? QStringLiteral("Unmute") : QStringLiteral("Mute"));
}
