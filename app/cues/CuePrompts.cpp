/*
 * Builds the two modal questions from one shared frame and runs them. Each method constructs an
 * Alert on the stack, makes its own input field, hands it to finish and then blocks in exec until
 * the user answers. Rejecting the dialog gives nullopt. Accepting gives the field's text
 * unchanged, which may be empty.
 */
#include "cues/CuePrompts.h"

#include "ui/TextStyles.h"

#include <QComboBox>
#include <QCompleter>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A question in the alert's shape: its title in bold, the message, one field, two buttons.
struct Alert {
    // Must stay the first member: members are initialised in declaration order, and the column is
    // built on this dialog's address.
    QDialog dialog;
    QVBoxLayout* column;
    QDialogButtonBox* buttons;

    Alert(QWidget* parent, const QString& title, const QString& message, const QString& accept)
        : dialog(parent)
        , column(new QVBoxLayout(&dialog))
        , buttons(new QDialogButtonBox)
    {
        dialog.setWindowTitle(title);
        auto* heading = new QLabel(title);
        heading->setTextFormat(Qt::PlainText);
        QFont bold = TextStyles::font(TextStyle::headline);
        heading->setFont(bold);
        auto* text = new QLabel(message);
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        column->addWidget(heading);
        column->addWidget(text);
        QPushButton* ok = buttons->addButton(accept, QDialogButtonBox::AcceptRole);
        ok->setDefault(true);
        buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
        QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    }
    // Call this once before exec. The constructor leaves the buttons out of the column so that the
    // field can go between the message and them. Adding both to the layout also makes them
    // children of the dialog, which deletes them.
    void finish(QWidget* field)
    {
        column->addWidget(field);
        column->addWidget(buttons);
        field->setFocus();
    }
};

} // namespace

std::optional<QString> DialogCuePrompts::text(const QString& title, const QString& message, const QString& defaultText)
{
    Alert alert(m_parent, title, message, QStringLiteral("OK"));
    auto* field = new QLineEdit(defaultText);
    field->setFixedSize(240, 24);
    // With the default text selected, the first key typed replaces it, while OK straight away
    // keeps it.
    field->selectAll();
    alert.finish(field);
    if (alert.dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return field->text();
}

std::optional<QString> DialogCuePrompts::cueName(const QString& defaultName, const QStringList& knownNames)
{
    Alert alert(m_parent, QStringLiteral("Name this cue"), QStringLiteral("Pick a known cue so songs auto-place it, or type your own."),
        QStringLiteral("Add"));
    auto* combo = new QComboBox;
    combo->setEditable(true);
    // Without this, pressing Return in the editable box would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    combo->addItems(knownNames);
    combo->setFixedSize(240, 26);
    auto* completer = new QCompleter(knownNames, combo);
    // Letter case is ignored while matching, so typing "cho" can complete to a known "Chorus".
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setCompletionMode(QCompleter::InlineCompletion);
    combo->setCompleter(completer);
    // Set after addItems, because filling an empty box selects its first entry and would show that
    // name instead of the default.
    combo->setEditText(defaultName);
    alert.finish(combo);
    if (alert.dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return combo->currentText();
}
