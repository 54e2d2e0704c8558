/*
 * Keeps one row on screen for each return index in a scene, with an arrow, a name field and a
 * delete button. A refresh moves the rows it still needs out of m_returns, makes the missing ones,
 * retires the rest and puts the column in the scene's order. The two getters look up each index of
 * m_returnOrder in m_returns, so a refresh has to leave both with the same indices.
 */
#include "LiveInspectorContent.h"

#include "LiveInspectorParts.h"
#include "LiveMemberRow.h"
#include "NameField.h"
#include "RetireWidget.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LiveInspectorParts;

void LiveInspectorContent::refreshReturns(const LiveScene& scene)
{
    std::map<int64_t, std::unique_ptr<ReturnRow>> rows;
    std::vector<int64_t> order;
    for (const LiveReturnInfo& ret : scene.returns) {
        if (rows.count(ret.i))
            continue;
        std::unique_ptr<ReturnRow> row;
        if (auto found = m_returns.find(ret.i); found != m_returns.end()) {
            row = std::move(found->second);
            // Erasing the taken row leaves in m_returns only the rows whose index the scene no
            // longer has.
            m_returns.erase(found);
        }
        else {
            row = std::make_unique<ReturnRow>();
            m_tabsDirty = true;
            row->box = new QWidget;
            auto* line = new QHBoxLayout(row->box);
            line->setContentsMargins(0, 0, 0, 0);
            auto* arrow = new QLabel;
            arrow->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.turn.down.right"), QSize(12, 12), TextStyles::secondary(palette())));
            line->addWidget(arrow);
            // The index is fixed when the row is made; reuse keeps it right, because rows are
            // found by that same index. Once the model is gone, the callbacks do nothing.
            const int64_t index = ret.i;
            QPointer<ZelkLiveModel> live(&m_live);
            row->field = new NameField(LiveMemberRow::returnLabel(ret.n), accentOf(m_order), [live, index](const QString& name) {
                if (live)
                    live->renameReturn(index, name);
            });
            line->addWidget(row->field, 1);
            row->trash = symbolButton(QStringLiteral("trash"), TextStyles::secondary(palette()), QStringLiteral("Remove this return track"));
            connect(row->trash, &QToolButton::clicked, this, [live, index] {
                if (live)
                    live->deleteReturn(index);
            });
            line->addWidget(row->trash);
        }
        row->info = ret;
        row->field->setAccent(accentOf(m_order));
        // A reused row can stand for another return: if 0, 1, 2 becomes 0, 1, row 2 goes and row 1
        // takes the name now listed for 1.
        row->field->setName(LiveMemberRow::returnLabel(ret.n));
        rows[ret.i] = std::move(row);
        order.push_back(ret.i);
    }
    for (auto& [i, gone] : m_returns) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_returns = std::move(rows);
    if (order != m_returnOrder) {
        // addWidget appends, so the boxes all come out before they go back in order.
        for (int64_t i : order)
            m_returnsColumn->removeWidget(m_returns[i]->box);
        for (int64_t i : order)
            m_returnsColumn->addWidget(m_returns[i]->box);
        m_returnOrder = order;
        m_tabsDirty = true;
    }
}

std::vector<NameField*> LiveInspectorContent::returnFields() const
{
    std::vector<NameField*> out;
    for (int64_t i : m_returnOrder)
        out.push_back(m_returns.at(i)->field);
    return out;
}

std::vector<QToolButton*> LiveInspectorContent::returnTrashButtons() const
{
    std::vector<QToolButton*> out;
    for (int64_t i : m_returnOrder)
        out.push_back(m_returns.at(i)->trash);
    return out;
}
