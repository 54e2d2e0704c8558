/*
 * Lays out a popup with two coupled steppers and turns its ending into one of two callbacks. The
 * constructor fits the given head and tail into what the section allows, then wires the steppers
 * so that a change runs refresh() first and onChange second. Apply, Cancel, Return and Escape pass
 * through the two buttons, while any other way of hiding the popup ends in hideEvent(). The flag
 * m_finished is shared by these paths and keeps a finished popup from being cancelled again.
 */
#include "ui/arrangement/TrimPopover.h"

#include "document/SectionClips.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

// Works out how far one stepper may go given the other, keeping one bar back. With total 8, head 2
// and tail 1 the head may reach 8 - 1 - 1 = 6, the tail 8 - 1 - 2 = 5, and 5 bars play. A total of
// 0 gives maxima of 0 and still reports 1 bar playing.
TrimPopover::Limits TrimPopover::limits(int64_t total, int64_t head, int64_t tail)
{
    Limits l;
    l.headMaximum = std::max<int64_t>(total - 1 - tail, 0);
    l.tailMaximum = std::max<int64_t>(total - 1 - head, 0);
    l.plays = std::max<int64_t>(total - head - tail, 1);
    return l;
}

QString TrimPopover::titleText(const std::optional<TemplateSongBuilder::MapSection>& section)
{
    return QStringLiteral("Trim ") + (section ? TemplateSongBuilder::stripLeadingMarks(section->name) : QString());
}

// Without a section the total is 0, so both steppers are fixed at 0.
TrimPopover::TrimPopover(std::optional<TemplateSongBuilder::MapSection> section, int64_t head, int64_t tail, QColor accent, QWidget* parent)
    : QFrame(parent, Qt::Popup)
    , m_total(section ? std::max<int64_t>(section->barCount, 0) : 0)
    , m_head(new QSpinBox)
    , m_tail(new QSpinBox)
    , m_headLabel(new QLabel)
    , m_tailLabel(new QLabel)
    , m_plays(new QLabel)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setFrameShape(QFrame::StyledPanel);
    setFixedWidth(300);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* title = new QLabel(titleText(section));
    title->setFont(TextStyles::font(TextStyle::headline));
    title->setTextFormat(Qt::PlainText);
    column->addWidget(title);
    auto* note = new QLabel(QStringLiteral("%1 bars. Trimming is reversible: set both back to zero to restore it.").arg(m_total));
    note->setFont(TextStyles::font(TextStyle::caption));
    note->setWordWrap(true);
    QPalette dim = note->palette();
    dim.setColor(QPalette::WindowText, TextStyles::secondary(palette()));
    note->setPalette(dim);
    column->addWidget(note);
    for (auto [label, stepper] : { std::pair { m_headLabel, m_head }, std::pair { m_tailLabel, m_tail } }) {
        auto* row = new QHBoxLayout;
        row->addWidget(label, 1);
        row->addWidget(stepper);
        stepper->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
        column->addLayout(row);
    }
    m_head->setAccessibleName(QStringLiteral("From the start"));
    m_tail->setAccessibleName(QStringLiteral("From the end"));
    QFont plays = TextStyles::font(TextStyle::caption);
    plays.setWeight(QFont::Medium);
    m_plays->setFont(plays);
    QPalette accented = m_plays->palette();
    accented.setColor(QPalette::WindowText, accent);
    m_plays->setPalette(accented);
    column->addWidget(m_plays);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    m_apply->setDefault(true);
    column->addLayout(buttons);

    const Limits start = limits(m_total, std::max<int64_t>(head, 0), std::max<int64_t>(tail, 0));
    // The ranges go in before the values because a spin box forces a value into its current range.
    // The floor at 0 also keeps the upper bound of std::clamp from falling below its lower one.
    m_head->setRange(0, int(start.headMaximum));
    m_tail->setRange(0, int(std::max<int64_t>(start.tailMaximum, 0)));
    m_head->setValue(int(std::clamp<int64_t>(head, 0, start.headMaximum)));
    m_tail->setValue(int(std::clamp<int64_t>(tail, 0, std::max<int64_t>(m_total - 1 - m_head->value(), 0))));
    // The limits and labels are brought up to date before the host hears of the change.
    auto changed = [this] {
        refresh();
        if (onChange)
            onChange(m_head->value(), m_tail->value());
    };
    // Connected after the starting values are set, so opening the popup does not call onChange.
    connect(m_head, &QSpinBox::valueChanged, this, changed);
    connect(m_tail, &QSpinBox::valueChanged, this, changed);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // Set before close(), whose hide event would otherwise call onCancel a second time.
        m_finished = true;
        if (onCancel)
            onCancel();
        close();
    });
    connect(m_apply, &QPushButton::clicked, this, [this] {
        // Without this flag the hide event that close() causes would call onCancel straight after
        // onApply.
        m_finished = true;
        if (onApply)
            onApply();
        close();
    });
    refresh();
}

int64_t TrimPopover::head() const
{
    return m_head->value();
}

int64_t TrimPopover::tail() const
{
    return m_tail->value();
}

// Moving one stepper changes the other's maximum. With 8 bars, a head of 3 leaves the tail at most
// 4.
void TrimPopover::refresh()
{
    const Limits l = limits(m_total, m_head->value(), m_tail->value());
    // Lowering a maximum can change a spin box's value. Blocked signals keep that from re-entering
    // this method through valueChanged.
    const QSignalBlocker blockHead(m_head);
    const QSignalBlocker blockTail(m_tail);
    m_head->setMaximum(int(l.headMaximum));
    m_tail->setMaximum(int(l.tailMaximum));
    m_headLabel->setText(QStringLiteral("From the start: %1 bars").arg(m_head->value()));
    m_tailLabel->setText(QStringLiteral("From the end: %1 bars").arg(m_tail->value()));
    m_plays->setText(QStringLiteral("Plays %1 bars").arg(l.plays));
}

void TrimPopover::keyPressEvent(QKeyEvent* event)
{
    // A click on the button runs the same steps as the mouse does, including setting m_finished
    // before the popup closes.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_apply->click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        m_cancel->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

void TrimPopover::hideEvent(QHideEvent* event)
{
    // Closed by a click outside: the same as Cancel.
    if (!m_finished) {
        m_finished = true;
        if (onCancel)
            onCancel();
    }
    QFrame::hideEvent(event);
}
