#include "ui/chart/OriginalPDFPane.h"

#include "qtpdf/QtPdfTextSource.h"

#include <QPdfDocument>
#include <QPdfPageNavigator>
#include <QPdfView>
#include <QVBoxLayout>

OriginalPDFPane::OriginalPDFPane(const QString& path, QWidget* parent)
    : QWidget(parent)
    , m_path(path)
    , m_document(new QPdfDocument(this))
    , m_view(new QPdfView(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPageMode(QPdfView::PageMode::MultiPage);
    m_view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    // The view fills around its pages with the dark role: the text background instead.
    QPalette palette = m_view->palette();
    palette.setBrush(QPalette::Dark, palette.brush(QPalette::Base));
    m_view->setPalette(palette);
    // A damaged or locked file leaves the pane empty; every query is then ignored.
    if (m_document->load(path) == QPdfDocument::Error::None && m_document->pageCount() > 0) {
        m_text = qtPdfTextOpener()(path);
        if (m_text)
            m_view->setDocument(m_document);
    }
}

OriginalPDFPane::~OriginalPDFPane() = default;

void OriginalPDFPane::update(const std::optional<QString>& query, int occurrence)
{
    if (auto page = m_coordinator.update(m_text.get(), query, occurrence)) {
        ++m_jumps;
        m_view->pageNavigator()->jump(*page, QPointF(), m_view->zoomFactor());
    }
}

int OriginalPDFPane::currentPage() const { return m_view->pageNavigator()->currentPage(); }
