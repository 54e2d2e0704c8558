#pragma once
// The desktop behind the model and the windows: file panels on QFileDialog, revealing a file
// through the file manager's D-Bus interface (else opening its folder), alerts on QMessageBox.
#include "AppUpdater.h"
#include "model/ModelEnvironment.h"

#include <QFileDialog>
#include <optional>

class QWidget;

class FileDialogPanels final : public ZelkModelEnvironment::Panels {
public:
    // Panels open over the given window (none: free-standing).
    void setParentWindow(QWidget* window) { m_parent = window; }

    std::optional<QString> chooseFolder(const Request& request) override;
    std::optional<QString> chooseFile(const Request& request) override;
    std::optional<QString> chooseSaveLocation(const Request& request, const QString& suggestedName) override;
    // Where a panel opens: the asked folder while it exists, else the home folder.
    static QString startFolder(const QString& asked);

private:
    QWidget* m_parent = nullptr;
};

// A file panel that also takes a folder: the platform's own panels choose one or the other, so
// this one is Qt's, and "Choose" with a folder selected takes the folder instead of entering it.
class FileOrFolderDialog : public QFileDialog {
    Q_OBJECT
public:
    FileOrFolderDialog(QWidget* parent, const ZelkModelEnvironment::Panels::Request& request);
    std::optional<QString> chosen() const { return m_chosen; }

public slots:
    void accept() override;

private:
    std::optional<QString> m_chosen;
};

class DesktopWorkspace final : public ZelkModelEnvironment::Workspace {
public:
    void reveal(const QString& path) override;
    void open(const QString& path) override;
};

class MessageBoxAlerts final : public Alerts {
public:
    void inform(const QString& line) override;
    void warn(const QString& line) override;
};
