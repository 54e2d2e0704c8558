/*
 * Lays out a page with the running order above one transposition switch, and keeps both in step
 * with the model. The constructor builds the widgets, connects the model's change signals to
 * follow, and calls it once for the first state. Data goes both ways through the switch: a user's
 * toggle is written to the model, and a model change comes back through follow, which sets the box
 * with its signals blocked. The explanation text is chosen by a static function of three flags, so
 * it needs no page to be worked out.
 */
#include "TransitionsReviewView.h"

#include "common/Indicators.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/TransitionPreviewPlayer.h"
#include "model/ZelkModel.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

void makeSecondary(QLabel* label, TextStyle style)
{
    label->setFont(TextStyles::font(style));
    QPalette palette = label->palette();
    // The secondary colour is worked out from the label's own palette, and WindowText is the role
    // a QLabel draws its text with.
    palette.setColor(QPalette::WindowText, TextStyles::secondary(palette));
    label->setPalette(palette);
}

} // namespace

TransitionsReviewView::TransitionsReviewView(ZelkModel& model, TransitionPreviewPlayer* preview, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_preview(preview ? preview : TransitionPreviewPlayer::create())
    , m_reviewDrop(new DropIndex(this))
    , m_empty(new QLabel(QStringLiteral("Add songs in the setlist first")))
    , m_switch(new QCheckBox(QStringLiteral("Transpose with an AUPitch plugin on every stem")))
    , m_explanation(new QLabel)
{
    setObjectName(QStringLiteral("transitionsPage"));
    // Given or made here, the player is owned by the page from now on and is deleted with it.
    m_preview->setParent(this);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    header->setSpacing(2);
    auto* title = new QLabel(QStringLiteral("Transitions"));
    QFont titleFont = TextStyles::font(TextStyle::title2);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    header->addWidget(title);
    auto* intro = new QLabel(QStringLiteral("The running order, with every control the setlist has. Set the transitions, hear a junction, then Build. "
                                            "Songs are added and removed in the setlist."));
    intro->setWordWrap(true);
    makeSecondary(intro, TextStyle::caption);
    header->addWidget(intro);
    column->addLayout(header);
    column->addWidget(plainDivider());

    // The list takes the player and the drop index, so both have to exist by now; the initializer
    // list has made them.
    m_list = new RunningOrderList(m_model, m_preview, false, m_reviewDrop);
    column->addWidget(m_list, 1);
    m_empty->setAlignment(Qt::AlignCenter);
    makeSecondary(m_empty, TextStyle::callout);
    // Same stretch as the list: follow shows just one of the two, so the settings stay at the
    // bottom either way.
    column->addWidget(m_empty, 1);
    column->addWidget(plainDivider());

    auto* settings = new QVBoxLayout;
    settings->setContentsMargins(16, 10, 16, 10);
    settings->setSpacing(4);
    settings->addWidget(m_switch);
    m_explanation->setWordWrap(true);
    makeSecondary(m_explanation, TextStyle::caption);
    settings->addWidget(m_explanation);
    column->addLayout(settings);

    connect(m_switch, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only a real difference, so a toggle that already matches the model causes no
        // further change.
        if (on != m_model.useAUPitchTranspose())
            m_model.setUseAUPitchTranspose(on);
    });
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::useAUPitchTransposeChanged, &ZelkModel::collapseToOneGroupChanged,
             &ZelkModel::setBaseChanged, &ZelkModel::ownTemplateInfoChanged })
        connect(&m_model, signal, this, &TransitionsReviewView::follow);
    // The signals report changes only, so the first state is read here. It has to come after the
    // list is made, since follow uses it.
    follow();
}

// The order of the tests is the precedence: a reason for being unavailable wins over on or off,
// and the own template wins over merging. With all three flags true, the own template text is
// returned.
QString TransitionsReviewView::transposeExplanation(bool ownTemplateHasGroups, bool collapseToOneGroup, bool useAUPitchTranspose)
{
    if (ownTemplateHasGroups)
        return QStringLiteral("Unavailable on your own template: songs land on its tracks, and an AUPitch sits on the track. "
                              "Those sets transpose with clip pitch and warp.");
    if (collapseToOneGroup)
        return QStringLiteral("Unavailable while songs are merged into one group: an AUPitch sits on the track, so it would pitch every song "
                              "sharing that lane. Those sets transpose with clip pitch and warp.");
    if (useAUPitchTranspose)
        return QStringLiteral("On: stems stay unwarped and an AUPitch on each track does the shift, a device you can tweak or bypass live. "
                              "It adds latency and CPU.");
    return QStringLiteral("Off: transposed stems shift with Ableton's clip pitch and warp, which usually sounds cleaner. "
                          "MIDI is transposed by note either way.");
}

void TransitionsReviewView::follow()
{
    const bool empty = m_model.items().empty();
    m_list->setVisible(!empty);
    m_empty->setVisible(empty);
    const bool ownGroups = m_model.ownTemplateHasGroups();
    // Disabling leaves the tick as the model has it, so a stored choice still shows while it
    // cannot be changed.
    m_switch->setEnabled(!ownGroups && !m_model.collapseToOneGroup());
    if (m_switch->isChecked() != m_model.useAUPitchTranspose()) {
        // Blocks toggled while the box copies the model, so that the update is not taken for a
        // user's click.
        const QSignalBlocker quiet(m_switch);
        m_switch->setChecked(m_model.useAUPitchTranspose());
    }
    m_explanation->setText(transposeExplanation(ownGroups, m_model.collapseToOneGroup(), m_model.useAUPitchTranspose()));
}
