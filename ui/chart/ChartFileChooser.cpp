/*
 * Describes which chart files may be chosen and asks a panel for one. pickFile() takes the panel
 * as an argument, so the request can be answered by fileDialogPanel() or by any other callable of
 * that type.
 */
#include "ui/chart/ChartFileChooser.h"

#include <QFileDialog>
#include <QMimeDatabase>

namespace ChartImporter {

FilePanelRequest chartFileRequest()
{
    FilePanelRequest request;
    request.message = QStringLiteral("Choose a chart PDF (SongSelect / MultiTracks Chart Pro) or a text chart.");
    request.contentTypes = { QStringLiteral("application/pdf"), QStringLiteral("text/plain") };
    // Chord charts are often saved under ChordPro-style names rather than .txt.
    request.extensions = { QStringLiteral("pdf"), QStringLiteral("txt"), QStringLiteral("text"), QStringLiteral("cho"),
        QStringLiteral("chopro"), QStringLiteral("chordpro"), QStringLiteral("crd"), QStringLiteral("pro") };
    return request;
}

// The returned function keeps the bare parent pointer, so the parent must still exist whenever the
// panel is run.
FilePanel fileDialogPanel(QWidget* parent)
{
    return [parent](const FilePanelRequest& request) -> std::optional<QString> {
        QStringList patterns;
        const QMimeDatabase mimes;
        // Patterns known for the content types come first and the listed extensions fill in the
        // rest. A "*.pdf" already added by its type is not added again.
        for (const QString& type : request.contentTypes)
            for (const QString& glob : mimes.mimeTypeForName(type).globPatterns())
                if (!patterns.contains(glob))
                    patterns << glob;
        for (const QString& extension : request.extensions) {
            const QString glob = QStringLiteral("*.") + extension;
            if (!patterns.contains(glob))
                patterns << glob;
        }
        const QString filter = QStringLiteral("Charts (") + patterns.join(QLatin1Char(' ')) + QStringLiteral(")");
        QFileDialog dialog(parent, request.message, QString(), filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setLabelText(QFileDialog::LookIn, request.message);
        // Cancelling the dialog gives no value rather than an empty path.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
}

std::optional<QString> pickFile(const FilePanel& panel)
{
    // An unset panel, a cancelled one and an empty path all come back as no value, so callers have
    // one case to handle.
    if (!panel)
        return std::nullopt;
    auto chosen = panel(chartFileRequest());
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    return chosen;
}

} // namespace ChartImporter
