/*
 * Paints a colour swatch and runs the popup in which a colour is picked. A click builds the popup
 * afresh from TagStyle::colorOrder(), with the current colour marked. A cell or the "No color"
 * button then calls choose(), which closes the popup and hands the colour's name, or nothing, to
 * the callback.
 */
#include "SongColorButton.h"

#include "SymbolIcon.h"
#include "TagStyle.h"
#include "TextStyles.h"

#include <QGridLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

SongColorButton::SongColorButton(std::optional<QString> color, Pick onPick, QWidget* parent)
    : PressButton(parent)
    , m_onPick(std::move(onPick))
{
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, &SongColorButton::openPicker);
    setColorName(std::move(color));
}

QString SongColorButton::helpText(const std::optional<QString>& color)
{
    return color ? QStringLiteral("AbleSet color: ") + *color + QStringLiteral(". Click to change it.")
                 : QStringLiteral("Pick an AbleSet color for this song");
}

QString SongColorButton::accessibleText(const std::optional<QString>& color)
{
    return color ? QStringLiteral("AbleSet color, ") + *color : QStringLiteral("No AbleSet color");
}

void SongColorButton::setColorName(std::optional<QString> color)
{
    // The tooltip, accessible name and painting all derive from m_color, so it is set first and
    // they are renewed together.
    m_color = std::move(color);
    setToolTip(helpText(m_color));
    setAccessibleName(accessibleText(m_color));
    update();
}

void SongColorButton::paintContent(QPainter& painter, const QRectF& rect)
{
    const QRectF disc(rect.center() - QPointF(5, 5), QSizeF(10, 10));
    if (m_color) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(TagStyle::swatchColor(*m_color, palette()));
        painter.drawEllipse(disc);
    } else {
        painter.setPen(QPen(TextStyles::tertiary(palette()), 1));
        painter.setBrush(Qt::NoBrush);
        // Half the 1 px pen lies outside its path, so the inset gives the empty ring the same 10
        // px outer size as the filled disc.
        painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
    }
}

void SongColorButton::openPicker()
{
    // One popup at a time. The QPointer clears itself once a closed popup has been deleted, so a
    // later click can open a new one.
    if (m_popup)
        return;
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setFrameShape(QFrame::StyledPanel);
    popup->setObjectName(QStringLiteral("songColorPicker"));
    auto* column = new QVBoxLayout(popup);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(10);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    grid->setVerticalSpacing(6);
    const QStringList& order = TagStyle::colorOrder();
    for (int i = 0; i < order.size(); ++i) {
        const QString name = order.at(i);
        auto* cell = new ColorCell(name, m_color && *m_color == name);
        // The name is captured by value because the loop's copy is gone by the time a cell is
        // clicked.
        connect(cell, &QAbstractButton::clicked, this, [this, name] { choose(name); });
        // Six cells to a row: index 7 lands in row 1, column 1.
        grid->addWidget(cell, i / 6, i % 6);
    }
    // The cells were created without a parent; joining the popup's layout makes them its children,
    // so they are deleted with it.
    column->addLayout(grid);
    auto* none = new QPushButton(QStringLiteral("No color"));
    none->setFlat(true);
    none->setFont(TextStyles::font(TextStyle::caption));
    none->setCursor(Qt::PointingHandCursor);
    // With no colour set there is nothing to clear.
    none->setEnabled(m_color.has_value());
    none->setObjectName(QStringLiteral("noColor"));
    QPalette link = none->palette();
    link.setColor(QPalette::ButtonText, palette().color(QPalette::Link));
    none->setPalette(link);
    connect(none, &QPushButton::clicked, this, [this] { choose(std::nullopt); });
    column->addWidget(none, 0, Qt::AlignLeft);
    m_popup = popup;
    // The popup needs its final width before the move below, which centres it by that width.
    popup->adjustSize();
    // Below the button, its middle under the button's.
    const QPoint below = mapToGlobal(QPoint(width() / 2, height()));
    // For a button whose middle is at x = 110 and a popup 180 wide, the left edge goes to 20; the
    // 4 leaves a gap under the button.
    popup->move(below.x() - popup->width() / 2, below.y() + 4);
    popup->show();
}

void SongColorButton::choose(const std::optional<QString>& color)
{
    // The grid closes before the owner hears of the pick.
    if (m_popup)
        m_popup->close();
    // Delete-on-close takes effect later, from the event loop, so the pointer is cleared by hand;
    // otherwise picking() would still be true, and openPicker() would do nothing, during the
    // callback.
    m_popup = nullptr;
    if (m_onPick)
        m_onPick(color);
}

ColorCell::ColorCell(const QString& name, bool checked, QWidget* parent)
    : PressButton(parent)
    , m_name(name)
    , m_checked(checked)
{
    // Only the tooltip and accessible name are capitalised ("red" reads "Red"); m_name stays as
    // given for the colour lookup.
    QString capitalised = name;
    if (!capitalised.isEmpty())
        capitalised[0] = capitalised.at(0).toUpper();
    setToolTip(capitalised);
    setAccessibleName(capitalised);
    setFixedSize(22, 22);
    setCursor(Qt::PointingHandCursor);
}

void ColorCell::paintContent(QPainter& painter, const QRectF& rect)
{
    // In the fixed 22 px cell the centre is at 11, so the disc runs from 2 to 20.
    const QRectF disc(rect.center() - QPointF(9, 9), QSizeF(18, 18));
    painter.setPen(Qt::NoPen);
    painter.setBrush(TagStyle::swatchColor(m_name, palette()));
    painter.drawEllipse(disc);
    if (m_checked) {
        const QRectF mark(rect.center() - QPointF(5, 5), QSizeF(10, 10));
        painter.drawPixmap(mark.topLeft(), SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(10, 10), Qt::white));
    }
}
