/*
 * Shows whether the Live bridge is installed and current, and offers a button to install or update
 * it. read() gathers the facts from the Live model into a State, and headline(), warns() and
 * explanation() turn that State into text and a colour choice without touching a widget. refresh()
 * joins the two halves; the constructor, install(), setAccent(), showEvent() and the model's
 * changed signal all go through it. The model may be null, and the page then reads as not
 * installed.
 */
#include "settings/BridgeSettings.h"

#include "live/BridgeCopy.h"
#include "live/ZelkLiveModel.h"
#include "settings/SettingsKit.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A version that is not known appears as a question mark.
QString shown(const std::optional<QString>& version) { return version.value_or(QStringLiteral("?")); }

} // namespace

BridgeSettings::BridgeSettings(std::shared_ptr<ZelkLiveModel> live, const QColor& accent,
    std::shared_ptr<ZelkModelEnvironment::Workspace> workspace, QWidget* parent)
    : QWidget(parent)
    , m_live(std::move(live))
    , m_workspace(std::move(workspace))
    , m_accent(accent)
    , m_headline(new QLabel)
    , m_explanation(SettingsKit::caption(QString(), SettingsKit::secondary()))
    , m_running(SettingsKit::caption(QString(), SettingsKit::secondary()))
    , m_install(new QPushButton)
    , m_folder(new QLabel)
    , m_finder(new QPushButton(QStringLiteral("Show in Folder")))
    , m_messageLabel(SettingsKit::caption(QString(), SettingsKit::secondary()))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    auto* status = new QVBoxLayout;
    status->setSpacing(2);
    m_headline->setTextFormat(Qt::PlainText);
    m_headline->setWordWrap(true);
    status->addWidget(m_headline);
    status->addWidget(m_explanation);
    status->addWidget(m_running);
    top->addLayout(status, 1);
    m_install->setAutoDefault(false);
    top->addWidget(m_install, 0, Qt::AlignTop);
    column->addLayout(top);
    auto* pathRow = new QHBoxLayout;
    m_folder->setTextFormat(Qt::PlainText);
    m_folder->setFont(TextStyles::monospaced(TextStyles::font(TextStyle::caption).pixelSize()));
    m_folder->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored lets the label shrink below its text's width, so a long path cannot force the page
    // wider. refresh() puts the full path in the tooltip as well.
    m_folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SettingsKit::setTextColor(m_folder, SettingsKit::tertiary());
    pathRow->addWidget(m_folder, 1);
    m_finder->setAutoDefault(false);
    m_finder->setFont(TextStyles::font(TextStyle::callout));
    pathRow->addWidget(m_finder);
    column->addLayout(pathRow);
    column->addWidget(m_messageLabel);

    connect(m_install, &QPushButton::clicked, this, &BridgeSettings::install);
    connect(m_finder, &QPushButton::clicked, this, &BridgeSettings::revealFolder);
    if (m_live)
        connect(m_live.get(), &ZelkLiveModel::changed, this, &BridgeSettings::refresh);
    refresh();
}

// The carried version comes from the zelk_ops.py among the bridge resources. The running version
// is set only while Live is connected and its scene reports one, and stays empty otherwise.
BridgeSettings::State BridgeSettings::read(const ZelkLiveModel& live)
{
    State state;
    state.installed = live.bridgeInstalled();
    // The copies are compared only when a bridge is installed, so identical implies installed.
    state.identical = state.installed && BridgeCopy::identical(live);
    state.installedVersion = live.installedOpsVersion();
    state.carriedVersion = ZelkLiveModel::scriptVersion(live.bridgeResourceFile(QStringLiteral("zelk_ops.py")));
    if (live.connected() && live.scene() && live.scene()->version)
        state.runningVersion = *live.scene()->version;
    state.folder = live.installationFolder();
    return state;
}

QString BridgeSettings::headline(const State& state)
{
    if (!state.installed)
        return QStringLiteral("Not installed");
    if (state.identical)
        return QStringLiteral("Bridge ") + shown(state.installedVersion) + QStringLiteral(", up to date");
    // True when both versions are missing, or both are present and equal. Comparing has_value()
    // first is what makes reading *carriedVersion valid. With 3 installed and 4 carried it is
    // false, and the headline names both. With 3 and 3 the number can't explain the difference, so
    // the text speaks of the copy instead.
    const bool sameOrUnknown = state.installedVersion.has_value() == state.carriedVersion.has_value()
        && (!state.installedVersion || *state.installedVersion == *state.carriedVersion);
    if (sameOrUnknown)
        return QStringLiteral("Bridge ") + shown(state.installedVersion) + QStringLiteral(" installed, but it isn't the copy this Tressom carries");
    return QStringLiteral("Bridge ") + shown(state.installedVersion) + QStringLiteral(" installed, this Tressom carries bridge ")
        + shown(state.carriedVersion);
}

// A missing bridge is not a warning; an installed copy that differs is.
bool BridgeSettings::warns(const State& state) { return state.installed && !state.identical; }

QString BridgeSettings::explanation(const State& state)
{
    if (!state.installed)
        return QStringLiteral("Live mode talks to Ableton through it. Install it, restart Ableton, then choose TressomBridge under "
                              "Settings, Link, Tempo & MIDI, Control Surface.");
    if (state.identical)
        return QStringLiteral("Live mode can use everything this version of Tressom does.");
    return QStringLiteral("Update it so Live mode can use everything this version does. If Ableton is open, restart it afterwards.");
}

void BridgeSettings::install()
{
    if (!m_live)
        return;
    m_live->installBridge();
    // Stored before refresh(), which displays it. The text stays on the page until the next
    // install replaces it.
    m_message = m_live->installStatus();
    ++m_tick;
    refresh();
}

void BridgeSettings::revealFolder()
{
    if (m_workspace && m_live)
        m_workspace->reveal(m_live->installationFolder());
}

// The accent is part of the button's style sheet, which refresh() rebuilds, so a colour change
// also reads the files again.
void BridgeSettings::setAccent(const QColor& accent)
{
    m_accent = accent;
    refresh();
}

void BridgeSettings::showEvent(QShowEvent* event)
{
    // Counts showings and installs, but not refreshes caused by the model or by setAccent().
    ++m_tick;
    refresh();
    QWidget::showEvent(event);
}

void BridgeSettings::refresh()
{
    m_state = m_live ? read(*m_live) : State {};
    m_headline->setText(headline(m_state));
    SettingsKit::setTextColor(m_headline, warns(m_state) ? SettingsKit::orange() : palette().color(QPalette::Active, QPalette::WindowText));
    m_explanation->setText(explanation(m_state));
    m_running->setVisible(m_state.runningVersion.has_value());
    m_running->setText(m_state.runningVersion ? QStringLiteral("Ableton has bridge ") + *m_state.runningVersion + QStringLiteral(" running right now.")
                                              : QString());
    // Hidden when the copy is current, and also without a model, where install() would do nothing.
    m_install->setVisible(!m_state.identical && m_live);
    m_install->setText(m_state.installed ? QStringLiteral("Update the bridge") : QStringLiteral("Install the bridge"));
    m_install->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 5px; padding: 4px 10px; }")
                                 .arg(m_accent.name()));
    m_folder->setText(m_state.folder);
    m_folder->setToolTip(m_state.folder);
    m_finder->setVisible(m_state.installed);
    m_messageLabel->setVisible(!m_message.isEmpty());
    m_messageLabel->setText(m_message);
}
