/*
 * Shows one checkbox over two model settings and keeps it in step with the model. A click goes to
 * the model's setMergeSameTracks(), and the model's change signals lead back to follow(), which
 * rereads the state and rewrites the box and its explanation. The widget holds no copy of the
 * setting.
 */
#include "MergeSameTracksToggle.h"

#include "model/ZelkModel.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

MergeSameTracksToggle::MergeSameTracksToggle(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_check(new QCheckBox(QStringLiteral("Merge same audio tracks")))
    , m_explanation(new QLabel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    column->addWidget(m_check, 0, Qt::AlignLeft);
    m_explanation->setTextFormat(Qt::PlainText);
    m_explanation->setWordWrap(true);
    m_explanation->setFont(TextStyles::font(TextStyle::caption));
    column->addWidget(m_explanation);

    // Only the user's click writes; the model's own changes come back through follow().
    connect(m_check, &QCheckBox::clicked, this, [this](bool on) { m_model.setMergeSameTracks(on); });
    // Both settings and the base that chooses between them are watched, because a change of base
    // can flip the box while neither setting changes.
    for (auto signal : { &ZelkModel::templateSharesTracksChanged, &ZelkModel::collapseToOneGroupChanged,
             &ZelkModel::setBaseChanged, &ZelkModel::ownTemplateInfoChanged, &ZelkModel::ownTemplateChanged })
        connect(&m_model, signal, this, &MergeSameTracksToggle::follow);
    // Nothing has been signalled yet, so the first state is filled in by hand.
    follow();
}

// Only the setting in force counts: with a grouped own template whose track sharing is off, this
// is false even if collapsing to one group is on.
bool MergeSameTracksToggle::isOn(const ZelkModel& model)
{
    return model.ownTemplateHasGroups() ? model.templateSharesTracks() : model.collapseToOneGroup();
}

QString MergeSameTracksToggle::explanation(bool ownTemplateWithGroups, bool on)
{
    if (ownTemplateWithGroups)
        return on ? QStringLiteral("Songs share your template's tracks by name, and crossfades can blend them on one lane.")
                  : QStringLiteral("Your template sets the groups, but every song gets its own tracks inside them.");
    return on ? QStringLiteral("Every song goes in one group, and tracks with the same name become one lane. Crossfades need this.")
              : QStringLiteral("Every song keeps its own group and tracks.");
}

QString MergeSameTracksToggle::explanation(const ZelkModel& model)
{
    return explanation(model.ownTemplateHasGroups(), isOn(model));
}

void MergeSameTracksToggle::follow()
{
    m_check->setChecked(isOn(m_model));
    m_explanation->setText(explanation(m_model));
    // The label's own palette is copied and only its text colour replaced, taken afresh from this
    // widget's palette at each call.
    QPalette p = m_explanation->palette();
    p.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
    m_explanation->setPalette(p);
}
