/*
 * Builds a settings page with two rows: a working switch for AbleSet flags and a locked row for
 * Ableton Extensions. The stored setting is the source of truth. A toggle writes it through
 * DefaultsNotifier, and a change signal for that key leads to refresh(), which copies the stored
 * value into the switch. Changes made elsewhere arrive by the same signal, so the page keeps no
 * copy beyond the switch itself.
 */
#include "settings/AddOnsSettings.h"

#include "card/AddOns.h"
#include "settings/SettingsKit.h"
#include "ui/DefaultsNotifier.h"
#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// Draws a filled circle 8 logical pixels across into a 16-pixel pixmap, so it stays sharp on a 2x
// screen. The label is returned without a parent; the layout it is added to hands it to the page.
QLabel* dot(const QColor& color)
{
    QPixmap pixmap(16, 16);
    // Set before the painter opens, so that painting uses logical units: the 8 by 8 ellipse then
    // covers 16 by 16 real pixels.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's contents are undefined, so the corners around the circle must be cleared
    // first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    auto* label = new QLabel;
    label->setPixmap(pixmap);
    label->setFixedSize(8, 8);
    return label;
}

} // namespace

AddOnsSettings::AddOnsSettings(const QColor& accent, QWidget* parent)
    : QWidget(parent)
    , m_switch(new SwitchToggle)
    , m_lock(new QLabel)
{
    using namespace SettingsKit;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(caption(QStringLiteral("Everything in an arrangement can be really built. An add-on is a second way to carry part "
                                             "of it, through a tool you already run."),
        secondary()));

    auto* ableSetRow = new QHBoxLayout;
    auto* ableSetText = new QVBoxLayout;
    ableSetText->setSpacing(2);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(6);
    QColor blue;
    blue.setRgbF(0.25f, 0.56f, 1.0f);
    nameRow->addWidget(dot(blue));
    nameRow->addWidget(new QLabel(QStringLiteral("AbleSet")));
    nameRow->addStretch(1);
    ableSetText->addLayout(nameRow);
    ableSetText->addWidget(caption(
        QStringLiteral("Skips and loops ride on AbleSet's flags: +SKIP keeps a dropped section in the set so you can bring it back live, "
                       "+LOOP:N repeats one, and a click loop holds until you move on. In Tressom Live they reach the open set as you "
                       "make them. Each arrangement has its own AbleSet switch above its timeline. Off here: no flags are written "
                       "anywhere, the switch, the loop buttons and the blue markers go away, and a dropped section is really cut."),
        secondary()));
    ableSetRow->addLayout(ableSetText, 1);
    m_switch->setAccessibleName(QStringLiteral("AbleSet"));
    ableSetRow->addWidget(m_switch, 0, Qt::AlignTop);
    column->addLayout(ableSetRow);
    column->addWidget(divider());

    auto* extensionsRow = new QHBoxLayout;
    auto* extensionsText = new QVBoxLayout;
    extensionsText->setSpacing(2);
    auto* extensionsName = new QHBoxLayout;
    extensionsName->setSpacing(6);
    QColor green;
    // Half opacity dims the dot, in step with the secondary colour of the name beside it.
    green.setRgbF(0.18f, 0.78f, 0.45f, 0.5f);
    extensionsName->addWidget(dot(green));
    auto* name = new QLabel(QStringLiteral("Ableton Extensions"));
    setTextColor(name, secondary());
    extensionsName->addWidget(name);
    auto* notYet = new QLabel(QStringLiteral("not available yet"));
    notYet->setFont(TextStyles::font(TextStyle::caption2));
    setTextColor(notYet, tertiary());
    extensionsName->addWidget(notYet);
    extensionsName->addStretch(1);
    extensionsText->addLayout(extensionsName);
    m_extensionsHelp = caption(QStringLiteral("Would edit the open set in place. Ableton's Extensions SDK (1.0.0 beta 1) can't move time, "
                                              "clips or automation yet, so there is nothing for it to carry. It turns on here when an "
                                              "SDK can."),
        secondary());
    extensionsText->addWidget(m_extensionsHelp);
    extensionsRow->addLayout(extensionsText, 1);
    m_lock->setPixmap(SymbolIcon::pixmap(QStringLiteral("lock.fill"), QSize(12, 12), tertiary()));
    m_lock->setToolTip(QStringLiteral("Nothing to turn on until Ableton's SDK can edit time, clips or automation"));
    m_lock->setContentsMargins(0, 2, 0, 0);
    extensionsRow->addWidget(m_lock, 0, Qt::AlignTop);
    column->addLayout(extensionsRow);

    setAccent(accent);
    // Runs before toggled is connected, so loading the stored value cannot be taken for a click
    // and written back.
    refresh();
    connect(m_switch, &SwitchToggle::toggled, this, [](bool on) { DefaultsNotifier::setBool(AddOns::ableSetKey, on); });
    // Changes to other keys are ignored. Passing this as the context object ends the connection
    // with the page, so the lambda cannot run on a destroyed one.
    connect(&DefaultsNotifier::instance(), &DefaultsNotifier::defaultsChanged, this, [this](const QString& key) {
        if (key == AddOns::ableSetKey)
            refresh();
    });
}

void AddOnsSettings::setAccent(const QColor& accent) { m_switch->setAccent(accent); }

// Copies from the store to the switch; the opposite direction belongs to the toggled handler.
void AddOnsSettings::refresh() { m_switch->setCheckedQuietly(AddOns::ableSet()); }
