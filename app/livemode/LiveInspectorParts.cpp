/*
 * Builds the small styled widgets that the inspector's blocks are put together from, and the
 * callbacks that carry a member row's edits to the Live model. Widgets are made without a parent,
 * so the layout they are added to gives them one.
 */
#include "LiveInspectorParts.h"

#include "LiveModeButton.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

namespace LiveInspectorParts {

QLabel* inspectorLabel(const QString& text, TextStyle style, const QColor& color, bool bold)
{
    auto* l = new QLabel(text);
    // Track and song names can hold characters that look like markup; plain text shows them as
    // typed.
    l->setTextFormat(Qt::PlainText);
    QFont f = TextStyles::font(style);
    if (bold)
        f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QToolButton* symbolButton(const QString& symbol, const QColor& color, const QString& help)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(14, 14), color)));
    b->setToolTip(help);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QString filledStyle(const QString& selector, const QColor& fill)
{
    // Both values go in with one arg call, so a percent sign in the selector is not taken for a
    // placeholder. HexArgb keeps the alpha: opaque red becomes #ffff0000.
    return QStringLiteral("%1 { background: %2; color: white; border-radius: 5px; padding: 3px 10px; } %1:focus { border: 1px solid palette(highlight); }")
        .arg(selector, fill.name(QColor::HexArgb));
}

// A label with a symbol in front, wrapping.
QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& color, QLabel** textOut)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(symbol, QSize(12, 12), color));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* words = inspectorLabel(text, TextStyle::caption, color);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    if (textOut)
        *textOut = words;
    return box;
}

QColor accentOf(const ZelkModel& order) { return LiveModeButton::accent(order.liveVersion()); }

LiveMemberRow::Callbacks memberCallbacks(ZelkLiveModel& live)
{
    // The callbacks can outlive the model; the QPointer turns null when it is destroyed, and later
    // edits then do nothing.
    QPointer<ZelkLiveModel> weak(&live);
    LiveMemberRow::Callbacks cb;
    cb.onMute = [weak](int64_t i, bool muted) { if (weak) weak->setMute(i, muted); };
    cb.onDb = [weak](int64_t i, double db) { if (weak) weak->setTrackDecibels(i, db); };
    cb.onVolume = [weak](int64_t i, double v) {
        if (!weak)
            return;
        // commitVolume gets only the track index, so the new value has to be set first.
        weak->setVolumeLocally(i, v);
        weak->commitVolume(i);
    };
    cb.onRename = [weak](int64_t i, const QString& name) { if (weak) weak->renameTrack(i, name); };
    cb.onToggleSend = [weak](int64_t i, int64_t r) { if (weak) weak->setSend(i, r); };
    return cb;
}

} // namespace LiveInspectorParts
