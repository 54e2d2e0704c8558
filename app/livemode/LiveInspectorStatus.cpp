/*
 * Shows how things stand with Live: the status line, the banners, the save-prompt box and the
 * placeholder with its install steps. Showing the widget reads the scene, and both that and a
 * bridge update store in m_bridgeStale whether the installed copy differs before they call
 * refresh. refreshHeader relies on that stored flag, while refreshPlaceholder compares the copy
 * itself.
 */
#include "LiveInspectorContent.h"

#include "LiveInspectorParts.h"
#include "live/BridgeCopy.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

using namespace LiveInspectorParts;

void LiveInspectorContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkBridge();
}

void LiveInspectorContent::checkBridge()
{
    m_live.readScene();
    // A missing bridge doesn't count as stale; the placeholder offers to install it instead.
    m_bridgeStale = m_live.bridgeInstalled() ? !BridgeCopy::identical(m_live) : false;
    refresh();
}

void LiveInspectorContent::updateBridge()
{
    m_live.installBridge();
    // Compared again instead of simply cleared, so the banner goes by the copy and not by the
    // attempt.
    m_bridgeStale = !BridgeCopy::identical(m_live);
    refresh();
}

void LiveInspectorContent::reread()
{
    // With changes waiting, the scene is read without adopting the open set, so the running
    // order's edits stay.
    if (!m_order.liveRebuildItems().isEmpty() || m_comparison.dirty) {
        m_live.readScene();
        return;
    }
    m_live.readScene(m_order.adoptOpenSetWeakly());
}

void LiveInspectorContent::refreshHeader()
{
    // While Live opens a set, what it had before is no longer what it plays: no green, and no
    // banner about the set being closed.
    const bool opening = m_live.opening().underWay();
    const bool connected = m_live.connected() && !opening;
    m_status->setText(m_live.status());
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText,
        m_live.statusWarns() ? QColor(255, 149, 0) : connected ? QColor(52, 199, 89) : TextStyles::secondary(palette()));
    m_status->setPalette(p);
    m_spinner->setVisible(m_live.busy());
    // Live's undo would act on whatever set it has while it opens another.
    m_undo->setEnabled(connected);
    const bool waiting = !m_order.liveRebuildItems().isEmpty() || m_comparison.dirty;
    m_reread->setToolTip(waiting ? QStringLiteral("Re-read the open set. The running order keeps the changes waiting on Build & Reapply.")
                                 : QStringLiteral("Re-read the open set"));
    // Goes by the plain connection, so unlike the banners it can stay up while a set is opening.
    m_savePrompt->setVisible(m_live.connected());
    if (m_savePrompt->isChecked() != m_live.answersSavePrompt()) {
        // Blocked so that following the model doesn't pass for a click by the user.
        const QSignalBlocker block(m_savePrompt);
        m_savePrompt->setChecked(m_live.answersSavePrompt());
    }
    m_bridgeBanner->setVisible(connected && m_bridgeStale);
    // Items waiting for a rebuild change only the tooltip above; the banner needs a dirty
    // comparison.
    const bool changed = m_comparison.dirty && connected;
    m_orderBanner->setVisible(changed);
    m_orderPulse->setActive(changed);
}

void LiveInspectorContent::refreshPlaceholder()
{
    QColor accent = accentOf(m_order);
    QColor faint = accent;
    faint.setAlphaF(0.6f);
    m_flame->setPixmap(SymbolIcon::pixmap(QStringLiteral("flame"), QSize(34, 34), faint));
    const bool installed = m_live.bridgeInstalled();
    m_installText->setText(installed
            ? QStringLiteral("The TressomBridge control surface is installed. In Ableton, choose it under Settings, Link, Tempo & MIDI, Control Surface.")
            : QStringLiteral("The TressomBridge control surface isn't in your Ableton User Library yet."));
    // Install and update are never offered together: one needs the bridge missing, the other
    // installed but different.
    m_install->setVisible(!installed);
    m_install->setStyleSheet(filledStyle(QStringLiteral("QPushButton#installBridge"), accent));
    // The copy check reads three small files; the placeholder is refreshed only on the Live
    // model's changes, never per paint.
    m_update->setVisible(installed && !BridgeCopy::identical(m_live));
    m_installStatus->setText(m_live.installStatus());
    m_installStatus->setVisible(!m_live.installStatus().isEmpty());
}
