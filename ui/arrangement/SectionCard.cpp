/*
 * Draws one section as a painted card with child buttons on top, driven by a single copy of
 * Values. setValues() compares the new values with the old, drops the cached waveform when its
 * inputs changed, then updates the controls and schedules a repaint. paintEvent() redraws the
 * waveform into its pixmap if that was dropped and otherwise reuses it. Clicks leave as signals
 * and do not alter Values, so the card changes its look when the host calls setValues() again. The
 * badges are painted, not widgets, so event() repeats their geometry for the tooltips.
 */
#include "ui/arrangement/SectionCard.h"

#include "document/ClipLabels.h"
#include "ui/AbletonPalette.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/InsertDot.h"
#include "ui/arrangement/TrimPreview.h"

#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace {

// The same number as Qt's QWIDGETSIZE_MAX, the largest width or height a widget accepts.
constexpr double widgetLimit = 16777215;

QIcon removeIcon()
{
    QPixmap pixmap(QSize(34, 34));
    // 34 pixels at ratio 2 make a 17-point picture, and the drawing below is in points. The ratio
    // has to be set before the painter is opened.
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 59, 48));
    p.drawEllipse(QRectF(0.5, 0.5, 16, 16));
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4.5, 8.5), QPointF(12.5, 8.5));
    return QIcon(pixmap);
}

QToolButton* plainButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setCursor(Qt::PointingHandCursor);
    // The menu arrow is removed so that it takes no room from the icon in a 16-point button. The
    // focus rule puts back a visible border, which "border: none" would otherwise leave out for
    // keyboard users.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; padding: 0px; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; width: 0px; }"
                                         "QToolButton:focus { border: 1px solid palette(highlight); border-radius: 3px; }"));
    return button;
}

} // namespace

double SectionCard::cardWidth(int64_t bars, double zoom)
{
    // Zero or negative bars count as one. At zoom 1, 4 bars give 4 × 26 = 104, while 2 bars give
    // 52 and are raised to 66.
    const double width = double(std::max<int64_t>(1, bars)) * barWidth * zoom;
    // Written as a negated comparison so that a NaN width also ends up at the minimum.
    if (!(width > minimumWidth))
        return minimumWidth;
    return std::min(width, widgetLimit);
}

QString SectionCard::title(double width, const QString& displayName)
{
    return width > 96 ? TemplateSongBuilder::clipLabelTitle(displayName) : TemplateSongBuilder::clipLabelBadge(displayName);
}

QString SectionCard::titleHelp(double width, const QString& displayName)
{
    const QString shown = title(width, displayName);
    const QString braces = TemplateSongBuilder::clipLabelBraces(displayName);
    return braces.isEmpty() ? shown : shown + QStringLiteral(": ") + braces;
}

double SectionCard::titleBoxWidth(double width, bool trimmed, bool countIn)
{
    // 30 is kept free at all times and 14 more for each badge, with another 16 taken off below. A
    // width of 200 without badges leaves 154; a width of 66 with both gives -8, which is raised to
    // 20.
    const double room = 30 + (trimmed ? 14 : 0) + (countIn ? 14 : 0);
    return std::max(20.0, width - room - 16);
}

QString SectionCard::barCountText(int64_t played, int64_t loopCount, bool loopsEnabled)
{
    // A count of 1 loops until the player moves on, so there is no number to show. With 8 bars, a
    // count of 4 reads "8 bars ×4" and a count of 1 reads "8 bars".
    if (loopsEnabled && loopCount >= 2)
        return QStringLiteral("%1 bars ×%2").arg(played).arg(loopCount);
    return QStringLiteral("%1 bars").arg(played);
}

QString SectionCard::loopHelp(int64_t loopCount, bool menuForm)
{
    // The button form tells looped from not looped; the menu form also tells an open-ended loop
    // from a counted one.
    if (!menuForm)
        return loopCount > 0 ? QStringLiteral("Loops in AbleSet (+LOOP)") : QStringLiteral("Loop this section in AbleSet");
    if (loopCount <= 0)
        return QStringLiteral("Loop this section in AbleSet");
    if (loopCount == 1)
        return QStringLiteral("Loops in AbleSet until you move on");
    return QStringLiteral("Loops ×%1 in AbleSet").arg(loopCount);
}

// Builds plain data, which the menu handler in the constructor turns into actions. A count above 8
// ticks nothing, since "Other count…" is not marked as checked.
std::vector<SectionCard::LoopMenuItem> SectionCard::loopMenu(int64_t loopCount, bool withCustom)
{
    std::vector<LoopMenuItem> items;
    items.push_back({ QStringLiteral("No loop"), 0, loopCount == 0 });
    items.push_back({ QStringLiteral("+LOOP, until you move on"), 1, loopCount == 1 });
    items.push_back({ QString(), std::nullopt, false });
    // One arg() call fills both places, so 4 gives "×4  (+LOOP:4)".
    for (int64_t n = 2; n <= 8; ++n)
        items.push_back({ QStringLiteral("×%1  (+LOOP:%1)").arg(n), n, loopCount == n });
    if (withCustom) {
        items.push_back({ QString(), std::nullopt, false });
        items.push_back({ QStringLiteral("Other count…"), -1, false });
    }
    return items;
}

SectionCard::SectionCard(QWidget* parent)
    : QWidget(parent)
    , m_loopButton(plainButton(this))
    , m_loopMenu(new QMenu(this))
    , m_menuButton(plainButton(this))
    , m_removeButton(plainButton(this))
    , m_insertDot(new InsertDot(this))
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    m_menuButton->setPopupMode(QToolButton::InstantPopup);
    m_menuButton->setFixedSize(16, 16);
    m_menuButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("ellipsis"), QSize(22, 22), TextStyles::secondary(palette()))));
    m_menuButton->setIconSize(QSize(11, 11));
    m_menuButton->setAccessibleName(QStringLiteral("Section menu"));
    m_loopButton->setFixedSize(16, 16);
    m_loopButton->setIconSize(QSize(11, 11));
    m_removeButton->setFixedSize(20, 20);
    m_removeButton->setIcon(removeIcon());
    m_removeButton->setIconSize(QSize(17, 17));
    m_removeButton->setToolTip(QStringLiteral("Remove this section. It stays in Add Song Section."));
    m_removeButton->setAccessibleName(QStringLiteral("Remove this section"));
    connect(m_removeButton, &QToolButton::clicked, this, &SectionCard::removeClicked);
    connect(m_insertDot, &InsertDot::clicked, this, &SectionCard::addClicked);
    // With hasSetLoop the button opens its menu instead, and the choice is reported from there.
    connect(m_loopButton, &QToolButton::clicked, this, [this] {
        if (!m_values.hasSetLoop)
            emit loopClicked();
    });
    // Rebuilt at each opening, so the tick and the custom entry follow the current values.
    connect(m_loopMenu, &QMenu::aboutToShow, this, [this] {
        m_loopMenu->clear();
        for (const LoopMenuItem& item : loopMenu(m_values.loopCount, m_values.hasLoopCustom)) {
            if (!item.count) {
                m_loopMenu->addSeparator();
                continue;
            }
            QAction* action = m_loopMenu->addAction(item.text);
            if (item.checked)
                action->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(24, 24), palette().color(QPalette::WindowText))));
            // Copied out of the item because the action fires after the list built for this loop
            // is gone.
            const int64_t count = *item.count;
            connect(action, &QAction::triggered, this, [this, count] {
                if (count < 0)
                    emit loopCustomClicked();
                else
                    emit loopChosen(count);
            });
        }
    });
    // Runs the full update on the default values, so the child controls are set up before the host
    // supplies its own. It is not taken for an unchanged call because nothing has been painted
    // yet.
    setValues(m_values);
}

QColor SectionCard::baseColor() const
{
    // Clamped while still 64 bits wide, so a huge index cannot wrap when narrowed to int. -1, for
    // no map section, passes through unchanged.
    return AbletonPalette::color(int(std::clamp<int64_t>(m_values.color, -1, 1000)));
}

void SectionCard::setValues(const Values& values)
{
    // True until the waveform has been drawn once. Up to then even equal values go through the
    // whole update.
    const bool first = !m_waveformValid && m_waveformDraws == 0;
    const Values old = m_values;
    m_values = values;
    if (!first && old == values)
        return;
    // The size counts as well as the waveform, because the cached pixmap is made for one size.
    if (!(old.waveform == values.waveform) || old.width != values.width || old.height != values.height)
        m_waveformValid = false;
    // Rounded up so that a fractional width such as 70.2 gets 71 points and its right edge is not
    // cut off.
    setFixedSize(int(std::ceil(values.width)), int(std::ceil(values.height)));
    setAccessibleName(title(values.width, values.displayName));
    // Each control says which section it acts on.
    m_menuButton->setAccessibleName(QStringLiteral("Menu of ") + values.displayName);
    m_removeButton->setAccessibleName(QStringLiteral("Remove ") + values.displayName);
    m_insertDot->setAccessibleName(QStringLiteral("Add a section after ") + values.displayName);
    m_insertDot->setArmed(values.addArmed, values.accent);
    updateLoopControl();
    // Called directly because switching loopsEnabled moves the controls without changing the size,
    // and then no resize event comes.
    layoutChildren();
    update();
}

void SectionCard::updateLoopControl()
{
    const Values& v = m_values;
    m_loopButton->setVisible(v.loopsEnabled);
    // A hidden button keeps its old icon and texts; the setValues() call that enables loops again
    // refreshes them.
    if (!v.loopsEnabled)
        return;
    QColor color;
    QString symbol;
    if (v.loopCount < 1) {
        symbol = QStringLiteral("repeat");
        color = TextStyles::secondary(palette());
        color.setAlphaF(color.alphaF() * 0.75f);
    } else {
        symbol = QStringLiteral("repeat.circle.fill");
        color = v.hasSetLoop && v.liveTint ? *v.liveTint : baseColor();
    }
    m_loopButton->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(22, 22), color)));
    m_loopButton->setToolTip(loopHelp(v.loopCount, v.hasSetLoop));
    m_loopButton->setAccessibleName(loopHelp(v.loopCount, v.hasSetLoop) + QStringLiteral(" (") + v.displayName + QLatin1Char(')'));
    // The menu must be detached in the button form, or a click would open it instead of toggling
    // the loop.
    if (v.hasSetLoop) {
        m_loopButton->setMenu(m_loopMenu);
        m_loopButton->setPopupMode(QToolButton::InstantPopup);
    } else {
        m_loopButton->setMenu(nullptr);
        m_loopButton->setPopupMode(QToolButton::DelayedPopup);
    }
}

void SectionCard::layoutChildren()
{
    const int w = width();
    const int h = height();
    // Works from the right edge inwards. On a card 200 wide the menu button starts at 176 and the
    // loop button at 155; event() and paintEvent() use the same sums to place the badges.
    int right = w - 8;
    m_menuButton->move(right - m_menuButton->width(), 7 - 2);
    right -= m_menuButton->width() + 5;
    if (m_values.loopsEnabled) {
        m_loopButton->move(right - m_loopButton->width(), 7 - 2);
        right -= m_loopButton->width() + 5;
    }
    // Clear of the seam marker, which reaches 9 points into the cards on either side of a seam.
    m_removeButton->move(buttonInset, h / 2 - m_removeButton->height() / 2);
    m_insertDot->move(w - buttonInset - m_insertDot->width(), h / 2 - m_insertDot->height() / 2);
}

void SectionCard::resizeEvent(QResizeEvent*)
{
    layoutChildren();
}

QRectF SectionCard::titleRect() const
{
    return QRectF(9, 7, titleBoxWidth(m_values.width, m_values.trimmed, m_values.countIn), 16);
}

bool SectionCard::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QPointF at = help->pos();
        QString text;
        if (titleRect().contains(at))
            text = titleHelp(m_values.width, m_values.displayName);
        // The badges sit left of the loop control and the menu button.
        double right = width() - 8 - 16 - 5 - (m_values.loopsEnabled ? 16 + 5 : 0);
        // Must match the badge positions in paintEvent(). On a card 200 wide with the loop
        // control, right starts at 150: count-in covers 141 to 150, and the trim badge then covers
        // 127 to 136. Without count-in the trim badge takes the first place.
        if (m_values.countIn) {
            if (QRectF(right - 9, 5, 9, 14).contains(at))
                text = QStringLiteral("Plays a count-in first");
            right -= 9 + 5;
        }
        if (m_values.trimmed && QRectF(right - 9, 5, 9, 14).contains(at))
            text = QStringLiteral("This section is trimmed");
        // Nothing under the pointer has help, so a tip still showing from a title or badge is
        // taken down.
        if (text.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), text, this);
        }
        return true;
    }
    return QWidget::event(event);
}

void SectionCard::mouseDoubleClickEvent(QMouseEvent*)
{
    emit playRequested();
}

void SectionCard::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Values& v = m_values;
    const QColor base = baseColor();
    const QRectF card(0, 0, v.width, v.height);

    QColor fill = base;
    fill.setAlphaF(0.16f);
    QColor edge = base;
    edge.setAlphaF(0.6f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(card, 7, 7);
    p.setPen(QPen(edge, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
    if (v.liveTint) {
        p.setPen(QPen(*v.liveTint, 2));
        p.drawRoundedRect(card.adjusted(2, 2, -2, -2), 6, 6);
    }

    // The waveform is drawn once per equal value and kept.
    const QRectF waveRect(0, 28, v.width, std::max(0.0, v.height - 28 - 20));
    if (!m_waveformValid) {
        // The pixmap is made in device pixels to stay sharp on dense screens. It is at least 1 by
        // 1, because a painter cannot open on an empty pixmap when the card is too low for a
        // waveform.
        const qreal ratio = devicePixelRatioF();
        m_waveformCache = QPixmap((waveRect.size() * ratio).toSize().expandedTo(QSize(1, 1)));
        m_waveformCache.setDevicePixelRatio(ratio);
        m_waveformCache.fill(Qt::transparent);
        QPainter wp(&m_waveformCache);
        wp.setRenderHint(QPainter::Antialiasing);
        // Painted at the pixmap's own origin; the offset of 28 below the top is applied when the
        // pixmap is drawn.
        v.waveform.paint(wp, QRectF(QPointF(0, 0), waveRect.size()));
        m_waveformValid = true;
        ++m_waveformDraws;
    }
    p.drawPixmap(waveRect.topLeft(), m_waveformCache);

    // Needs a real trim at one end or the other, and a bar count above zero to measure it against.
    if (v.preview && v.fullBars > 0 && v.preview->first + v.preview->second > 0) {
        TrimPreview { v.preview->first, v.preview->second, v.fullBars, v.width, v.height }.paint(p);
    }

    QFont titleFont = TextStyles::font(TextStyle::caption);
    titleFont.setWeight(QFont::DemiBold);
    p.setFont(titleFont);
    p.setPen(base);
    const QRectF titleBox = titleRect();
    p.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetrics(titleFont).elidedText(title(v.width, v.displayName), Qt::ElideRight, int(titleBox.width())));

    // Keep in step with event(), which finds the badges by the same offsets, and with
    // layoutChildren(), which places the buttons they must clear.
    double right = v.width - 8 - 16 - 5 - (v.loopsEnabled ? 16 + 5 : 0);
    if (v.countIn) {
        p.drawPixmap(QRect(int(right - 9), 9, 9, 9), SymbolIcon::pixmap(QStringLiteral("metronome"), QSize(18, 18), TextStyles::secondary(palette())));
        right -= 9 + 5;
    }
    if (v.trimmed)
        p.drawPixmap(QRect(int(right - 9), 9, 9, 9), SymbolIcon::pixmap(QStringLiteral("scissors"), QSize(18, 18), ArrangementColors::orange()));

    QFont small = font();
    small.setPixelSize(9);
    p.setFont(small);
    p.setPen(TextStyles::secondary(palette()));
    p.drawText(QRectF(9, v.height - 5 - 12, std::max(0.0, v.width - 18), 12), Qt::AlignLeft | Qt::AlignBottom,
        barCountText(v.played, v.loopCount, v.loopsEnabled));
}
