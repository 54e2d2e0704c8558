/*
 * Keeps two permanent panes, and a PDF pane that exists only while the source is a PDF and the
 * original is switched on. The constructor and the switch both go through syncPdfPane, which makes
 * or deletes that pane. The last target is stored even without a pane, so a new one starts at the
 * right line.
 */
#include "ui/chart/ChartImportPanesView.h"

#include "ui/chart/OriginalPDFPane.h"

#include <QFileInfo>
#include <QHBoxLayout>

ChartImportPanesView::ChartImportPanesView(std::optional<QString> sourcePath, bool showOriginal,
    std::optional<ChartImportPanes::PdfTarget> pdfTarget, QWidget* sidebar, QWidget* editor, QWidget* parent)
    : QSplitter(Qt::Horizontal, parent)
    , m_source(std::move(sourcePath))
    , m_showOriginal(showOriginal)
    , m_target(std::move(pdfTarget))
    , m_sidebar(new QWidget(this))
    , m_editor(new QWidget(this))
{
    setChildrenCollapsible(false);
    // Frames around the given views hold the widths, so the views keep their own hints.
    const auto frame = [](QWidget* holder, QWidget* content) {
        content->setParent(holder);
        auto* layout = new QHBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(content);
    };
    frame(m_sidebar, sidebar);
    frame(m_editor, editor);
    m_sidebar->setMinimumWidth(260);
    m_sidebar->setMaximumWidth(360);
    m_editor->setMinimumWidth(340);
    addWidget(m_sidebar);
    addWidget(m_editor);
    setStretchFactor(0, 0);
    setStretchFactor(1, 1);
    syncPdfPane();
    // Replaces the widths syncPdfPane left: three when it added a pane, two otherwise.
    setSizes(showsPdf() ? QList<int> { 300, 520, 420 } : QList<int> { 300, 660 });
}

bool ChartImportPanesView::isPdf(const std::optional<QString>& sourcePath)
{
    return sourcePath && QFileInfo(*sourcePath).suffix().toLower() == QLatin1String("pdf");
}

bool ChartImportPanesView::showsPdf() const { return isPdf(m_source) && m_showOriginal; }

void ChartImportPanesView::setShowOriginal(bool on)
{
    if (on == m_showOriginal)
        return;
    m_showOriginal = on;
    syncPdfPane();
}

void ChartImportPanesView::setPdfTarget(const std::optional<ChartImportPanes::PdfTarget>& target)
{
    m_target = target;
    if (m_pdf)
        m_pdf->update(m_target ? std::optional<QString>(m_target->text) : std::nullopt, m_target ? m_target->occ : 0);
}

void ChartImportPanesView::syncPdfPane()
{
    if (showsPdf() && !m_pdf) {
        m_pdf = new OriginalPDFPane(*m_source, this);
        m_pdf->setMinimumWidth(300);
        addWidget(m_pdf);
        setStretchFactor(2, 1);
        QList<int> widths = sizes();
        // Room for the PDF comes from the editor alone, and only when the editor keeps more than
        // its 340 minimum: a width of 1000 becomes 580 and 420, while at 760 or less the
        // splitter's own division stands.
        if (widths.size() == 3 && widths[1] > 340 + 420) {
            widths[1] -= 420;
            widths[2] = 420;
            setSizes(widths);
        }
        setPdfTarget(m_target);
    } else if (!showsPdf() && m_pdf) {
        delete m_pdf;
        // Cleared so that the next switch-on makes a new pane.
        m_pdf = nullptr;
    }
}
