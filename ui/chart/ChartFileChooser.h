#pragma once
// Choosing one chart file to import: through a file panel the caller injects (the application
// passes the model's panels, tests a fake), by default a file dialog.
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace ChartImporter {

struct FilePanelRequest {
    QString message;
    bool canChooseFiles = true;
    bool canChooseDirectories = false;
    bool allowsMultipleSelection = false;
    // MIME types in the order offered, and the extensions (without the dot) of the same files
    // for panels that filter by name.
    QStringList contentTypes;
    QStringList extensions;
};

// Gives the chosen file's path, or nothing when the user cancels.
using FilePanel = std::function<std::optional<QString>(const FilePanelRequest&)>;

// The request pickFile makes.
FilePanelRequest chartFileRequest();
// A modal file dialog over the window.
FilePanel fileDialogPanel(QWidget* parent = nullptr);
// One PDF or text chart; nothing when cancelled.
std::optional<QString> pickFile(const FilePanel& panel = fileDialogPanel());

} // namespace ChartImporter
