// The Click section and the AbleSet section.
#include "settings/SettingsView.h"

#include "model/ZelkModel.h"
#include "settings/AbleSetTransferSection.h"
#include "settings/ClickPadControls.h"
#include "settings/SettingsKit.h"
#include "settings/SourceSwitch.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Lets the user choose the click source and tune the pads, and hosts the AbleSet transfer
// controls. Controls get a getter and a setter over the model instead of a copy of its values; an
// edit goes to the model, and its change signal leads back to refreshClick(). That method updates
// the rows in place, while rebuildPadRows() replaces them when the pad list changes. The AbleSet
// part also depends on the guide family, so refreshCues() calls refreshAbleSet() too.
void SettingsView::buildClickSection()
{
    SettingsSection* section = addSection(QStringLiteral("Click"), QStringLiteral("metronome"));
    auto* sourceRow = new QHBoxLayout;
    auto* sourceTitle = SettingsKit::caption(QStringLiteral("Source"), SettingsKit::secondary());
    sourceTitle->setWordWrap(false);
    sourceRow->addWidget(sourceTitle);
    m_source = new SourceSwitch({ [this] { return m_model.clickDefault(); }, [this](const ZelkModel::Source& s) { m_model.setClickDefault(s); } });
    sourceRow->addWidget(m_source);
    sourceRow->addStretch(1);
    section->card()->addLayout(sourceRow);
    m_audioCaption = SettingsKit::caption(QStringLiteral("Using each song's own audio click."), SettingsKit::secondary());
    section->card()->addWidget(m_audioCaption);

    m_midiBlock = new QWidget;
    auto* midi = new QVBoxLayout(m_midiBlock);
    midi->setContentsMargins(0, 0, 0, 0);
    midi->setSpacing(10);
    auto* head = new QHBoxLayout;
    auto* perPad = SettingsKit::caption(QStringLiteral("Per pad: pick a sound and pitch"), SettingsKit::secondary());
    perPad->setWordWrap(false);
    head->addWidget(perPad);
    head->addStretch(1);
    m_rescan = new QToolButton;
    m_rescan->setAutoRaise(true);
    m_rescan->setIcon(SymbolIcon::pixmap(QStringLiteral("arrow.clockwise"), QSize(14, 14), palette().color(QPalette::WindowText)));
    m_rescan->setToolTip(QStringLiteral("Re-scan installed clicks"));
    m_rescan->setAccessibleName(QStringLiteral("Re-scan installed clicks"));
    head->addWidget(m_rescan);
    m_clickFolder = new QPushButton(QStringLiteral("Show click folder"));
    m_clickFolder->setAutoDefault(false);
    m_clickFolder->setFont(TextStyles::font(TextStyle::callout));
    m_clickFolder->setIcon(SymbolIcon::pixmap(QStringLiteral("folder"), QSize(14, 14), palette().color(QPalette::WindowText)));
    head->addWidget(m_clickFolder);
    midi->addLayout(head);
    m_padColumn = new QVBoxLayout;
    m_padColumn->setSpacing(6);
    midi->addLayout(m_padColumn);
    section->card()->addWidget(m_midiBlock);

    connect(m_rescan, &QToolButton::clicked, this, &SettingsView::rescanClickTree);
    connect(m_clickFolder, &QPushButton::clicked, this, &SettingsView::revealClickFolder);
    connect(&m_model, &ZelkModel::clickDefaultChanged, this, &SettingsView::refreshClick);
    // The braced list needs one common type, so a signal added here must have the same signature
    // as the others.
    for (auto signal : { &ZelkModel::clickPadFamiliesChanged, &ZelkModel::clickPitchesChanged, &ZelkModel::clickPadMutesChanged })
        connect(&m_model, signal, this, &SettingsView::refreshClick);
    // m_padList holds the default pads at this point, so rows exist before the first disk read.
    // The call ends in refreshClick(), so it has to follow the creation of the switch, the caption
    // and the MIDI block.
    rebuildPadRows();
}

// Reads the rows back from the layout in display order, so there is no second list to go stale
// after a rebuild. Items that are not pad rows fail the cast and are skipped.
std::vector<ClickPadControls*> SettingsView::padRows() const
{
    std::vector<ClickPadControls*> rows;
    for (int i = 0; i < m_padColumn->count(); ++i)
        if (auto* row = qobject_cast<ClickPadControls*>(m_padColumn->itemAt(i)->widget()))
            rows.push_back(row);
    return rows;
}

void SettingsView::rebuildPadRows()
{
    // takeAt() hands over the layout item, which does not own its widget, so both are deleted; it
    // returns null once the layout is empty, which ends the loop. Deletion is immediate: pointers
    // from an earlier padRows() are dead, and a rebuild must not start from inside a row's own
    // handler.
    while (QLayoutItem* item = m_padColumn->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Rows are keyed by the upper-cased name: pads that differ only in case share one row.
    QStringList seen;
    for (const QString& pad : m_padList) {
        // Accent, ACCENT and Quarter give two rows, ACCENT and QUARTER, placed where each name
        // first appears.
        const QString key = pad.toUpper();
        if (seen.contains(key))
            continue;
        seen << key;
        // The getters and setters carry the model's whole map, not one pad's entry; the key is
        // what tells the row which pad it stands for.
        auto* row = new ClickPadControls(key, m_tree,
            { [this] { return m_model.clickPadFamilies(); }, [this](const ZelkModel::PadFamilies& map) { m_model.setClickPadFamilies(map); } },
            { [this] { return m_model.clickPitches(); }, [this](const ZelkModel::PadPitches& map) { m_model.setClickPitches(map); } },
            Binding<ZelkModel::PadMutes> {
                [this] { return m_model.clickPadMutes(); }, [this](const ZelkModel::PadMutes& map) { m_model.setClickPadMutes(map); } },
            92);
        m_padColumn->addWidget(row);
    }
    refreshClick();
}

void SettingsView::refreshClick()
{
    m_source->refresh();
    // Exactly one of the caption and the pad block is visible. Hidden rows still get the tree
    // below, so they are current when the source goes back to MIDI.
    const bool midi = m_model.clickDefault() == ZelkModel::Source::midi;
    m_audioCaption->setVisible(!midi);
    m_midiBlock->setVisible(midi);
    for (ClickPadControls* row : padRows())
        row->setTree(m_tree);
}

void SettingsView::buildAbleSetSection()
{
    SettingsSection* section = addSection(QStringLiteral("AbleSet"), QStringLiteral("doc.on.doc"));
    // The family is empty during construction because no families have been read; refreshAbleSet()
    // supplies it once a read is applied.
    m_ableSet = new AbleSetTransferSection(m_model.templateFolder(), effectiveGuideFamily(),
        { [this] { return m_model.ableSetTransfer(); },
            [this](const ZelkModel::AbleSetTransfer& record) { m_model.setAbleSetTransfer(record); } },
        m_services.panels);
    section->card()->addWidget(m_ableSet);
    connect(&m_model, &ZelkModel::templateFolderChanged, this, &SettingsView::refreshAbleSet);
    connect(&m_model, &ZelkModel::ableSetTransferChanged, this, [this] { m_ableSet->refresh(); });
}

void SettingsView::refreshAbleSet()
{
    // Null while the Cues section is being built, because its first refreshCues() gets here before
    // buildAbleSetSection() has run.
    if (!m_ableSet)
        return;
    m_ableSet->setTemplate(m_model.templateFolder());
    m_ableSet->setGuideFamily(effectiveGuideFamily());
}
