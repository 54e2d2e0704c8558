/*
 * Runs an inline rename edit from typing to handing the new name on. Each text change goes through
 * follow, which asks pending whether the text is a new name and shows or hides the Apply button.
 * Return and the button both end in apply, which passes the trimmed text to the callback but
 * leaves m_name alone; the edit stays pending until setName brings the matching name back.
 */
#include "NameField.h"

#include "foundation/Text.h"
#include "ui/FieldStart.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

NameField::NameField(const QString& name, const QColor& accent, std::function<void(const QString&)> onApply, QWidget* parent)
    : QWidget(parent)
    , m_name(name)
    , m_onApply(std::move(onApply))
    , m_accent(accent)
    , m_field(new QLineEdit(name, this))
{
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(0, 0, 0, 0);
    m_row->setSpacing(4);
    m_field->setPlaceholderText(QStringLiteral("Name"));
    m_field->setFrame(false);
    QPalette clear = m_field->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(clear);
    FieldStart::keep(m_field);
    m_row->addWidget(m_field, 1);
    // Return applies; leaving the field keeps a pending edit as it is.
    connect(m_field, &QLineEdit::returnPressed, this, &NameField::apply);
    connect(m_field, &QLineEdit::textChanged, this, &NameField::follow);
}

QString NameField::trimmed(const QString& text) { return tressom::trimSpacesTabs(text); }

// An emptied field is not an edit. Both sides are compared in composed form, so "é" typed as one
// character equals a stored "e" plus combining accent and shows no button.
bool NameField::pending() const
{
    const QString candidate = trimmed(m_field->text());
    return !candidate.isEmpty() && candidate.normalized(QString::NormalizationForm_C) != m_name.normalized(QString::NormalizationForm_C);
}

bool NameField::applyShown() const { return m_apply && !m_apply->isHidden(); }

void NameField::apply()
{
    // With nothing to send, the stored name is put back, which also drops stray blanks or an
    // emptied text.
    if (!pending()) {
        m_field->setText(m_name);
        return;
    }
    m_onApply(trimmed(m_field->text()));
}

void NameField::setName(const QString& name)
{
    if (name == m_name)
        return;
    m_name = name;
    if (!m_field->hasFocus()) {
        m_field->setText(name);
        m_field->setCursorPosition(0);
    }
    // Needed even when the text was left alone: m_name has changed, so the same text may now be
    // pending or no longer be.
    follow();
}

void NameField::setAccent(const QColor& accent)
{
    if (accent == m_accent)
        return;
    m_accent = accent;
    if (m_apply)
        m_apply->setStyleSheet(applyStyle());
}

QString NameField::applyStyle() const
{
    return QStringLiteral("QPushButton { background: %1; color: white; border-radius: 4px; padding: 1px 6px; font-size: 10px; }").arg(m_accent.name());
}

void NameField::follow()
{
    const bool show = pending();
    // Made only once needed: most fields never show the button, and a list holds hundreds.
    if (show && !m_apply) {
        m_apply = new QPushButton(QStringLiteral("Apply"), this);
        m_apply->setFocusPolicy(Qt::TabFocus);
        m_apply->setStyleSheet(applyStyle());
        connect(m_apply, &QPushButton::clicked, this, &NameField::apply);
        m_row->addWidget(m_apply);
        // Made late, it would otherwise come last in the window's tab order.
        QWidget::setTabOrder(m_field, m_apply);
    }
    if (m_apply)
        m_apply->setVisible(show);
}
