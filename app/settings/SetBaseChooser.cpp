/*
 * Shows and edits what the model builds sets on. The controls only write to the model; the widget
 * redraws itself in refresh(), which reads everything back whenever one of the connected model
 * signals fires. The explanation and the warning are worked out by static functions from the model
 * alone, so they can be had without a widget.
 */
#include "settings/SetBaseChooser.h"

#include "model/ZelkModel.h"
#include "settings/SettingsKit.h"
#include "ui/SegmentedControl.h"
#include "ui/TextStyles.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

using SetBase = ZelkModel::SetBase;

// The numbers follow the order of the picker's labels in the constructor; a change there has to be
// made here and in baseAt() too.
int indexOf(SetBase base) { return base == SetBase::song1 ? 0 : base == SetBase::bundled ? 1 : 2; }
// The reverse of indexOf(), so an index that refresh() sets and the picker reports back stands for
// the base the model already has. An index other than 0 or 1 means the own template.
SetBase baseAt(int index) { return index == 0 ? SetBase::song1 : index == 1 ? SetBase::bundled : SetBase::own; }

} // namespace

SetBaseChooser::SetBaseChooser(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_picker(new SegmentedControl({ QStringLiteral("Song 1"), QStringLiteral("Set template"), QStringLiteral("My template") }))
    , m_explanation(SettingsKit::caption(QString(), SettingsKit::secondary()))
    , m_ownRows(new QWidget)
    , m_locators(new TitledToggle(QStringLiteral("Keep the songs' locator names"),
          QStringLiteral("Numbered locators stay numbered. Off, each section locator is named from the sections lane the way AbleSet "
                         "shows it, \"> VERSE 1\"."),
          TitledToggle::Style::checkbox))
    , m_choose(new QPushButton)
    , m_warning(SettingsKit::caption(QString(), SettingsKit::orange()))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Build sets on")));
    top->addStretch(1);
    top->addWidget(m_picker);
    column->addLayout(top);
    column->addWidget(m_explanation);
    auto* own = new QVBoxLayout(m_ownRows);
    own->setContentsMargins(0, 0, 0, 0);
    own->setSpacing(6);
    own->addWidget(m_locators);
    auto* templateRow = new QHBoxLayout;
    m_choose->setAutoDefault(false);
    m_choose->setFont(TextStyles::font(TextStyle::callout));
    templateRow->addWidget(m_choose);
    // Captions wrap by default; this one shares a row with the button and stays on one line.
    m_warning->setWordWrap(false);
    templateRow->addWidget(m_warning);
    templateRow->addStretch(1);
    own->addLayout(templateRow);
    column->addWidget(m_ownRows);

    connect(m_picker, &SegmentedControl::currentIndexChanged, this, [this](int index) { m_model.setSetBase(baseAt(index)); });
    connect(m_locators, &TitledToggle::flipped, this, [this](bool on) { m_model.setKeepLocatorNames(on); });
    connect(m_choose, &QPushButton::clicked, this, [this] { m_model.chooseSetTemplate(); });
    // These signals cover the values refresh() shows. The items matter because the song 1 text
    // depends on whether the running order holds any songs, and the Live version because the
    // warning compares against it.
    for (auto signal : { &ZelkModel::setBaseChanged, &ZelkModel::ownTemplateChanged, &ZelkModel::ownTemplateInfoChanged,
             &ZelkModel::keepLocatorNamesChanged, &ZelkModel::liveVersionChanged, &ZelkModel::itemsChanged })
        connect(&m_model, signal, this, &SetBaseChooser::refresh);
    refresh();
}

QString SetBaseChooser::explanation(const ZelkModel& model)
{
    switch (model.setBase()) {
    case SetBase::song1:
        // Items without a single song item mean the first song cannot give the set its shape. An
        // empty running order does not count as this case and gets the usual text.
        if (!model.items().empty() && model.songItems().empty())
            return QStringLiteral("Your running order is only click loops, so this set is built on the Set template.");
        return QStringLiteral("The set takes the shape of your first song: its lanes, order and returns.");
    case SetBase::bundled:
        return QStringLiteral("The set starts from a clean template with SONG TITLE, TEMPO, TIME SIG, SECTIONS, OSC and the lyric lanes, "
                              "and every song keeps a group of its own.");
    // Leaves the switch so that the own template, whose text depends on more than the base, is
    // handled below.
    case SetBase::own:
        break;
    }
    // Both the path and the information read from the template are needed; past this point the two
    // can be dereferenced.
    if (!model.ownTemplate() || !model.ownTemplateInfo())
        return QStringLiteral("Choose a Live Set with your tracks, groups and returns laid out the way every set should look.");
    // Cuts only the last suffix, so "Tour.2.als" shows as "Tour.2".
    const QString name = QFileInfo(*model.ownTemplate()).completeBaseName();
    const ZelkModel::TemplateInfo& info = *model.ownTemplateInfo();
    const QString head = name + QStringLiteral(", saved by Live ") + LiveVersions::majorNumber(info.version);
    if (info.groups.isEmpty())
        return head + QStringLiteral(". It has no groups, so every song keeps a group of its own.");
    // Groups named DRUMS and BASS read as "(DRUMS, BASS)".
    return head + QStringLiteral(". Songs land on its groups (") + info.groups.join(QStringLiteral(", "))
        + QStringLiteral(") and tracks by name, and its order, colors, routing and returns stay exactly as you made them.");
}

QString SetBaseChooser::versionWarning(const ZelkModel& model)
{
    // The check for missing information comes first, as the comparison dereferences it. The base
    // is not looked at, so a warning can come back while another base is chosen.
    if (!model.ownTemplateInfo() || model.ownTemplateInfo()->version == model.liveVersion())
        return {};
    return QStringLiteral("Saved by Live ") + LiveVersions::majorNumber(model.ownTemplateInfo()->version)
        + QStringLiteral(", and the set is for Live ") + LiveVersions::majorNumber(model.liveVersion());
}

void SetBaseChooser::refresh()
{
    m_picker->setCurrentIndex(indexOf(m_model.setBase()));
    m_explanation->setText(explanation(m_model));
    const bool own = m_model.setBase() == SetBase::own;
    // The locator switch, the template button and the warning all sit in this widget, so on
    // another base they vanish together, whatever the warning says.
    m_ownRows->setVisible(own);
    // setOn() does not emit flipped, so showing the model's value does not write it back.
    m_locators->setOn(m_model.keepLocatorNames());
    m_choose->setText(m_model.ownTemplate() ? QStringLiteral("Choose Another…") : QStringLiteral("Choose Template…"));
    const QString warning = versionWarning(m_model);
    m_warning->setText(warning.isEmpty() ? QString() : QStringLiteral("\u26a0\ufe0e ") + warning);
    m_warning->setVisible(!warning.isEmpty());
}
