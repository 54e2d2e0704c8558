#pragma once
// The import's side-by-side panes: the sidebar, the chart text editor and, for a PDF chart with
// "Original" on, the chart's PDF following the line under review. Turning the PDF on or off
// adds or removes its pane and leaves the other two as they are.
#include "chart/ChartImportPanes.h"

#include <QSplitter>

#include <optional>

class OriginalPDFPane;

class ChartImportPanesView : public QSplitter {
    Q_OBJECT
public:
    ChartImportPanesView(std::optional<QString> sourcePath, bool showOriginal,
        std::optional<ChartImportPanes::PdfTarget> pdfTarget, QWidget* sidebar, QWidget* editor,
        QWidget* parent = nullptr);

    void setShowOriginal(bool on);
    void setPdfTarget(const std::optional<ChartImportPanes::PdfTarget>& target);

    // True when the source's extension reads "pdf" in any case.
    static bool isPdf(const std::optional<QString>& sourcePath);
    bool showsPdf() const;

    QWidget* sidebarPane() const { return m_sidebar; }
    QWidget* editorPane() const { return m_editor; }
    // None while the PDF is not shown.
    OriginalPDFPane* pdfPane() const { return m_pdf; }

private:
    void syncPdfPane();

    std::optional<QString> m_source;
    bool m_showOriginal;
    std::optional<ChartImportPanes::PdfTarget> m_target;
    QWidget* m_sidebar;
    QWidget* m_editor;
    OriginalPDFPane* m_pdf = nullptr;
};
