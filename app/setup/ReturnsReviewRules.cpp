// The Returns page's Track Rules sheet and its Apply Return Rules control.
#include "ReturnsReviewView.h"

#include "RememberedDefaultsView.h"

#include "ui/MenuText.h"

#include <QMenu>
#include <QToolButton>

void ReturnsReviewView::openTrackRules()
{
    if (m_trackRulesSheet) {
        m_trackRulesSheet->raise();
        return;
    }
    auto* sheet = new RememberedDefaultsView(m_model, this);
    sheet->setObjectName(QStringLiteral("trackRulesSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_trackRulesSheet = sheet;
    sheet->open();
}

// ---- Apply Return Rules

QString ReturnsReviewView::applyRulesTitle() const
{
    const auto active = m_model.activeReturnDefault();
    if (!active || m_model.returnDefaults().size() < 2)
        return QStringLiteral("Apply Return Rules");
    return QStringLiteral("Apply Return Rules: ") + active->name;
}

void ReturnsReviewView::refreshApplyRules()
{
    // Not on an own template with groups: its groups decide where the tracks go.
    m_applyRules->setVisible(!m_model.ownTemplateHasGroups());
    // While the returns are prepared an apply would be written over the rows being replaced.
    m_applyRules->setEnabled(!m_model.preparingReturns());
    const auto active = m_model.activeReturnDefault();
    m_applyRules->setText(MenuText::shownAsIs(applyRulesTitle()));
    auto* menu = m_applyRules->findChild<QMenu*>(QStringLiteral("applyRulesMenu"));
    menu->clear();
    if (!active) {
        // A plain button that leads to where places are added.
        m_applyRules->setMenu(nullptr);
        m_applyRules->setPopupMode(QToolButton::DelayedPopup);
        m_applyRules->setToolTip(QStringLiteral("Add a place you play in Track Rules first"));
        return;
    }
    m_applyRules->setMenu(menu);
    m_applyRules->setPopupMode(QToolButton::MenuButtonPopup);
    m_applyRules->setToolTip(QStringLiteral("Replace these returns with ") + active->name
        + QStringLiteral("'s and send each track to its return. The arrow picks another place."));
    for (const auto& place : m_model.returnDefaults()) {
        QAction* item = menu->addAction(MenuText::shownAsIs(place.name), this, [this, id = place.id] {
            for (const auto& p : m_model.returnDefaults())
                if (p.id == id && !m_model.preparingReturns()) {
                    m_model.applyReturnDefault(p);
                    return;
                }
        });
        if (place.id == active->id)
            item->setIcon(symbol(QStringLiteral("checkmark"), palette().color(QPalette::WindowText)));
    }
}

void ReturnsReviewView::applyActivePlace()
{
    const auto active = m_model.activeReturnDefault();
    if (!active) {
        openTrackRules();
        return;
    }
    if (m_model.preparingReturns())
        return;
    m_model.applyReturnDefault(*active);
}
