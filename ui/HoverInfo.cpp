/*
 * Shows hover cards for marked widgets through one shared floating panel. Each `HoverInfo` filters
 * its anchor's events, waits out its delay and calls the panel's `show` with its own id; the panel
 * fills its labels, works out a position and records that id as the owner. Hiding needs the same
 * id, while the panel's application-wide filter dismisses any card when windows or menus change.
 * `InfoGlyph` is a ready-made anchor that paints a symbol and carries its own `HoverInfo`.
 */
#include "HoverInfo.h"

#include "SymbolIcon.h"
#include "TextStyles.h"

#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cmath>

namespace {

std::function<Qt::MouseButtons()>& mouseButtonsSource()
{
    static std::function<Qt::MouseButtons()> source = [] { return QGuiApplication::mouseButtons(); };
    return source;
}

constexpr int cornerRadius = 10;
constexpr int innerPadding = 14;
constexpr int gap = 2;

// The card: material behind, a faint border inside a rounded rectangle, and clear padding
// around it all so the panel never clips its edge.
class HoverCard : public QWidget {
public:
    explicit HoverCard(QWidget* parent = nullptr)
        : QWidget(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const int pad = HoverInfoPanel::clearPadding;
        // The extra half pixel centres the 1 px border on whole pixels, so antialiasing doesn't
        // smear it over two.
        const QRectF box = QRectF(rect()).adjusted(pad + 0.5, pad + 0.5, -pad - 0.5, -pad - 0.5);
        QPainterPath path;
        path.addRoundedRect(box, cornerRadius, cornerRadius);
        QColor material = palette().color(QPalette::Window);
        material.setAlphaF(0.97f);
        painter.fillPath(path, material);
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(0.12f);
        painter.setPen(QPen(border, 1));
        painter.drawPath(path);
    }
};

} // namespace

HoverInfoPanel& HoverInfoPanel::shared()
{
    static HoverInfoPanel* panel = new HoverInfoPanel; // lives for the process
    return *panel;
}

HoverInfoPanel::HoverInfoPanel()
{
    // Filtering the application lets the panel see every window and menu without their
    // registering. It starts with the first call of `shared`, so menus shown earlier are not
    // counted.
    if (qApp)
        qApp->installEventFilter(this);
    // Another window taking the keyboard (a dialog, a file panel, another application) takes the
    // card's place: it belongs to the window under the pointer or the focus.
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(gui, &QGuiApplication::focusWindowChanged, this, [this](QWindow* focused) {
            if (!m_owner)
                return;
            // No focused window at all, as when another application comes forward, also dismisses
            // the card. The panel refuses focus, so showing it doesn't set this off.
            QWidget* anchorWindow = m_anchorWindow;
            if (!anchorWindow || !focused || focused != anchorWindow->windowHandle())
                dismiss();
        });
}

void HoverInfoPanel::dismiss()
{
    if (m_panel)
        m_panel->hide();
    // Without an owner `isShowing` is false and later `hide` calls do nothing, so the panel's own
    // state never outlasts the card.
    m_owner.reset();
    m_anchorWindow = nullptr;
}

void HoverInfoPanel::makePanel()
{
    auto* panel = new HoverCard;
    // Input passes through to the window under it, on every platform: the card only shows.
    panel->setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    panel->setAttribute(Qt::WA_ShowWithoutActivating);
    panel->setAttribute(Qt::WA_TransparentForMouseEvents);
    panel->setAttribute(Qt::WA_TranslucentBackground);
    panel->setAttribute(Qt::WA_NoSystemBackground);
    panel->setFocusPolicy(Qt::NoFocus);
    panel->setObjectName(QStringLiteral("hoverInfoPanel"));

    auto* column = new QVBoxLayout(panel);
    // The widths add up: 8 clear and 14 inner padding on both sides make 44, and with the detail's
    // 292 that is the window's 336. Change one of these constants and the others follow.
    const int margin = clearPadding + innerPadding;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(3);
    auto* titleRow = new QHBoxLayout;
    titleRow->setContentsMargins(0, 0, 0, 0);
    titleRow->setSpacing(5);
    m_icon = new QLabel;
    m_title = new QLabel;
    // Plain text keeps markup in a title or detail from being interpreted.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyles::font(TextStyle::headline));
    titleRow->addWidget(m_icon);
    titleRow->addWidget(m_title, 1);
    column->addLayout(titleRow);
    m_detail = new QLabel;
    m_detail->setTextFormat(Qt::PlainText);
    m_detail->setWordWrap(true);
    m_detail->setFont(TextStyles::font(TextStyle::callout));
    m_detail->setFixedWidth(cardWidth - 2 * innerPadding);
    // 20 px narrower than the detail, leaving room for the icon and the spacing beside it.
    m_title->setFixedWidth(cardWidth - 2 * innerPadding - 20);
    column->addWidget(m_detail);
    panel->setFixedWidth(cardWidth + 2 * clearPadding);
    m_panel = panel;
}

void HoverInfoPanel::show(const HoverInfoContent& content, HoverEdge edge, const QUuid& owner, const QRect& anchor, QWidget* anchorWindow)
{
    // While a menu is open nothing is shown and the request is dropped, not kept for later.
    if (m_menuOpen)
        return;
    if (!m_panel)
        makePanel();
    m_content = content;
    const int iconSize = QFontMetrics(m_title->font()).height();
    m_icon->setPixmap(SymbolIcon::pixmap(content.icon, QSize(iconSize, iconSize), content.color));
    m_icon->setVisible(!content.icon.isEmpty());
    m_title->setText(content.title);
    QPalette titlePalette = m_title->palette();
    titlePalette.setColor(QPalette::WindowText, content.color);
    m_title->setPalette(titlePalette);
    m_detail->setText(content.detail);
    m_detail->setVisible(!content.detail.isEmpty());
    QPalette detailPalette = m_detail->palette();
    detailPalette.setColor(QPalette::WindowText, TextStyles::secondary(m_panel->palette()));
    m_detail->setPalette(detailPalette);

    // Applies the new texts and hidden labels to the layout first, or the height asked for below
    // could be that of the previous card.
    m_panel->layout()->activate();
    // The height comes from the wrapped detail at the fixed 336 px; the size hint serves only when
    // the layout gives no height for that width.
    const QSize size(cardWidth + 2 * clearPadding, m_panel->layout()->heightForWidth(cardWidth + 2 * clearPadding) > 0
            ? m_panel->layout()->heightForWidth(cardWidth + 2 * clearPadding)
            : m_panel->sizeHint().height());

    QList<HoverScreen> screens;
    for (QScreen* screen : QGuiApplication::screens())
        screens.append({ screen->geometry(), screen->availableGeometry() });
    std::optional<HoverScreen> fallback;
    if (QScreen* primary = QGuiApplication::primaryScreen())
        fallback = HoverScreen { primary->geometry(), primary->availableGeometry() };
    const QPoint origin = placement(anchor, size, edge, screens, fallback);
    m_panel->setGeometry(QRect(origin, size));
    m_owner = owner;
    m_anchorWindow = anchorWindow;
    if (!m_panel->isVisible())
        m_panel->show();
    m_panel->raise();
    m_panel->update();
}

void HoverInfoPanel::hide(const QUuid& owner)
{
    // The pointer may go from one widget to the next, with the second card shown before the first
    // widget asks to hide. Its id no longer matches then, and the new card stays.
    if (!m_owner || *m_owner != owner)
        return;
    dismiss();
}

QPoint HoverInfoPanel::placement(const QRect& anchor, const QSize& card, HoverEdge edge,
    const QList<HoverScreen>& screens, const std::optional<HoverScreen>& fallback)
{
    const int w = card.width();
    const int h = card.height();
    const int left = anchor.x();
    // Computed from the width because QRect's `right()` and `bottom()` lie one pixel short of the
    // edge. The card's size includes its clear padding, so the painted border stands 8 px further
    // off than the gap.
    const int right = anchor.x() + anchor.width();
    const int top = anchor.y();
    const int bottom = anchor.y() + anchor.height();
    const int midX = left + anchor.width() / 2;
    const int midY = top + anchor.height() / 2;
    int x = 0;
    int y = 0;
    switch (edge) {
    case HoverEdge::top:
        x = midX - w / 2;
        y = top - h - gap;
        break;
    case HoverEdge::bottom:
        x = midX - w / 2;
        y = bottom + gap;
        break;
    case HoverEdge::leading:
        x = left - w - gap;
        y = midY - h / 2;
        break;
    case HoverEdge::trailing:
        x = right + gap;
        y = midY - h / 2;
        break;
    }
    std::optional<QRect> visible;
    // An anchor spanning two screens takes the first in the list, not the one holding most of it.
    for (const HoverScreen& screen : screens) {
        if (screen.frame.intersects(anchor)) {
            visible = screen.visible;
            break;
        }
    }
    if (!visible && fallback)
        visible = fallback->visible;
    if (visible) {
        const int minX = visible->x();
        const int maxX = visible->x() + visible->width();
        // An anchor at x 100, 20 wide, centres a 336 px card at 110 - 168 = -58, which a screen
        // starting at 0 moves to 0. If the card is wider than the visible area, the right edge
        // wins and the left runs over.
        x = std::min(std::max(x, minX), maxX - w);
        // Off the bottom: above the anchor; then off the top: below it.
        if (y + h > visible->y() + visible->height())
            y = top - h - gap;
        // Tested after the first flip, so it has the last word. With an anchor from y 850 to 870
        // and a card 100 high on a 900 px screen, 872 + 100 runs over and y becomes 850 - 100 - 2
        // = 748. If that were above the top, the card would go back below the anchor.
        if (y < visible->y())
            y = bottom + gap;
    }
    return { x, y };
}

bool HoverInfoPanel::eventFilter(QObject* watched, QEvent* event)
{
    const auto type = event->type();
    // A window moved under a card leaves the card pointing at nothing: it goes. So does the
    // card of a window that hides, closes or stops being the active one.
    if (m_owner && watched->isWidgetType() && watched != m_panel) {
        // The panel itself is excluded above: `show` moves it while the previous card still has an
        // owner, and that Move would dismiss the card being placed.
        auto* widget = static_cast<QWidget*>(watched);
        if (type == QEvent::Move && widget->isWindow() && !qobject_cast<QMenu*>(widget))
            dismiss();
        else if ((type == QEvent::Hide || type == QEvent::Close || type == QEvent::WindowDeactivate) && widget == m_anchorWindow)
            dismiss();
    }
    if (m_owner && type == QEvent::ApplicationDeactivate)
        dismiss();
    if ((type == QEvent::Show || type == QEvent::Hide) && watched->isWidgetType()) {
        if (auto* menu = qobject_cast<QMenu*>(watched); menu && menu->isWindow()) {
            if (type == QEvent::Show) {
                // Counted because submenus are windows too: with a menu and its submenu open,
                // closing the submenu leaves 1 and cards stay blocked.
                ++m_openMenus;
                m_menuOpen = true;
                dismiss();
            } else {
                // Held at zero, since a menu can hide without its showing having been counted.
                m_openMenus = std::max(0, m_openMenus - 1);
                m_menuOpen = m_openMenus > 0;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- the marked widget

HoverInfo::HoverInfo(QWidget* anchor, std::optional<HoverInfoContent> content, double delay, HoverEdge edge)
    : QObject(anchor)
    , m_anchor(anchor)
    , m_content(std::move(content))
    , m_delay(delay)
    , m_edge(edge)
    , m_id(QUuid::createUuid())
    , m_pending(new QTimer(this))
{
    m_pending->setSingleShot(true);
    // The hover state is checked again when the delay ends, so the timer alone never brings up a
    // card.
    connect(m_pending, &QTimer::timeout, this, [this] {
        if (m_hovering)
            showNow();
    });
    if (anchor) {
        anchor->setAttribute(Qt::WA_Hover);
        anchor->installEventFilter(this);
    }
}

// Only this widget's card goes; one that another widget has shown since stays.
HoverInfo::~HoverInfo() { HoverInfoPanel::shared().hide(m_id); }

bool HoverInfo::pending() const { return m_pending->isActive(); }

void HoverInfo::setMouseButtonsSource(std::function<Qt::MouseButtons()> source)
{
    // An empty function puts the real mouse state back.
    mouseButtonsSource() = source ? std::move(source) : [] { return QGuiApplication::mouseButtons(); };
}

void HoverInfo::hoverChanged(bool hovering)
{
    m_hovering = hovering;
    // Each change starts over: leaving cancels a waiting card, and entering again waits the full
    // delay.
    m_pending->stop();
    if (!hovering) {
        HoverInfoPanel::shared().hide(m_id);
        return;
    }
    if (m_delay <= 0) {
        showNow();
        return;
    }
    // Seconds to whole milliseconds: 0.12 becomes 120.
    m_pending->start(int(std::lround(m_delay * 1000)));
}

void HoverInfo::showNow()
{
    // No card comes up during a press or a drag. The request is dropped, so releasing the button
    // doesn't show it either.
    if (mouseButtonsSource()() != Qt::NoButton)
        return;
    if (!m_content)
        return;
    QWidget* anchor = m_anchor;
    if (!anchor || !anchor->isVisible() || !anchor->window())
        return;
    const QRect rect(anchor->mapToGlobal(QPoint(0, 0)), anchor->size());
    HoverInfoPanel::shared().show(*m_content, m_edge, m_id, rect, anchor->window());
}

bool HoverInfo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_anchor) {
        switch (event->type()) {
        case QEvent::Enter:
            hoverChanged(true);
            break;
        case QEvent::Leave:
            hoverChanged(false);
            break;
        case QEvent::Hide:
            // Cleared here without counting on a Leave event, so a waiting timer can't act for a
            // hidden widget.
            m_hovering = false;
            m_pending->stop();
            HoverInfoPanel::shared().hide(m_id);
            break;
        case QEvent::FocusIn:
            // Focus shows the card at once, without the delay that applies to the pointer.
            if (m_showsOnFocus && static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
                showNow();
            break;
        case QEvent::FocusOut:
            // A card the pointer is still resting on outlives the focus.
            if (m_showsOnFocus && !m_hovering)
                HoverInfoPanel::shared().hide(m_id);
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

// ---- the info glyph

InfoGlyph::InfoGlyph(const HoverInfoContent& content, QWidget* parent)
    : QWidget(parent)
    , m_content(content)
    , m_hover(new HoverInfo(this, content, delay, HoverEdge::bottom))
{
    // The glyph is only painted, so the title is what assistive tools can read.
    setAccessibleName(content.title);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
}

void InfoGlyph::setContent(const HoverInfoContent& content)
{
    // Equal content skips the repaint; otherwise the glyph's copy and its card's are changed
    // together.
    if (content == m_content)
        return;
    m_content = content;
    m_hover->setContent(content);
    setAccessibleName(content.title);
    update();
}

QSize InfoGlyph::sizeHint() const { return { 16, 16 }; }

void InfoGlyph::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const int side = 11;
    // Requested in device pixels, 22x22 at a ratio of 2, then tagged with that ratio so it draws
    // sharp at 11x11.
    const QPixmap pixmap = SymbolIcon::pixmap(m_content.icon, QSize(side, side) * devicePixelRatioF(), m_content.color);
    QPixmap scaled = pixmap;
    scaled.setDevicePixelRatio(devicePixelRatioF());
    painter.drawPixmap(QPoint((width() - side) / 2, (height() - side) / 2), scaled);
}
