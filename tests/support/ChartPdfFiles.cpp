/*
 * Lays out each page's lines as Helvetica text and writes the document through ChartPdfForge,
 * turning any exception into false so that callers need no QPDF types.
 */
#include "support/ChartPdfFiles.h"

#include "support/ChartPdfForge.h"

namespace testsupport {

bool writeTextPdf(const QString& path, const std::vector<QStringList>& pages, const QString& userPassword)
{
    try {
        ChartPdfForge forge;
        for (const QStringList& lines : pages) {
            std::string content;
            // Restarts for each page: the third line sits at y = 700.
            double y = 740;
            for (const QString& line : lines) {
                content += pdfText(line.toStdString(), 72, y, 14);
                y -= 20;
            }
            forge.addTextPage(content);
        }
        forge.write(path, userPassword.toStdString());
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace testsupport
