/*
 * Builds the shared parts of the settings panes: coloured texts and lines, the titled card, and
 * the titled switch or checkbox. Colours are taken from the application palette when a part is
 * made and copied into its own palette, so a finished caption or line keeps its colour until
 * someone sets it again; the card's fill is looked up at each painting instead. A toggle reports
 * changes of its button through flipped, except those made by setOn().
 */
#include "settings/SettingsKit.h"

#include "ui/SwitchToggle.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace SettingsKit {

QColor secondary() { return TextStyles::secondary(QApplication::palette()); }
QColor tertiary() { return TextStyles::tertiary(QApplication::palette()); }
QColor orange() { return QColor(0xff, 0x95, 0x00); }

void setTextColor(QWidget* widget, const QColor& color)
{
    // Changes a copy of the widget's palette, so its other roles stay as they are. Labels draw
    // with WindowText and text-entry widgets with Text, hence both.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QLabel* caption(const QString& text, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Captions can carry names from outside, such as a template's file name, which should appear
    // as written and not as markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(TextStyles::font(TextStyle::caption));
    setTextColor(label, color);
    return label;
}

QFrame* divider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QPalette palette = line->palette();
    // A plain line frame is drawn in the WindowText colour, so that role sets the colour of the
    // line.
    palette.setColor(QPalette::WindowText, tertiary());
    line->setPalette(palette);
    return line;
}

} // namespace SettingsKit

namespace {

// The card: a rounded rectangle in the secondary colour at 8 %.
class CardFrame final : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = SettingsKit::secondary();
        fill.setAlphaF(0.08);
        // Without this the default pen would draw an outline around the card.
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

} // namespace

// The card's layout is created on m_frame, so m_frame must stay declared before m_card in the
// class: members are initialised in the order of declaration.
SettingsSection::SettingsSection(const QString& title, const QString& symbol, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_frame(new CardFrame)
    , m_card(new QVBoxLayout(m_frame))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(symbol, QSize(16, 16), palette().color(QPalette::WindowText)));
    // The icon has no getter; the object name lets findChild() reach it.
    icon->setObjectName(QStringLiteral("sectionIcon"));
    m_title->setFont(TextStyles::font(TextStyle::headline));
    m_title->setTextFormat(Qt::PlainText);
    head->addWidget(icon);
    head->addWidget(m_title);
    head->addStretch(1);
    column->addLayout(head);
    m_card->setContentsMargins(14, 14, 14, 14);
    m_card->setSpacing(10);
    m_card->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    column->addWidget(m_frame);
}

// Both styles end up in m_button as a QAbstractButton, so most of the class need not know which
// one it has. The checkbox stands before the text, the switch after it.
TitledToggle::TitledToggle(const QString& title, const QString& explanation, Style style, QWidget* parent)
    : QWidget(parent)
    , m_title(new QLabel(title))
    , m_explanation(SettingsKit::caption(explanation, SettingsKit::secondary()))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TextStyles::font(TextStyle::body));
    text->addWidget(m_title);
    text->addWidget(m_explanation);
    if (style == Style::checkbox) {
        auto* box = new QCheckBox;
        // The title is a separate label and the button has no text, so a screen reader needs the
        // name set here.
        box->setAccessibleName(title);
        m_button = box;
        row->addWidget(box, 0, Qt::AlignTop);
        row->addLayout(text, 1);
    } else {
        auto* toggle = new SwitchToggle;
        toggle->setAccessibleName(title);
        m_button = toggle;
        row->addLayout(text, 1);
        row->addWidget(toggle, 0, Qt::AlignTop);
    }
    // toggled also fires when code calls setChecked() on the button, which is why setOn() blocks
    // it.
    connect(m_button, &QAbstractButton::toggled, this, &TitledToggle::flipped);
}

// The cast gives null for a checkbox, and setAccent() relies on that to leave one unchanged.
SwitchToggle* TitledToggle::switchToggle() const { return qobject_cast<SwitchToggle*>(m_button); }

bool TitledToggle::isOn() const { return m_button->isChecked(); }

void TitledToggle::setOn(bool on)
{
    // Without the blocker, showing a stored value would emit flipped and send it back to its
    // keeper as if the user had changed it.
    const QSignalBlocker block(m_button);
    m_button->setChecked(on);
    // A button that redraws in answer to its own toggled signal would miss this change while
    // blocked, so the repaint is requested directly.
    m_button->update();
}

void TitledToggle::setAccent(const QColor& accent)
{
    if (SwitchToggle* toggle = switchToggle())
        toggle->setAccent(accent);
}
