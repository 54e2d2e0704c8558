/*
 * Shows a caption whose text, symbol and dot share one colour. The constructor settles which parts
 * exist; later colour changes go through follow(), which brings the existing parts up to date.
 */
#include "SectionHeader.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace {

// Holds no colour of its own: painting asks the owner, so after a change an update() is enough.
// The owner outlives it, as the layout makes the dot its child.
class Dot : public QWidget {
public:
    explicit Dot(SectionHeader* owner)
        : m_owner(owner)
    {
        setFixedSize(8, 8);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_owner->color());
        painter.drawEllipse(QRectF(rect()));
    }

private:
    SectionHeader* m_owner;
};

} // namespace

SectionHeader::SectionHeader(const QString& text, const QColor& color, bool dot, const std::optional<QString>& symbol, QWidget* parent)
    : QWidget(parent)
    , m_color(color)
    , m_symbolName(symbol)
    , m_text(new QLabel(text))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 6);
    row->setSpacing(6);
    if (dot) {
        m_dot = new Dot(this);
        row->addWidget(m_dot);
    }
    if (symbol) {
        m_symbol = new QLabel;
        row->addWidget(m_symbol);
    }
    QFont font = TextStyles::font(TextStyle::caption);
    font.setBold(true);
    m_text->setFont(font);
    // Keeps a caption containing something like "<b>" from being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    row->addWidget(m_text);
    row->addStretch(1);
    // Comes last because it colours the label and whichever optional parts were made above.
    follow();
}

QString SectionHeader::text() const { return m_text->text(); }

void SectionHeader::setText(const QString& text) { m_text->setText(text); }

void SectionHeader::setColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    follow();
}

void SectionHeader::follow()
{
    QPalette p = m_text->palette();
    p.setColor(QPalette::WindowText, m_color);
    m_text->setPalette(p);
    // A pixmap ignores the palette, so the symbol is rendered again in the new colour. Its side is
    // the caption2 height less 3: a height of 14 gives 11.
    if (m_symbol && m_symbolName) {
        const int side = QFontMetrics(TextStyles::font(TextStyle::caption2)).height() - 3;
        m_symbol->setPixmap(SymbolIcon::pixmap(*m_symbolName, QSize(side, side), m_color));
    }
    if (m_dot)
        m_dot->update();
}
