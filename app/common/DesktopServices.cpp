/*
 * Carries out the model's and updater's requests to the desktop through Qt dialogs, D-Bus and URL
 * opening. The panel methods share startFolder() for where to open, and a cancelled panel comes
 * back as no value. A request that also accepts folders goes through FileOrFolderDialog, whose
 * accept() decides what counts as a choice; the others use QFileDialog's static functions.
 */
#include "DesktopServices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QUrl>

namespace {

// Builds a single filter holding all the types: "wav" and "aif" give "*.wav *.aif". No types give
// an empty filter, which hides no files.
QString nameFilter(const QStringList& types)
{
    if (types.isEmpty())
        return {};
    QStringList patterns;
    for (const QString& type : types)
        patterns << QStringLiteral("*.") + type;
    return patterns.join(QLatin1Char(' '));
}

// QFileDialog's static functions return an empty path when the user cancels.
std::optional<QString> chosen(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path;
}

} // namespace

QString FileDialogPanels::startFolder(const QString& asked)
{
    if (!asked.isEmpty() && QFileInfo(asked).isDir())
        return asked;
    return QDir::homePath();
}

std::optional<QString> FileDialogPanels::chooseFolder(const Request& request)
{
    return chosen(QFileDialog::getExistingDirectory(m_parent, request.message, startFolder(request.directory)));
}

FileOrFolderDialog::FileOrFolderDialog(QWidget* parent, const ZelkModelEnvironment::Panels::Request& request)
    : QFileDialog(parent, request.message)
{
    // Set ahead of the other properties, because Qt wants this option settled before the dialog is
    // changed or shown.
    setOption(QFileDialog::DontUseNativeDialog);
    setFileMode(QFileDialog::ExistingFile);
    setAcceptMode(QFileDialog::AcceptOpen);
    if (!request.types.isEmpty())
        setNameFilter(nameFilter(request.types));
    if (!request.prompt.isEmpty())
        setLabelText(QFileDialog::Accept, request.prompt);
    setDirectory(FileDialogPanels::startFolder(request.directory));
}

void FileOrFolderDialog::accept()
{
    const QStringList files = selectedFiles();
    // In ExistingFile mode QFileDialog::accept() would enter a selected folder and stay open, so
    // the folder is recorded and the dialog closed through QDialog::accept() directly.
    if (files.size() == 1 && QFileInfo(files.first()).isDir()) {
        m_chosen = files.first();
        QDialog::accept();
        return;
    }
    // A file is recorded first, then the base class runs its usual checks and closes the dialog;
    // chooseFile() reads m_chosen only after an accepted exec().
    if (files.size() == 1 && QFileInfo(files.first()).isFile())
        m_chosen = files.first();
    QFileDialog::accept();
}

std::optional<QString> FileDialogPanels::chooseFile(const Request& request)
{
    if (request.foldersToo) {
        FileOrFolderDialog dialog(m_parent, request);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.chosen();
    }
    return chosen(QFileDialog::getOpenFileName(m_parent, request.message, startFolder(request.directory), nameFilter(request.types)));
}

std::optional<QString> FileDialogPanels::chooseSaveLocation(const Request& request, const QString& suggestedName)
{
    return chosen(QFileDialog::getSaveFileName(
        m_parent, request.message, QDir(startFolder(request.directory)).filePath(suggestedName), nameFilter(request.types)));
}

void DesktopWorkspace::reveal(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    // ShowItems takes a list of URIs, not plain paths, and a startup id, which is left empty.
    call << QStringList { QUrl::fromLocalFile(path).toString() } << QString();
    // Blocks the calling thread for up to 3000 ms; an error or a timeout gives a reply of another
    // type and falls through to opening the folder.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return;
    // No file manager answers: open the folder that holds it.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

void DesktopWorkspace::open(const QString& path) { QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

// Both boxes are modal and have no parent, so the call returns only once the user has dismissed
// the box.
void MessageBoxAlerts::inform(const QString& line) { QMessageBox::information(nullptr, QStringLiteral("Tressom"), line); }
void MessageBoxAlerts::warn(const QString& line) { QMessageBox::warning(nullptr, QStringLiteral("Tressom"), line); }
