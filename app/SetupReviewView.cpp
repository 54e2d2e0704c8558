/*
 * Runs the last step before a build. The first showing starts the preparation of the returns, and
 * from then on the model's signals lead to follow(), which works out the status line, the button's
 * text, colour and pulse, and whether it may be pressed. Starting a build gathers the return plan,
 * hands it on through RunningOrderSeams and closes the window, which also deletes it, so callers
 * must not hold on to the view after that.
 */
#include "SetupReviewView.h"

#include "RunningOrderSeams.h"
#include "model/ZelkModel.h"
#include "ui/RenderPulse.h"
#include "ui/TextStyles.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

SetupReviewView::SetupReviewView(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_status(new QWidget)
    , m_statusText(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_build(new QPushButton)
{
    setObjectName(QStringLiteral("setupReviewContent"));
    setWindowTitle(QStringLiteral("Set Up"));
    // Closing this window must not count as closing the application's last one.
    setAttribute(Qt::WA_QuitOnClose, false);
    // Every opening starts afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumSize(560, 460);
    resize(860, 640);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* pages = new QLabel(QStringLiteral("Returns, Track Lanes and Transitions come to this window in a later build."));
    pages->setAlignment(Qt::AlignCenter);
    pages->setWordWrap(true);
    QPalette secondary = pages->palette();
    secondary.setColor(QPalette::WindowText, TextStyles::secondary(secondary));
    pages->setPalette(secondary);
    column->addWidget(pages, 1);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 16, 16, 16);
    // Spinner and text live inside one widget, so hiding that widget hides both at once.
    auto* group = new QHBoxLayout(m_status);
    group->setContentsMargins(0, 0, 0, 0);
    auto* spinner = new QProgressBar;
    // A range from 0 to 0 makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    group->addWidget(spinner);
    m_statusText->setFont(TextStyles::font(TextStyle::caption));
    m_statusText->setPalette(secondary);
    group->addWidget(m_statusText);
    bar->addWidget(m_status);
    bar->addStretch(1);
    bar->addWidget(m_cancel);
    bar->addWidget(m_build);
    column->addLayout(bar);

    m_build->setObjectName(QStringLiteral("buildButton"));
    m_build->setDefault(true);
    m_pulse = new Pulsing(m_build, Qt::white);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(m_build, &QPushButton::clicked, this, &SetupReviewView::startBuild);
    // This is a plain widget and not a dialog, so Escape, Return and Enter do nothing here without
    // shortcuts of their own.
    auto* escape = new QShortcut(QKeySequence::Cancel, this);
    connect(escape, &QShortcut::activated, this, &QWidget::close);
    // Return on the main keys and Enter on the number pad are different keys to Qt.
    for (const auto& key : { QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter) }) {
        auto* enter = new QShortcut(key, this);
        // A shortcut does not pass through the button, so the button's disabled state would not
        // hold it back; the condition is asked again here.
        connect(enter, &QShortcut::activated, this, [this] {
            if (buildEnabled())
                startBuild();
        });
    }

    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::mergingChanged, &ZelkModel::preparingReturnsChanged, &ZelkModel::liveModeChanged,
             &ZelkModel::liveVersionChanged })
        connect(&m_model, signal, this, &SetupReviewView::follow);
    // The build button is created without text and the status group is not yet hidden, so the
    // first state has to be set by hand.
    follow();
}

// Orange needs both live mode and Live 12. Without Live 12 the colour is blue whatever the mode,
// and Live 12 with live mode off gives yellow.
QColor SetupReviewView::buildTint(bool liveMode, bool live12)
{
    if (liveMode && live12)
        return QColor::fromRgbF(1.0f, 0.42f, 0.10f);
    if (!live12)
        return QColor::fromRgbF(0.36f, 0.66f, 0.92f);
    return QColor::fromRgbF(0.96f, 0.78f, 0.29f);
}

// A build needs at least one item and a model that is neither merging nor still preparing returns.
bool SetupReviewView::buildEnabled() const { return !m_model.items().empty() && !m_model.merging() && !m_model.preparingReturns(); }

bool SetupReviewView::buildPulsing() const { return m_pulse->isActive(); }

// Asks whether the group would show once the window does, so the answer is right even before the
// window is on screen.
QString SetupReviewView::statusText() const { return m_status->isVisibleTo(this) ? m_statusText->text() : QString(); }

void SetupReviewView::follow()
{
    const bool busy = m_model.merging() || m_model.preparingReturns();
    m_status->setVisible(busy);
    // Preparing returns wins when both are going on. The text is set while the group is hidden as
    // well, which is why statusText() checks visibility first.
    m_statusText->setText(m_model.preparingReturns() ? QStringLiteral("Preparing returns\u2026") : QStringLiteral("Working\u2026"));
    m_build->setText(m_model.liveMode() ? QStringLiteral("Build & Open in Ableton") : QStringLiteral("Build"));
    const bool enabled = buildEnabled();
    m_build->setEnabled(enabled);
    const QColor tint = buildTint(m_model.liveMode(), m_model.liveVersion() == LiveVersion::live12);
    // The disabled colour is written with its alpha, which the plain name of a colour would drop.
    m_build->setStyleSheet(QStringLiteral("QPushButton#buildButton { background: %1; color: white; border-radius: 6px; padding: 5px 16px; }"
                                          "QPushButton#buildButton:disabled { background: %2; }")
                               .arg(tint.name(), TextStyles::tertiary(palette()).name(QColor::HexArgb)));
    m_pulse->setActive(enabled);
}

void SetupReviewView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window can be shown more than once, for example after being hidden. The flag is set before
    // the call, so a further show does not start the preparation again.
    if (m_prepared)
        return;
    m_prepared = true;
    // At once, so "Build" is never offered before the preparation has begun.
    m_model.prepareReturns();
}

// The build condition is not tested here: a disabled button sends no clicks and the shortcuts ask
// first, so another caller has to check buildEnabled() itself.
void SetupReviewView::startBuild()
{
    std::optional<ALSMerger::ReturnPlan> plan;
    // Without final returns the plan stays empty, which is different from passing a plan with
    // nothing in it.
    if (!m_model.finalReturns().empty())
        plan = ZelkModel::buildReturnPlan(m_model.finalReturns(), m_model.songReturnRows(), m_model.songTrackRows());
    RunningOrderSeams::build(m_model, std::move(plan), std::nullopt);
    close();
}
