/*
 * Builds the import's header row and runs its controls. The "Original" box is made only for a
 * chart with a PDF, so the methods that use it test m_original for null first. The help popup is
 * made on first use and then kept. Its hide event reports back through dismissed, which keeps
 * m_showFormatHelp in step with the screen even when the popup closes itself.
 */
#include "ui/chart/ChartImportHeader.h"

#include "chart/ChartImporter.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/chart/ChartEditing.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

ChartFormatPopover::ChartFormatPopover(QWidget* parent)
    : QFrame(parent, Qt::Popup)
{
    setFrameShape(QFrame::StyledPanel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    auto* help = new ChartFormatHelp(this);
    help->setFixedWidth(380);
    layout->addWidget(help);
}

// A click outside, Escape and a plain hide() all end here, so the owner learns of a closing by one
// route.
void ChartFormatPopover::hideEvent(QHideEvent* event)
{
    QFrame::hideEvent(event);
    Q_EMIT dismissed();
}

ChartImportHeader::ChartImportHeader(ChartFormat format, bool hasPDF, bool showOriginal, QWidget* parent)
    : QWidget(parent)
    , m_badge(new QLabel(ChartImporter::detectedLabel(format), this))
    , m_formatButton(new QToolButton(this))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 10, 10, 10);

    auto* title = new QLabel(QStringLiteral("Import Chart"), this);
    title->setFont(TextStyles::font(TextStyle::headline));
    row->addWidget(title);

    m_badge->setFont(TextStyles::font(TextStyle::caption));
    const QColor text = TextStyles::secondary(palette());
    const QColor fill = palette().color(QPalette::WindowText);
    // Text and fill share the RGB of WindowText and differ in alpha: the text takes the secondary
    // colour's, the fill a constant of about 0.08. The palette is read once, here.
    m_badge->setStyleSheet(QStringLiteral("QLabel { color: rgba(%1, %2, %3, %4); background-color: rgba(%1, %2, %3, %5); "
                                          "border-radius: 8px; padding: 2px 6px; }")
                               .arg(fill.red())
                               .arg(fill.green())
                               .arg(fill.blue())
                               .arg(text.alphaF(), 0, 'f', 3)
                               .arg(0.15 * 0.55, 0, 'f', 3));
    row->addWidget(m_badge);
    row->addStretch(1);

    if (hasPDF) {
        m_original = new QCheckBox(QStringLiteral("Original"), this);
        m_original->setChecked(showOriginal);
        m_original->setToolTip(
            QStringLiteral("Show the original chart PDF alongside: it follows the review cursor."));
        // Connected after setChecked, so the starting state is not announced; later changes are,
        // by click or through setShowOriginal.
        connect(m_original, &QCheckBox::toggled, this, &ChartImportHeader::showOriginalChanged);
        row->addWidget(m_original);
    }

    m_formatButton->setText(QStringLiteral("Chart format"));
    m_formatButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_formatButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("questionmark.circle"), QSize(28, 28),
        palette().color(QPalette::ButtonText))));
    m_formatButton->setIconSize(QSize(14, 14));
    m_formatButton->setFocusPolicy(Qt::StrongFocus);
    connect(m_formatButton, &QToolButton::clicked, this, [this] { setShowFormatHelp(true); });
    row->addWidget(m_formatButton);
}

bool ChartImportHeader::showOriginal() const { return m_original && m_original->isChecked(); }

void ChartImportHeader::setShowOriginal(bool on)
{
    if (m_original)
        m_original->setChecked(on);
}

void ChartImportHeader::setShowFormatHelp(bool on)
{
    if (on == m_showFormatHelp)
        return;
    m_showFormatHelp = on;
    if (!on) {
        if (m_popover)
            m_popover->hide();
        return;
    }
    if (!m_popover) {
        m_popover = new ChartFormatPopover(this);
        connect(m_popover, &ChartFormatPopover::dismissed, this, [this] { m_showFormatHelp = false; });
    }
    // The width must be settled before the move, because the popup's right edge lines up with the
    // button's. With that edge at 900 and a popup 410 wide, it opens at x 490, 4 pixels below the
    // button.
    m_popover->adjustSize();
    const QPoint below = m_formatButton->mapToGlobal(QPoint(m_formatButton->width(), m_formatButton->height()));
    m_popover->move(below.x() - m_popover->width(), below.y() + 4);
    m_popover->show();
}
