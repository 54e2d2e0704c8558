/*
 * Keeps one button in step with the model's Live mode and version and, when there is a live
 * object, with whether it detects Ableton. Signals and animation steps end in follow(), which
 * works out the pulse, icon, tooltip and style from the current state, so no change needs its own
 * drawing code. A click only asks the model to enter or leave; the look changes when the model's
 * signal comes back. The live object may be null, which counts as nothing detected.
 */
#include "LiveModeButton.h"

#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QPainter>
#include <QVariantAnimation>

LiveModeButton::LiveModeButton(ZelkModel& model, ZelkLiveModel* live, QWidget* parent)
    : QPushButton(QStringLiteral("Live"), parent)
    , m_model(model)
    , m_live(live)
    , m_pulse(new QVariantAnimation(this))
{
    setObjectName(QStringLiteral("liveModeButton"));
    setCursor(Qt::PointingHandCursor);
    // The pulse runs from 1.0 down to 0.3 at 800 ms and back to 1.0 at 1600 ms. Equal ends keep
    // the endless loop from jumping.
    m_pulse->setStartValue(1.0);
    m_pulse->setKeyValueAt(0.5, 0.3);
    m_pulse->setEndValue(1.0);
    m_pulse->setDuration(1600);
    m_pulse->setEasingCurve(QEasingCurve::InOutQuad);
    m_pulse->setLoopCount(-1);
    connect(m_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_imageOpacity = v.toDouble();
        follow();
    });
    connect(this, &QPushButton::clicked, this, [this] {
        if (m_model.liveMode())
            m_model.leaveLiveMode();
        else
            m_model.enterLiveMode();
    });
    connect(&m_model, &ZelkModel::liveModeChanged, this, &LiveModeButton::follow);
    connect(&m_model, &ZelkModel::liveVersionChanged, this, [this] {
        // The live object gets the new major version before the look is worked out.
        takePreferredMajor();
        follow();
    });
    if (m_live)
        connect(m_live, &ZelkLiveModel::changed, this, &LiveModeButton::follow);
    follow();
}

QColor LiveModeButton::accent(LiveVersion version)
{
    const ZelkLiveModel::Accent a = ZelkLiveModel::accent(version);
    return QColor::fromRgbF(float(a.red), float(a.green), float(a.blue), float(a.opacity));
}

QString LiveModeButton::imageName() const
{
    return m_model.liveMode() ? QStringLiteral("flame.fill") : QStringLiteral("dot.radiowaves.left.and.right");
}

QColor LiveModeButton::tint() const
{
    // Live mode wins and keeps the accent's own opacity; detection alone replaces that opacity
    // with 0.85; otherwise a faint grey is used.
    QColor c = accent(m_model.liveVersion());
    if (m_model.liveMode())
        return c;
    if (m_live && m_live->detected()) {
        c.setAlphaF(0.85f);
        return c;
    }
    QColor grey = TextStyles::secondary(basePalette());
    grey.setAlphaF(0.25f);
    return grey;
}

QPalette LiveModeButton::basePalette() const
{
    // The button's own palette carries the colours its style sheet last set (white text in
    // Live mode): the plain colours come from where it sits.
    return parentWidget() ? parentWidget()->palette() : QApplication::palette(this);
}

QColor LiveModeButton::foreground() const
{
    // White goes with the two cases where tint() returns the accent, so both conditions must
    // change together.
    if (m_model.liveMode() || (m_live && m_live->detected()))
        return Qt::white;
    return basePalette().color(QPalette::WindowText);
}

bool LiveModeButton::imagePulsing() const { return m_pulse->state() == QAbstractAnimation::Running; }

void LiveModeButton::takePreferredMajor()
{
    if (m_live)
        m_live->setPreferredMajor(m_model.liveVersion() == LiveVersion::live12 ? 12 : 11);
}

void LiveModeButton::showEvent(QShowEvent* event)
{
    QPushButton::showEvent(event);
    // The preferred major is set before polling starts.
    takePreferredMajor();
    if (m_live)
        m_live->startPolling();
}

void LiveModeButton::follow()
{
    const bool on = m_model.liveMode();
    const bool detected = m_live && m_live->detected();
    const bool pulse = !on && detected;
    if (pulse && m_pulse->state() != QAbstractAnimation::Running)
        m_pulse->start();
    else if (!pulse && m_pulse->state() == QAbstractAnimation::Running) {
        m_pulse->stop();
        // A stop can land mid-pulse, say at 0.4, and the icon would stay that faint without this
        // reset.
        m_imageOpacity = 1;
    }
    const QColor fg = foreground();
    // Drawn in device pixels: at a ratio of 2 the 14-point symbol is requested as 28 by 28.
    QPixmap symbol = SymbolIcon::pixmap(imageName(), QSize(14, 14) * devicePixelRatioF(), fg);
    if (m_imageOpacity < 1) {
        QPixmap faded(symbol.size());
        faded.fill(Qt::transparent);
        QPainter p(&faded);
        p.setOpacity(m_imageOpacity);
        p.drawPixmap(0, 0, symbol);
        // Painting must end before the pixmap is copied.
        p.end();
        symbol = faded;
    }
    // Set last so that it also covers the faded copy, which starts with a ratio of 1.
    symbol.setDevicePixelRatio(devicePixelRatioF());
    setIcon(QIcon(symbol));
    setIconSize(QSize(14, 14));
    if (on)
        setToolTip(QStringLiteral("Live mode is on: edits go to the open set, and Build opens the result in Ableton. Tap to leave."));
    else if (detected)
        setToolTip(QStringLiteral("Ableton is open. Tap to go Live."));
    else
        setToolTip(QStringLiteral("Tressom Live: edit the set that's open in Ableton"));
    // The selector depends on the object name set in the constructor. HexArgb keeps the tint's
    // alpha.
    const QString style = QStringLiteral("QPushButton#liveModeButton { background: %1; color: %2; border-radius: 6px; padding: 4px 10px; font-weight: 600; }")
                              .arg(tint().name(QColor::HexArgb), fg.name(QColor::HexArgb));
    // follow() runs on each pulse step, and setting a style sheet restyles the widget, so an
    // unchanged one is skipped.
    if (styleSheet() != style)
        setStyleSheet(style);
}
