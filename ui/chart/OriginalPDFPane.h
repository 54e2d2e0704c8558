#pragma once
// The chart's own PDF beside the editor, turned to the page on which the line under review
// stands. It turns pages only; it marks nothing.
#include "chart/OriginalPDFPaneCoordinator.h"
#include "chart/PdfTextSource.h"

#include <QWidget>

#include <memory>
#include <optional>

class QPdfDocument;
class QPdfView;

class OriginalPDFPane : public QWidget {
    Q_OBJECT
public:
    explicit OriginalPDFPane(const QString& path, QWidget* parent = nullptr);
    ~OriginalPDFPane() override;

    // Searches again only for a new query or occurrence; nothing without a document.
    void update(const std::optional<QString>& query, int occurrence);

    const QString& path() const { return m_path; }
    bool hasDocument() const { return m_text != nullptr; }
    QPdfView* view() const { return m_view; }
    int currentPage() const;
    // How often the pane asked its navigator to turn (the navigator stays quiet on its own page).
    int jumpCount() const { return m_jumps; }

private:
    QString m_path;
    QPdfDocument* m_document;
    QPdfView* m_view;
    std::unique_ptr<PdfTextSource> m_text; // the page lookup's own reading of the file
    OriginalPDFPaneCoordinator m_coordinator;
    int m_jumps = 0;
};
