/*
 * Asks for a loop count in a text field and hands the parsed number to a callback. Each edit runs
 * refresh, which parses the text to set the note and enable Apply, and then onEdit passes the raw
 * text out. Apply parses the text again, calls the callback and closes the dialog as accepted;
 * Cancel only rejects.
 */
#include "ui/arrangement/LoopCountSheet.h"

#include "foundation/Text.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/SheetParts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using SheetParts::label;

std::optional<int64_t> LoopCountSheet::readCount(const QString& text)
{
    const QString trimmed = tressom::trimSpacesTabs(text);
    if (trimmed.isEmpty())
        return 0;
    qsizetype at = 0;
    if (trimmed[0] == QLatin1Char('+') || trimmed[0] == QLatin1Char('-'))
        at = 1;
    // A lone sign has no digits, so it is invalid, unlike blank text, which counts as 0.
    if (at == trimmed.size())
        return std::nullopt;
    // Checked by hand because toLongLong would also take whitespace such as a newline around the
    // number.
    for (qsizetype i = at; i < trimmed.size(); ++i)
        if (trimmed[i] < QLatin1Char('0') || trimmed[i] > QLatin1Char('9'))
            return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok, 10);
    // ok is false past 64 bits, as for 9223372036854775808. "+4" gives 4 and "-0" gives 0, but
    // "-3" gives none.
    if (!ok || value < 0)
        return std::nullopt;
    return int64_t(value);
}

LoopCountSheet::LoopCountSheet(QString text, std::function<void(int64_t)> onApply, QWidget* parent)
    : QDialog(parent)
    , m_onApply(std::move(onApply))
    , m_field(new QLineEdit(text))
    , m_note(label(QString(), int(TextStyle::caption)))
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setWindowTitle(QStringLiteral("Loop this section"));
    setWindowModality(Qt::WindowModal);
    setFixedWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(14);
    column->addWidget(label(QStringLiteral("Loop this section"), int(TextStyle::headline)));
    column->addWidget(label(QStringLiteral("AbleSet repeats it this many times before moving on. The audio is not duplicated: the count goes "
                                           "on the section as +LOOP:N."),
        int(TextStyle::caption), SheetParts::secondary(), true));
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    row->addWidget(label(QStringLiteral("Times"), int(TextStyle::caption), SheetParts::secondary()));
    m_field->setFixedWidth(80);
    m_field->setPlaceholderText(QStringLiteral("2"));
    m_field->setAccessibleName(QStringLiteral("Times"));
    row->addWidget(m_field);
    row->addWidget(m_note);
    row->addStretch(1);
    column->addLayout(row);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch(1);
    buttons->addWidget(m_apply);
    m_apply->setDefault(true);
    // Without this, Cancel would become the default button when focused, and Enter would press it
    // instead of Apply.
    m_cancel->setAutoDefault(false);
    column->addLayout(buttons);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& t) {
        refresh();
        // Runs after refresh, so the note and button already match the text; onEdit also gets text
        // that doesn't parse.
        if (onEdit)
            onEdit(t);
    });
    connect(m_field, &QLineEdit::returnPressed, this, &LoopCountSheet::apply);
    connect(m_apply, &QPushButton::clicked, this, &LoopCountSheet::apply);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The field got its starting text before textChanged was connected, so the note and button
    // need this first update.
    refresh();
}

void LoopCountSheet::refresh()
{
    const std::optional<int64_t> count = readCount(m_field->text());
    if (!count) {
        m_note->setText(QStringLiteral("whole numbers only"));
        SheetParts::tint(m_note, ArrangementColors::orange());
        m_note->show();
    } else if (*count == 0) {
        m_note->setText(QStringLiteral("clears the loop"));
        SheetParts::tint(m_note, SheetParts::tertiary());
        m_note->show();
    } else {
        m_note->clear();
        m_note->hide();
    }
    // Zero keeps Apply enabled, since clearing the loop is a valid result; only unreadable text
    // disables it.
    m_apply->setEnabled(bool(count));
}

void LoopCountSheet::apply()
{
    const std::optional<int64_t> count = readCount(m_field->text());
    // Return in the field and direct calls get here even while the button is disabled, so invalid
    // text must stop here and leave the sheet open.
    if (!count)
        return;
    if (m_onApply)
        m_onApply(*count);
    accept();
}
