/*
 * Lays out one icon-and-text line per warning, once, in the constructor. The stored labels then
 * double as the emptiness test: without any, the box hides itself and both size hints report zero.
 */
#include "ui/chart/ChartWarningsBox.h"

#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

ChartWarningsBox::ChartWarningsBox(const QStringList& warnings, QWidget* parent)
    : QGroupBox(parent)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    const QFont font = TextStyles::font(TextStyle::caption2);
    QPalette quiet = palette();
    quiet.setColor(QPalette::WindowText, TextStyles::secondary(quiet));
    for (const QString& warning : warnings) {
        auto* row = new QHBoxLayout;
        row->setSpacing(4);
        auto* icon = new QLabel(this);
        icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(12, 12),
            TextStyles::secondary(palette())));
        icon->setAlignment(Qt::AlignTop);
        auto* text = new QLabel(warning, this);
        // Keeps markup characters in a warning literal.
        text->setTextFormat(Qt::PlainText);
        // Long warnings grow downward; the icon stays level with the first line through its top
        // alignment.
        text->setWordWrap(true);
        text->setFont(font);
        text->setPalette(quiet);
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(text, 1);
        column->addLayout(row);
        m_labels << text;
    }
    // No warnings: the box takes no room in the sidebar.
    setVisible(!warnings.isEmpty());
}

// QGroupBox's own hint would still count frame and margins around an empty layout, hence the
// explicit zero.
QSize ChartWarningsBox::sizeHint() const { return m_labels.isEmpty() ? QSize(0, 0) : QGroupBox::sizeHint(); }

QSize ChartWarningsBox::minimumSizeHint() const
{
    return m_labels.isEmpty() ? QSize(0, 0) : QGroupBox::minimumSizeHint();
}
