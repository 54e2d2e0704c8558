/*
 * Builds a row of checkable tool buttons in an exclusive group whose ids are the label positions,
 * so the group itself holds the choice and no index is stored beside it. Clicks and arrow keys
 * both end in currentIndexChanged, and a change of the checked button also renews the accessible
 * name.
 */
#include "ui/SegmentedControl.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>

SegmentedControl::SegmentedControl(const QStringList& labels, QWidget* parent)
    : QWidget(parent)
    , m_group(new QButtonGroup(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    for (int i = 0; i < labels.size(); ++i) {
        auto* segment = new QToolButton;
        segment->setText(labels.at(i));
        segment->setCheckable(true);
        segment->setAutoRaise(false);
        // Focus stays on the control itself, so the arrow keys reach keyPressEvent() below.
        segment->setFocusPolicy(Qt::NoFocus);
        m_group->addButton(segment, i);
        row->addWidget(segment);
    }
    m_group->setExclusive(true);
    if (!labels.isEmpty())
        m_group->button(0)->setChecked(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(m_group, &QButtonGroup::idClicked, this, &SegmentedControl::currentIndexChanged);
    // Moving the choice toggles two buttons, one off and one on; only the one turned on gives the
    // new name.
    connect(m_group, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            followName();
    });
}

void SegmentedControl::setSpokenTitle(const QString& title)
{
    m_title = title;
    followName();
}

void SegmentedControl::followName()
{
    const QAbstractButton* current = m_group->checkedButton();
    const QString choice = current ? current->text() : QString();
    const QString name = m_title.isEmpty() ? choice : choice.isEmpty() ? m_title : m_title + QStringLiteral(": ") + choice;
    if (accessibleName() != name)
        setAccessibleName(name);
}

int SegmentedControl::currentIndex() const { return m_group->checkedId(); }

void SegmentedControl::setCurrentIndex(int index)
{
    // An index without a button is ignored and the choice stays.
    if (QAbstractButton* b = m_group->button(index))
        b->setChecked(true);
}

QToolButton* SegmentedControl::segment(int index) const { return static_cast<QToolButton*>(m_group->button(index)); }

int SegmentedControl::count() const { return int(m_group->buttons().size()); }

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    const int next = currentIndex() + step;
    // The choice does not wrap: with three segments, Right on index 2 gives 3, and the key goes to
    // the base class, which leaves it for the parent.
    if (step == 0 || next < 0 || next >= count()) {
        QWidget::keyPressEvent(event);
        return;
    }
    setCurrentIndex(next);
    // Checking a button in code does not emit idClicked, so a choice made by key is announced
    // here.
    emit currentIndexChanged(next);
}
