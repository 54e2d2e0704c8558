/*
 * Edits the skip words that StemLocator keeps. A commit parses the typed text, stores the list,
 * then reads it back and writes it into the field, so the user sees what is in force and not what
 * was typed. The widget keeps no list of its own; text not yet committed lives only in the field.
 */
#include "settings/PreviewSkipWordsField.h"

#include "library/StemLocator.h"
#include "settings/SettingsKit.h"
#include "ui/TextStyles.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

PreviewSkipWordsField::PreviewSkipWordsField(QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit)
    , m_reset(new QPushButton(QStringLiteral("Reset to default")))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* label = new QLabel(QStringLiteral("Leave out of previews"));
    label->setFont(TextStyles::font(TextStyle::caption));
    row->addWidget(label);
    m_field->setPlaceholderText(QStringLiteral("click, guide"));
    m_field->setFont(TextStyles::font(TextStyle::callout));
    // returnPressed covers only the Return key; the filter lets eventFilter() see the field lose
    // focus.
    m_field->installEventFilter(this);
    row->addWidget(m_field, 1);
    // In a dialog, Return in the field could otherwise also press this button and discard the
    // words just typed.
    m_reset->setAutoDefault(false);
    m_reset->setFont(TextStyles::font(TextStyle::callout));
    row->addWidget(m_reset);
    column->addLayout(row);
    column->addWidget(SettingsKit::caption(QStringLiteral("Tracks whose name contains any of these words are left out of the preview and "
                                                          "waveform. Separate words with commas. The built song is never affected."),
        SettingsKit::secondary()));
    showInForce();
    connect(m_field, &QLineEdit::returnPressed, this, &PreviewSkipWordsField::commit);
    connect(m_field, &QLineEdit::textChanged, this, &PreviewSkipWordsField::refreshReset);
    connect(m_reset, &QPushButton::clicked, this, &PreviewSkipWordsField::resetToDefault);
}

void PreviewSkipWordsField::commit()
{
    StemLocator::setSkipWords(StemLocator::parseSkipWords(m_field->text()));
    showInForce();
}

void PreviewSkipWordsField::resetToDefault()
{
    // Stores an empty list, then shows whatever skipWords() returns for it.
    StemLocator::setSkipWords({});
    showInForce();
}

void PreviewSkipWordsField::showInForce()
{
    const QString text = StemLocator::skipWordsText(StemLocator::skipWords());
    // Setting the same text again would still move the cursor and clear the undo history.
    if (m_field->text() != text)
        m_field->setText(text);
    refreshReset();
}

void PreviewSkipWordsField::refreshReset()
{
    // Compares the text being typed, not the stored list, so the button follows each keystroke
    // before anything is committed.
    m_reset->setEnabled(StemLocator::parseSkipWords(m_field->text()) != StemLocator::defaultSkipWords());
}

void PreviewSkipWordsField::hideEvent(QHideEvent* event)
{
    // Stores words still being typed when the pane goes away, even if no focus change came first.
    commit();
    QWidget::hideEvent(event);
}

bool PreviewSkipWordsField::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_field && event->type() == QEvent::FocusOut)
        commit();
    return QWidget::eventFilter(watched, event);
}
