/*
 * Shows the songs of the running order that the open set doesn't hold yet, under a heading with a
 * pulsing build button. The whole block is rebuilt when the list of ids and titles differs from
 * the one shown last, and left alone otherwise. Building and taking a song back are handed to the
 * pane's callbacks.
 */
#include "LiveInspectorContent.h"

#include "LiveInspectorParts.h"
#include "RetireWidget.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LiveInspectorParts;

void LiveInspectorContent::refreshPending()
{
    // The pairs are compared in order, so a new, missing, renamed or moved song each leads to a
    // rebuild. Both lists start out empty, so a first refresh with nothing pending only hides the
    // block.
    std::vector<std::pair<QUuid, QString>> shown;
    for (const SetItem& item : m_comparison.pending)
        shown.emplace_back(item.id, item.song.title);
    m_pendingBlock->setVisible(!shown.empty());
    if (shown == m_pendingShown)
        return;
    m_pendingShown = shown;
    m_tabsDirty = true;
    // The pulse belongs to the button about to be retired; clearing the pointer keeps it from
    // dangling when the list is now empty and no new pulse is made.
    delete m_pendingPulse;
    m_pendingPulse = nullptr;
    // takeAt hands over ownership of the layout item but not of its widget, so the item is deleted
    // here and the widget retired separately.
    while (QLayoutItem* old = m_pendingColumn->takeAt(0)) {
        if (old->widget())
            retireWidget(old->widget());
        else if (old->layout()) {
            while (QLayoutItem* inner = old->layout()->takeAt(0)) {
                retireWidget(inner->widget());
                delete inner;
            }
        }
        delete old;
    }
    if (shown.empty())
        return;
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(inspectorLabel(QStringLiteral("NOT IN THE OPEN SET YET"), TextStyle::caption, Qt::red, true));
    headerRow->addStretch(1);
    // The doubled ampersand shows as a single one; alone it would mark a keyboard shortcut.
    auto* build = new QPushButton(QStringLiteral("Build && Reapply"));
    // Has to match the selector in the style sheet below, or the red fill won't apply.
    build->setObjectName(QStringLiteral("pendingBuild"));
    build->setStyleSheet(filledStyle(QStringLiteral("QPushButton#pendingBuild"), Qt::red));
    connect(build, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onBuild)
            m_callbacks.onBuild();
    });
    headerRow->addWidget(build);
    m_pendingColumn->addWidget(header);
    m_pendingPulse = new Pulsing(build, Qt::white);
    m_pendingPulse->setActive(true);

    for (const SetItem& item : m_comparison.pending) {
        auto* row = new Card(0, true);
        row->setObjectName(QStringLiteral("pendingRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* plus = new QLabel;
        plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus.circle.fill"), QSize(16, 16), Qt::red));
        line->addWidget(plus);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        // replace changes the string in place, so it works on a copy: "AC_DC" is shown as "AC/DC"
        // while the item keeps its title.
        QString title = item.song.title;
        texts->addWidget(inspectorLabel(title.replace(QLatin1Char('_'), QLatin1Char('/')), TextStyle::headline, palette().color(QPalette::WindowText)));
        QStringList second;
        if (item.song.artist)
            second << *item.song.artist;
        if (const auto key = item.song.keyLabel())
            second << *key;
        // The dot appears only between two parts; with just an artist or just a key there is none,
        // and with neither the line is empty.
        texts->addWidget(inspectorLabel(second.join(QStringLiteral(" \u00B7 ")), TextStyle::caption, TextStyles::secondary(palette())));
        line->addLayout(texts, 1);
        QLabel* added = inspectorLabel(QStringLiteral("added"), TextStyle::caption2, palette().color(QPalette::WindowText));
        added->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,0,0,46); border-radius: 8px; padding: 2px 6px; font-weight: 500; }"));
        line->addWidget(added);
        QToolButton* back = symbolButton(QStringLiteral("xmark.circle.fill"), TextStyles::secondary(palette()), QStringLiteral("Take it back out of the running order"));
        back->setObjectName(QStringLiteral("takeBack"));
        // The handler keeps its own copy, since item refers into m_comparison.pending, which can
        // be replaced before the click.
        const SetItem taken = item;
        connect(back, &QToolButton::clicked, this, [this, taken] {
            if (m_callbacks.onRemovePending)
                m_callbacks.onRemovePending(taken);
        });
        line->addWidget(back);
        m_pendingColumn->addWidget(row);
    }
}
