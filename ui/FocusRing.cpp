/*
 * Follows the keyboard focus inside a host widget and paints a ring on a layer above it. Focus
 * events seen through an application-wide filter go to `follow`, which picks the control and its
 * row and watches the ancestors that can shift them. Later changes go through `place`, which
 * gathers them into one deferred `placeNow`; that recomputes the rectangles which `paintEvent`
 * only reads.
 */
#include "FocusRing.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QTimer>

namespace {

const char* rowProperty = "tressomFocusRow";

bool typedInto(const QWidget* widget)
{
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) || qobject_cast<const QTextEdit*>(widget)
        || qobject_cast<const QPlainTextEdit*>(widget))
        return true;
    // A combo box counts only while editable; otherwise a click on it is treated like one on a
    // button.
    const auto* combo = qobject_cast<const QComboBox*>(widget);
    return combo && combo->isEditable();
}

} // namespace

FocusRing::FocusRing(QWidget* host)
    : QWidget(host)
{
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(host->rect());
    host->installEventFilter(this);
    qApp->installEventFilter(this);
    // This signal carries no focus reason, so it only clears the ring when focus leaves the host's
    // descendants; gains arrive as FocusIn in the filter.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (!now || now == parentWidget() || !parentWidget()->isAncestorOf(now))
            follow(nullptr, Qt::OtherFocusReason);
    });
    show();
}

void FocusRing::markRow(QWidget* row) { row->setProperty(rowProperty, true); }

bool FocusRing::isRow(const QWidget* widget) { return widget && widget->property(rowProperty).toBool(); }

bool FocusRing::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    QWidget* host = parentWidget();
    if (watched == host && type == QEvent::Resize) {
        setGeometry(host->rect());
        place();
    } else if (type == QEvent::FocusIn && watched->isWidgetType() && watched != this) {
        auto* widget = static_cast<QWidget*>(watched);
        // The host itself (a dialog holding the focus) has no ring: the window shows it.
        if (widget != host && host->isAncestorOf(widget))
            follow(widget, static_cast<QFocusEvent*>(event)->reason());
    } else if (type == QEvent::FocusOut && watched == m_target) {
        // The target and its watches stay until the next `follow`; only the ring goes.
        m_shown = false;
        place();
    } else if ((type == QEvent::Move || type == QEvent::Resize || type == QEvent::Show || type == QEvent::Hide)
        && m_watched.contains(static_cast<QWidget*>(watched->isWidgetType() ? watched : nullptr))) {
        // Many moves come at once while a list scrolls or lays out: placed once after them.
        place();
    }
    return QWidget::eventFilter(watched, event);
}

void FocusRing::unwatch()
{
    for (const QPointer<QWidget>& widget : std::as_const(m_watched))
        if (widget)
            widget->removeEventFilter(this);
    m_watched.clear();
}

void FocusRing::watch(QWidget* widget)
{
    // A control gets no Move event when an ancestor shifts it, so each one is watched. The walk
    // stops before the host, whose filter from the constructor must survive `unwatch`.
    for (QWidget* up = widget; up && up != parentWidget(); up = up->parentWidget()) {
        up->installEventFilter(this);
        m_watched.append(up);
    }
}

void FocusRing::follow(QWidget* focused, Qt::FocusReason reason)
{
    unwatch();
    m_target = focused;
    m_row = nullptr;
    m_shown = focused && (reason != Qt::MouseFocusReason || typedInto(focused));
    if (focused) {
        // Starts at the control itself, so a marked row holding the focus is its own row; the
        // nearest mark wins.
        for (QWidget* up = focused; up && up != parentWidget(); up = up->parentWidget())
            if (isRow(up)) {
                m_row = up;
                break;
            }
        watch(focused);
    }
    place();
}

QRect FocusRing::visiblePart(QWidget* widget, int outset) const
{
    QWidget* host = parentWidget();
    // A control at (0, 0) of 80x24 with outset 4 gives (-4, -4) 88x32, which the host then cuts to
    // (0, 0) 84x28.
    QRect part = QRect(widget->mapTo(host, QPoint(0, 0)), widget->size()).adjusted(-outset, -outset, outset, outset);
    for (QWidget* up = widget->parentWidget(); up && up != host; up = up->parentWidget())
        part &= QRect(up->mapTo(host, QPoint(0, 0)), up->size());
    return part & host->rect();
}

void FocusRing::place()
{
    // Always after the events of the moment: focus moves while widgets are being destroyed (a
    // row remade), and a widget half taken down can't be measured.
    if (m_placeQueued)
        return;
    m_placeQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared first, so a change during the placing can queue another.
        m_placeQueued = false;
        placeNow();
    });
}

void FocusRing::placeNow()
{
    const QRect before = m_ringFull | m_rowFull;
    m_ring = m_rowRing = m_ringFull = m_rowFull = QRect();
    QWidget* target = m_target;
    // A control moved to another parent or window since it took the focus is no longer here.
    QWidget* host = parentWidget();
    if (target && (target == host || !host->isAncestorOf(target)))
        target = nullptr;
    if (m_row && (m_row == host || !host->isAncestorOf(m_row)))
        m_row = nullptr;
    // Tested without the outset: a control scrolled wholly out of view gets no ring, even if its
    // margin would still show.
    if (m_shown && target && target->isVisible() && !visiblePart(target, 0).isEmpty()) {
        const int out = gap + width;
        // The full rectangle gives the shape and the visible part only the clip, so a
        // half-scrolled control shows a cut ring, not a smaller closed one.
        m_ringFull = QRect(target->mapTo(parentWidget(), QPoint(0, 0)), target->size()).adjusted(-out, -out, out, out);
        m_ring = visiblePart(target, out);
        if (QWidget* row = m_row; row && row->isVisible()) {
            m_rowFull = QRect(row->mapTo(parentWidget(), QPoint(0, 0)), row->size()).adjusted(-1, -1, 1, 1);
            m_rowRing = visiblePart(row, 1);
        }
    }
    // Siblings added since the last placing would otherwise cover the layer.
    raise();
    const QRect now = m_ringFull | m_rowFull;
    // Both areas are repainted, the old one to erase the ring that was there.
    if (!before.isNull() || !now.isNull())
        update(before | now);
}

void FocusRing::paintEvent(QPaintEvent*)
{
    if (m_ring.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor accent = parentWidget()->palette().color(QPalette::Highlight);
    if (!m_rowRing.isEmpty()) {
        painter.save();
        painter.setClipRect(m_rowRing);
        QColor faint = accent;
        faint.setAlphaF(0.55f);
        painter.setPen(QPen(faint, 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(m_rowFull).adjusted(0.75, 0.75, -0.75, -0.75), 9, 9);
        painter.restore();
    }
    painter.setClipRect(m_ring);
    painter.setPen(QPen(accent, width));
    painter.setBrush(Qt::NoBrush);
    const double half = width / 2.0;
    // Inset by half the pen, the 2 px stroke fills the outer 2 of the 4 px margin and leaves the
    // gap of 2 clear.
    painter.drawRoundedRect(QRectF(m_ringFull).adjusted(half, half, -half, -half), 6, 6);
}
