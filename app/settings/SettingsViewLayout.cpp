// The Layout, Song titles, Transpose, Previews, Add-ons and Live bridge sections.
#include "settings/SettingsView.h"

#include "model/ZelkModel.h"
#include "settings/AddOnsSettings.h"
#include "settings/BridgeSettings.h"
#include "settings/PreviewSkipWordsField.h"
#include "settings/SetBaseChooser.h"
#include "settings/SettingsKit.h"
#include "settings/SongTitleSettings.h"
#include "ui/Stepper.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QAbstractButton>
#include <QLabel>
#include <QVBoxLayout>

// Fills the sections that mostly pair one control with one model setting, and keeps the accent
// color current across the sheet. Changing a layout or transpose control calls a model setter; the
// model's change signal then runs refreshLayout() or refreshTranspose(), which copy the stored
// values back to the widgets. Changes made elsewhere show up by the same path. Sections built with
// an accent take the current one at construction and are tinted again by refreshAccent().
void SettingsView::buildLayoutSection()
{
    SettingsSection* section = addSection(QStringLiteral("Layout"), QStringLiteral("paintpalette"));
    m_setBase = new SetBaseChooser(m_model);
    section->card()->addWidget(m_setBase);
    section->card()->addWidget(SettingsKit::divider());
    auto* gapRow = new QHBoxLayout;
    auto* gapText = new QVBoxLayout;
    gapText->setSpacing(2);
    gapText->addWidget(new QLabel(QStringLiteral("Gap between songs")));
    gapText->addWidget(SettingsKit::caption(
        QStringLiteral("Every song joins the set with this many bars of gap. Change a join in the running order and it keeps its own."),
        SettingsKit::secondary()));
    gapRow->addLayout(gapText, 1);
    // Limits the choice to 0 through 64 bars, where 0 is shown as "gapless" by the label function
    // set next.
    m_gap = new Stepper(0, 64);
    m_gap->setLabelText(&SettingsView::gapLabel);
    m_gap->setAccessibleName(QStringLiteral("Gap between songs"));
    gapRow->addWidget(m_gap, 0, Qt::AlignTop);
    section->card()->addLayout(gapRow);
    section->card()->addWidget(SettingsKit::divider());
    m_colors = new TitledToggle(QStringLiteral("Keep source track colors"),
        QStringLiteral("Preserve each song's own track colors in the merged set instead of recoloring stems by instrument. MIDI mappings "
                       "and names are already preserved."),
        TitledToggle::Style::switchStyle);
    section->card()->addWidget(m_colors);

    connect(m_gap, &Stepper::valueChanged, this, [this](int bars) { m_model.setDefaultGapBars(bars); });
    connect(m_colors, &TitledToggle::flipped, this, [this](bool on) { m_model.setPreserveColors(on); });
    connect(&m_model, &ZelkModel::defaultGapBarsChanged, this, &SettingsView::refreshLayout);
    connect(&m_model, &ZelkModel::preserveColorsChanged, this, &SettingsView::refreshLayout);
    // Signals report later changes only, so the first values have to be loaded here.
    refreshLayout();
}

void SettingsView::refreshLayout()
{
    m_gap->setValue(int(m_model.defaultGapBars()));
    m_colors->setOn(m_model.preserveColors());
}

// This control receives no model, just the tint and a phrase for its text. Building it needs
// accent(), which reads the model's Live version.
void SettingsView::buildSongTitlesSection()
{
    SettingsSection* section = addSection(QStringLiteral("Song titles"), QStringLiteral("textformat"));
    m_titles = new SongTitleSettings(accent(), QStringLiteral("on the next build"));
    section->card()->addWidget(m_titles);
}

void SettingsView::buildTransposeSection()
{
    SettingsSection* section = addSection(QStringLiteral("Transpose"), QStringLiteral("pianokeys"));
    m_auPitch = new TitledToggle(QStringLiteral("Use an AUPitch plugin on every stem"),
        QStringLiteral("Instead of Ableton's clip pitch/warp, put Apple's AUPitch on each stem and shift with it: one device per track "
                       "you can tweak or bypass live."),
        TitledToggle::Style::switchStyle);
    section->card()->addWidget(m_auPitch);
    // Starts without text; the refreshTranspose() call at the end of this method fills it or hides
    // it.
    m_transposeNote = SettingsKit::caption(QString(), SettingsKit::secondary());
    m_transposeNote->setFont(TextStyles::font(TextStyle::caption2));
    section->card()->addWidget(m_transposeNote);
    connect(m_auPitch, &TitledToggle::flipped, this, [this](bool on) { m_model.setUseAUPitchTranspose(on); });
    // These are the inputs refreshTranspose() depends on: the choice itself, the merge into one
    // group, whatever can change the own template's groups, and the Live version for the accent. A
    // new condition in the note needs its signal added here.
    for (auto signal : { &ZelkModel::useAUPitchTransposeChanged, &ZelkModel::collapseToOneGroupChanged, &ZelkModel::setBaseChanged,
             &ZelkModel::ownTemplateInfoChanged, &ZelkModel::ownTemplateChanged, &ZelkModel::liveVersionChanged })
        connect(&m_model, signal, this, &SettingsView::refreshTranspose);
    refreshTranspose();
}

// The order sets the priority, since only one note fits. With the switch on and an own template
// that has groups, the user reads why it is unavailable, not the latency warning. An empty result
// hides the label.
QString SettingsView::transposeNote() const
{
    if (m_model.ownTemplateHasGroups())
        return QStringLiteral("Unavailable on your own template: songs land on its tracks, and an AUPitch sits on the track. Those sets "
                              "transpose with clip pitch and warp.");
    if (m_model.collapseToOneGroup())
        return QStringLiteral("Unavailable while songs are merged into one group: an AUPitch sits on the track, so it would pitch every "
                              "song sharing that lane. Those sets transpose with clip pitch instead. Your choice here comes back when the "
                              "songs are on their own lanes.");
    if (m_model.useAUPitchTranspose())
        return QStringLiteral("Note: AUPitch adds latency and CPU and can smear on full stems; clip pitch usually sounds cleaner. MIDI "
                              "tracks are still transposed by note either way.");
    return {};
}

void SettingsView::refreshTranspose()
{
    // Has to match the first two cases of transposeNote(); otherwise the switch could be disabled
    // without a reason shown, or the reason shown beside a working switch.
    const bool unavailable = m_model.ownTemplateHasGroups() || m_model.collapseToOneGroup();
    // Shows the stored choice even while unavailable. Disabling the button does not write to the
    // model, so the choice is still there when the condition ends.
    m_auPitch->setOn(m_model.useAUPitchTranspose());
    m_auPitch->button()->setEnabled(!unavailable);
    const QString note = transposeNote();
    m_transposeNote->setText(note);
    m_transposeNote->setVisible(!note.isEmpty());
    // The accent marks the note as the reason the switch is disabled; the plain latency warning
    // stays in the secondary color.
    SettingsKit::setTextColor(m_transposeNote, unavailable ? accent() : SettingsKit::secondary());
}

void SettingsView::buildPreviewsSection()
{
    SettingsSection* section = addSection(QStringLiteral("Previews"), QStringLiteral("waveform.path"));
    m_skipWords = new PreviewSkipWordsField;
    section->card()->addWidget(m_skipWords);
}

void SettingsView::buildAddOnsSection()
{
    SettingsSection* section = addSection(QStringLiteral("Add-ons"), QStringLiteral("puzzlepiece.extension"));
    m_addOns = new AddOnsSettings(accent());
    section->card()->addWidget(m_addOns);
}

void SettingsView::buildBridgeSection()
{
    SettingsSection* section = addSection(QStringLiteral("Live bridge"), QStringLiteral("cable.connector"));
    // m_live was settled in the constructor: the one passed in Services, or else the model's own.
    // The workspace is the one that revealClickFolder() uses.
    m_bridge = new BridgeSettings(m_live, accent(), m_services.workspace);
    section->card()->addWidget(m_bridge);
}

// Runs at the end of construction and whenever the Live version changes. A new section with tinted
// controls must be added here, or it keeps the accent it was built with.
void SettingsView::refreshAccent()
{
    const QColor tint = accent();
    m_colors->setAccent(tint);
    m_auPitch->setAccent(tint);
    m_titles->setAccent(tint);
    m_addOns->setAccent(tint);
    m_bridge->setAccent(tint);
    if (m_setBase)
        m_setBase->locatorSwitch()->setAccent(tint);
    // The note may be drawn in the accent, so its color has to be worked out again as well.
    refreshTranspose();
}
