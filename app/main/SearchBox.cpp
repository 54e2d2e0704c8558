/*
 * Lays out the search row once, in the constructor, and from then on only reacts: a text change
 * shows or hides the clear button, and a repaint draws the rounded fill behind the children. No
 * filtering happens here; the field and the tag menu are handed out through accessors.
 */
#include "SearchBox.h"

#include "ui/SymbolIcon.h"
#include "ui/TagFilterMenu.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>

SearchBox::SearchBox(bool clearable, QWidget* parent)
    : QWidget(parent)
    , m_field(new QLineEdit)
    , m_tags(new TagFilterMenu::Widget)
{
    // The children are created without a parent. Adding them to this layout makes them children of
    // the box, which then deletes them.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(8, 8, 8, 8);
    row->setSpacing(6);
    auto* glass = new QLabel;
    glass->setPixmap(SymbolIcon::pixmap(QStringLiteral("magnifyingglass"), QSize(14, 14), TextStyles::secondary(palette())));
    row->addWidget(glass);
    m_field->setFrame(false);
    m_field->setPlaceholderText(placeholder());
    m_field->setAccessibleName(QStringLiteral("Search"));
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    QPalette p = m_field->palette();
    // An opaque base would hide the fill that paintEvent() draws underneath the field.
    p.setColor(QPalette::Base, Qt::transparent);
    m_field->setPalette(p);
    row->addWidget(m_field, 1);
    // Without `clearable` m_clear stays null, and clearButton() returns that null.
    if (clearable) {
        m_clear = new QToolButton;
        m_clear->setAutoRaise(true);
        m_clear->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(14, 14), TextStyles::secondary(palette()))));
        m_clear->setAccessibleName(QStringLiteral("Clear the search"));
        m_clear->setToolTip(QStringLiteral("Clear the search"));
        m_clear->hide();
        connect(m_field, &QLineEdit::textChanged, m_clear, [this](const QString& text) { m_clear->setVisible(!text.isEmpty()); });
        connect(m_clear, &QToolButton::clicked, m_field, [this] {
            m_field->clear();
            // QLineEdit emits textEdited for the user's typing but not for clear(), so it is
            // emitted by hand for listeners that follow edits only.
            emit m_field->textEdited(QString());
        });
        row->addWidget(m_clear);
    }
    row->addWidget(m_tags);
}

QString SearchBox::placeholder() { return QStringLiteral("Search title, artist, key\u2026"); }

void SearchBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    QColor fill = TextStyles::secondary(palette());
    fill.setAlphaF(0.1f);
    painter.fillPath(shape, fill);
}
