/*
 * Shows a dialog with a switch and two beat fields, and passes the parsed numbers to a callback
 * when Apply is clicked. The widgets hold the state, so valid() and apply() each parse the field
 * text afresh through readBeats(). A change of the switch or of a field's text runs refresh(),
 * which sets the enabled and visible states, and then sends the raw text to onEdit. Cancel closes
 * the dialog without calling the apply callback.
 */
#include "ui/arrangement/SeamCrossfadeSheet.h"

#include "foundation/Numbers.h"
#include "foundation/Text.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/SheetParts.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

using SheetParts::label;

std::optional<double> SeamCrossfadeSheet::readBeats(const QString& text)
{
    const QString trimmed = tressom::trimSpacesTabs(text);
    if (trimmed.isEmpty())
        return 0.0;
    // The whole text must read as one C-locale number.
    const std::optional<double> value = tressom::parseDouble(trimmed);
    // NaN compares false with both bounds, so without the finite test it would pass as in range.
    // Both ends are allowed: 16 is returned as it is, while 16.5 and -1 give none.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > 16)
        return std::nullopt;
    return value;
}

QString SeamCrossfadeSheet::titleText(bool clickLoop, bool skip)
{
    // The skip flag is tested before clickLoop, so it wins when both are set. helpText() uses the
    // same order, which keeps heading and explanation in step.
    if (skip)
        return QStringLiteral("Fade around the skipped section");
    if (clickLoop)
        return QStringLiteral("Fade around this click loop");
    return QStringLiteral("Crossfade this splice");
}

QString SeamCrossfadeSheet::helpText(bool clickLoop, bool skip)
{
    if (skip)
        return QStringLiteral("AbleSet jumps over the skipped section. Out fades the tracks out before the jump, In fades them back in after it. "
                              "In beats: 0.25 is a 16th, 1 is a beat. A fade is built into the set, so it takes Build & Reapply. Off, a skip "
                              "goes to Live right away as a hard jump.");
    if (clickLoop)
        return QStringLiteral("In beats. Out is how long the tracks fade out as they run up to the loop; in is how long they fade back in once "
                              "you leave it. Nothing inside the loop is touched: it stays empty space with a click. 0.25 is a 16th note, 1 is a beat.");
    return QStringLiteral("In beats. The section's own downbeat lands at the boundary at full level either way. Before is how far ahead of it "
                          "the outgoing audio starts fading; after is how far past it the outgoing audio keeps sounding, still fading, under "
                          "the new section. 0.25 is a 16th note, 1 is a beat.");
}

// The starting values come in as text, not numbers, so half-typed or invalid input can be shown
// again just as it was. The widgets are created without a parent and get this dialog as theirs
// through the layouts below.
SeamCrossfadeSheet::SeamCrossfadeSheet(bool on, QString before, QString after, bool clickLoop, bool skip,
    std::function<void(bool, double, double)> onApply, QWidget* parent)
    : QDialog(parent)
    , m_onApply(std::move(onApply))
    , m_switch(new QCheckBox(skip || clickLoop ? QStringLiteral("Fade") : QStringLiteral("Crossfade")))
    , m_before(new QLineEdit(before))
    , m_after(new QLineEdit(after))
    , m_warning(label(QStringLiteral("beats, 0 to 16"), int(TextStyle::caption), ArrangementColors::orange()))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setWindowTitle(titleText(clickLoop, skip));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(380);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(label(titleText(clickLoop, skip), int(TextStyle::headline)));
    column->addWidget(label(helpText(clickLoop, skip), int(TextStyle::caption), SheetParts::secondary(), true));
    m_switch->setChecked(on);
    column->addWidget(m_switch);
    auto* fields = new QHBoxLayout;
    fields->setSpacing(14);
    const bool outIn = skip || clickLoop;
    // The placeholder is a hint and no default: an empty field showing 0.125 still reads as 0.
    for (auto [field, name, placeholder] : { std::tuple { m_before, outIn ? "Out" : "Before", "0.125" }, std::tuple { m_after, outIn ? "In" : "After", "1" } }) {
        auto* group = new QHBoxLayout;
        group->setSpacing(6);
        group->addWidget(label(QString::fromLatin1(name), int(TextStyle::caption), SheetParts::secondary()));
        field->setFixedWidth(64);
        field->setPlaceholderText(QString::fromLatin1(placeholder));
        field->setAccessibleName(QString::fromLatin1(name));
        group->addWidget(field);
        group->addWidget(label(QStringLiteral("beats"), int(TextStyle::caption), SheetParts::secondary()));
        fields->addLayout(group);
    }
    fields->addStretch(1);
    column->addLayout(fields);
    column->addWidget(m_warning);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    // Return triggers Apply. Cancel gives up auto-default so that it does not take over Return
    // when it has the focus.
    m_apply->setDefault(true);
    m_apply->setAutoDefault(true);
    m_cancel->setAutoDefault(false);
    column->addLayout(buttons);

    // Refreshes first, so the sheet is up to date before the opener hears of the edit. onEdit is
    // looked up at the time of the call because it is a public member that can be set after
    // construction.
    auto edited = [this] {
        refresh();
        if (onEdit)
            onEdit(m_switch->isChecked(), m_before->text(), m_after->text());
    };
    connect(m_switch, &QCheckBox::toggled, this, edited);
    connect(m_before, &QLineEdit::textChanged, this, edited);
    connect(m_after, &QLineEdit::textChanged, this, edited);
    connect(m_apply, &QPushButton::clicked, this, &SeamCrossfadeSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Sets the states for the opening text without reporting an edit. It has to follow the layout
    // work: showing m_warning while it had no parent would open it as a window of its own.
    refresh();
}

bool SeamCrossfadeSheet::valid() const
{
    // Tests whether a number is present, not its value, so a field that reads as 0 counts as
    // valid.
    return readBeats(m_before->text()) && readBeats(m_after->text());
}

void SeamCrossfadeSheet::refresh()
{
    m_before->setEnabled(m_switch->isChecked());
    m_after->setEnabled(m_switch->isChecked());
    m_warning->setVisible(!valid());
    m_apply->setEnabled(valid());
}

// Parses again because it is public and can be called without the button. If either field does not
// read, nothing is reported and the sheet stays open. Otherwise the callback runs before accept(),
// and it gets both numbers even when the switch is off.
void SeamCrossfadeSheet::apply()
{
    const std::optional<double> before = readBeats(m_before->text());
    const std::optional<double> after = readBeats(m_after->text());
    if (!before || !after)
        return;
    if (m_onApply)
        m_onApply(m_switch->isChecked(), *before, *after);
    accept();
}
