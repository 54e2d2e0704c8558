/*
 * Builds the guide family block and keeps it in step with a handful of state members. Setters and
 * the import change those members and then call refresh, which derives the widgets' visibility,
 * text and enabled state from them. Choices leave the block through the familyChosen signal and
 * the on... callbacks, which the owner may leave empty. A folder or zip import runs on a pool
 * thread and comes back through a future watcher, while the cue library and the drum rack import
 * open as sheets of their own.
 */
#include "cues/CueFamilyControls.h"

#include "common/DesktopServices.h"
#include "cues/CueStyle.h"
#include "cues/GuideFamilyMenu.h"
#include "document/UserLibrary.h"
#include "sound/ClickFamilies.h"
#include "sound/CuePackImport.h"
#include "sound/ImportError.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

QProgressBar* smallSpinner()
{
    auto* spinner = new QProgressBar;
    // Equal ends make Qt show a busy bar with no percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(36, 8);
    spinner->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return spinner;
}

QPushButton* smallButton(const QString& text)
{
    auto* b = new QPushButton(text);
    // Otherwise Enter in a surrounding dialog could press this button.
    b->setAutoDefault(false);
    b->setFont(TextStyles::font(TextStyle::callout));
    return b;
}

// A folder dialog that also shows zip files and takes one when it is chosen.
class FolderOrZipDialog final : public QFileDialog {
public:
    FolderOrZipDialog(QWidget* parent, const QString& message)
        : QFileDialog(parent, message)
    {
        // The accept override below needs Qt's own dialog; a native one decides by itself what may
        // be chosen.
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::Directory);
        setOption(QFileDialog::ShowDirsOnly, false);
        setNameFilter(QStringLiteral("Folders or zip files (*.zip *.ZIP)"));
    }
    // Set only when a zip was taken; a folder is read from selectedFiles instead.
    std::optional<QString> choice;

    void accept() override
    {
        const QStringList files = selectedFiles();
        if (files.size() == 1 && QFileInfo(files.first()).isFile() && files.first().endsWith(QLatin1String(".zip"), Qt::CaseInsensitive)) {
            choice = files.first();
            // Goes past QFileDialog::accept, which in Directory mode would not close on a file.
            // Everything other than a single existing zip takes the usual way below.
            QDialog::accept();
            return;
        }
        QFileDialog::accept();
    }
};

std::optional<QString> folderOrZip(QWidget* parent, const QString& message)
{
    FolderOrZipDialog dialog(parent, message);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    // The zip comes first; without one the dialog was accepted for a folder.
    if (dialog.choice)
        return dialog.choice;
    const QStringList files = dialog.selectedFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

// What the pool thread hands back: the installed families, or the text of the error. Both may be
// empty, when an import succeeds without finding a family.
struct ImportResult {
    QStringList families;
    std::optional<QString> error;
};

} // namespace

// The library sheet gets the same panels and workspace objects as the block itself. importPack and
// chooseFolderOrZip stay empty here and are filled in by the constructor.
CueFamilyControls::Services CueFamilyControls::defaultServices()
{
    Services s;
    s.panels = std::make_shared<FileDialogPanels>();
    s.workspace = std::make_shared<DesktopWorkspace>();
    s.library = CueLibrarySheet::defaultServices();
    s.library.panels = s.panels;
    s.library.workspace = s.workspace;
    return s;
}

QString CueFamilyControls::guideSamplesFolder() { return GuidePack::guideSamplesURL(GuidePack::userLibraryURL()); }

QString CueFamilyControls::importErrorText(const std::exception& error)
{
    // Import errors of a known kind get a line of their own; a kind without a case would leave the
    // switch and, like other exceptions, get the general line with its what() text.
    if (const auto* e = dynamic_cast<const GuidePack::ImportError*>(&error)) {
        switch (e->kind) {
        case GuidePack::ImportError::Kind::noAudio:
            return QStringLiteral("No audio files found in that folder or zip.");
        case GuidePack::ImportError::Kind::emptyName:
            return QStringLiteral("Couldn't work out a family name.");
        case GuidePack::ImportError::Kind::unzipFailed:
            return QStringLiteral("Couldn't unzip that file.");
        }
    }
    return QStringLiteral("Import failed: ") + QString::fromUtf8(error.what());
}

CueFamilyControls::CueFamilyControls(Services services, QWidget* parent)
    : QWidget(parent)
    , m_services(std::move(services))
{
    // Gaps in the services are filled before anything else, because the methods below call them
    // without a null check.
    if (!m_services.panels)
        m_services.panels = std::make_shared<ZelkModelEnvironment::NoPanels>();
    if (!m_services.workspace)
        m_services.workspace = std::make_shared<ZelkModelEnvironment::NoWorkspace>();
    if (!m_services.importPack)
        m_services.importPack = [](const QString& source) { return GuidePack::importCuePack(source, GuidePack::userLibraryURL()); };
    if (!m_services.chooseFolderOrZip)
        m_services.chooseFolderOrZip = &folderOrZip;
    // Only the real file dialogs need a window to belong to; for other panels the cast gives null
    // and nothing is set.
    if (auto* panels = dynamic_cast<FileDialogPanels*>(m_services.panels.get()))
        panels->setParentWindow(this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* familyRow = new QHBoxLayout;
    familyRow->setSpacing(8);
    familyRow->addWidget(CueStyle::label(QStringLiteral("Family"), TextStyle::caption, CueStyle::secondary(this)));
    m_installing = CueStyle::label(QStringLiteral("Installing the bundled family\u2026"), TextStyle::caption, CueStyle::secondary(this));
    familyRow->addWidget(m_installing);
    m_familyMenu = new GuideFamilyMenu;
    // No refresh is needed: in this block only the menu shows m_family, and the choice came from
    // there. The member is set before the signal, so family() already answers with the new name.
    connect(m_familyMenu, &GuideFamilyMenu::selectionChanged, this, [this](const QString& family) {
        m_family = family;
        emit familyChosen(family);
    });
    familyRow->addWidget(m_familyMenu);
    m_cueLibrary = smallButton(QStringLiteral("Cue Library\u2026"));
    connect(m_cueLibrary, &QPushButton::clicked, this, &CueFamilyControls::openCueLibrary);
    familyRow->addWidget(m_cueLibrary);
    m_orderCues = smallButton(QStringLiteral("Order Cues\u2026"));
    // The callback is looked up at the click, so the owner can set or replace it after
    // construction.
    connect(m_orderCues, &QPushButton::clicked, this, [this] {
        if (onOrderCues)
            onOrderCues();
    });
    familyRow->addWidget(m_orderCues);
    // The tooltip keeps the path as it was at construction, while a click works the folder out
    // afresh.
    m_finder = CueStyle::symbolButton(QStringLiteral("folder"), 14,
        QStringLiteral("Show the guide families' folder: ") + guideSamplesFolder());
    connect(m_finder, &QToolButton::clicked, this, &CueFamilyControls::revealGuideSamples);
    familyRow->addWidget(m_finder);
    m_importSpinner = smallSpinner();
    familyRow->addWidget(m_importSpinner);
    m_importMenu = new QToolButton;
    m_importMenu->setText(QStringLiteral("Import Family\u2026"));
    m_importMenu->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own; a press opens the menu at once.
    m_importMenu->setPopupMode(QToolButton::InstantPopup);
    CueStyle::setSymbol(m_importMenu, QStringLiteral("square.and.arrow.down"), 14);
    m_importMenu->setToolTip(QStringLiteral("Bring in a folder or .zip of guide cues: a MultiTracks Click and Guide Samples pack, a Loop "
                                            "Community download, or your own. Adds families; nothing installed is replaced."));
    auto* importMenu = new QMenu(m_importMenu);
    importMenu->addAction(QStringLiteral("From a Folder or Zip\u2026"), this, &CueFamilyControls::importFromFolderOrZip);
    importMenu->addAction(QStringLiteral("From a Drum Rack\u2026"), this, &CueFamilyControls::openRackImport);
    m_importMenu->setMenu(importMenu);
    familyRow->addWidget(m_importMenu);
    familyRow->addStretch(1);
    column->addLayout(familyRow);

    m_errorLabel = CueStyle::label(QString(), TextStyle::caption, CueStyle::red());
    m_errorLabel->setWordWrap(true);
    column->addWidget(m_errorLabel);

    auto* testRow = new QHBoxLayout;
    testRow->setSpacing(8);
    m_testSpinner = smallSpinner();
    testRow->addWidget(m_testSpinner);
    m_testSet = smallButton(QStringLiteral("Build Test Set"));
    CueStyle::setSymbol(m_testSet, QStringLiteral("checkmark.seal"), 14);
    m_testSet->setToolTip(QStringLiteral("Make a Live set that plays every cue in order: open it in Ableton to verify the whole rack"));
    connect(m_testSet, &QPushButton::clicked, this, [this] {
        if (onBuildTestSet)
            onBuildTestSet();
    });
    testRow->addWidget(m_testSet);
    testRow->addWidget(CueStyle::label(QStringLiteral("plays every pad in order to verify them"), TextStyle::caption, CueStyle::secondary(this)));
    testRow->addStretch(1);
    column->addLayout(testRow);

    m_statusLabel = CueStyle::label(QString(), TextStyle::caption, CueStyle::secondary(this));
    m_statusLabel->setWordWrap(true);
    column->addWidget(m_statusLabel);
    // Maximum lets the block shrink but not grow above its size hint, so spare height goes
    // elsewhere in the layout.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // Sets the opening state: with no families yet, the installing label shows in place of the
    // menu, both spinners are hidden, and the library, order and test buttons are disabled.
    refresh();
}

void CueFamilyControls::setFamilies(const QStringList& families)
{
    m_families = families;
    refresh();
}

// Takes the name as given, without checking that it is among m_families.
void CueFamilyControls::setFamily(const QString& family)
{
    m_family = family;
    refresh();
}

// No refresh, as no widget shows the root; openCueLibrary passes it to the next sheet it makes.
void CueFamilyControls::setLibraryRoot(const std::optional<QString>& root) { m_libraryRoot = root; }

void CueFamilyControls::setBuildingTest(bool building)
{
    m_buildingTest = building;
    refresh();
}

void CueFamilyControls::setStatus(const QString& status)
{
    m_status = status;
    refresh();
}

// Reads members and writes widgets, without changing the block's own state, so it can be called
// after each change, however small. An empty family list stands for an installation still under
// way.
void CueFamilyControls::refresh()
{
    const bool none = m_families.isEmpty();
    m_installing->setVisible(none);
    m_familyMenu->setVisible(!none);
    m_familyMenu->setFamilies(m_families);
    m_familyMenu->setSelection(m_family);
    m_cueLibrary->setEnabled(!none);
    m_orderCues->setEnabled(!none);
    // Spinner and import button swap places, so the menu can't start a second import while one
    // runs.
    m_importSpinner->setVisible(m_importing);
    m_importMenu->setVisible(!m_importing);
    m_errorLabel->setVisible(m_importError.has_value());
    m_errorLabel->setText(m_importError.value_or(QString()));
    m_testSpinner->setVisible(m_buildingTest);
    m_testSet->setVisible(!m_buildingTest);
    m_testSet->setEnabled(!none);
    m_statusLabel->setVisible(!m_status.isEmpty());
    m_statusLabel->setText(m_status);
}

void CueFamilyControls::revealGuideSamples()
{
    const QString folder = guideSamplesFolder();
    // Makes the folder when it isn't there yet, so there is something to open before the first
    // import; an existing one is left as it is.
    QDir().mkpath(folder);
    m_services.workspace->open(folder);
}

void CueFamilyControls::importFromFolderOrZip()
{
    const std::optional<QString> source = m_services.chooseFolderOrZip(this, QStringLiteral("Choose a guide-cue folder or a .zip download"));
    // A cancelled choice returns before the reset below, so an earlier error stays on show.
    if (!source || source->isEmpty())
        return;
    m_importError.reset();
    m_importing = true;
    refresh();
    // The pool thread gets copies of the function and the path. It must not touch the block, which
    // may be destroyed while the import still runs.
    auto importPack = m_services.importPack;
    const QString chosen = *source;
    // Owned by the block: a result landing after it is gone reaches nothing.
    auto* watcher = new QFutureWatcher<ImportResult>(this);
    connect(watcher, &QFutureWatcher<ImportResult>::finished, this, [this, watcher] {
        // Deleted later, since this runs inside the watcher's own signal.
        watcher->deleteLater();
        const ImportResult result = watcher->result();
        m_importing = false;
        // An import that succeeds but brings no family is shown as an error too.
        if (result.error)
            m_importError = result.error;
        else if (result.families.isEmpty())
            m_importError = QStringLiteral("No guide cues found in that folder or zip.");
        // The widgets are settled before the callback runs, so the owner finds isImporting false
        // and can hand in the new families from there. Of several imported families the first is
        // passed on: for "A" and "B" that is "A".
        refresh();
        if (!result.error && !result.families.isEmpty() && onFamiliesChanged)
            onFamiliesChanged(result.families.first());
        // Sent for failures as well as successes, after the callback.
        emit importSettled();
    });
    // The future is set after connecting, or a quick import could finish unheard. Exceptions
    // become text on the pool thread, so that result() doesn't throw them again in the handler.
    watcher->setFuture(QtConcurrent::run([importPack, chosen]() -> ImportResult {
        try {
            return { importPack(chosen), std::nullopt };
        } catch (const std::exception& e) {
            return { {}, importErrorText(e) };
        }
    }));
}

CueLibrarySheet* CueFamilyControls::openCueLibrary()
{
    auto* sheet = new CueLibrarySheet(m_libraryRoot, m_family, std::nullopt, m_services.library, this);
    // Closing deletes the sheet, and the QPointer in m_librarySheet then turns null by itself.
    // Each call makes a new sheet, and the pointer follows the latest.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Blocks the window the block sits in, while the application's unrelated windows stay usable.
    sheet->setWindowModality(Qt::WindowModal);
    m_librarySheet = sheet;
    sheet->show();
    return sheet;
}

GuideRackImportSheet* CueFamilyControls::openRackImport()
{
    GuideRackImportSheet::Services services { m_services.panels, m_services.workspace };
    // The sheet's callback holds a guarded pointer, so a family reported after the block is gone
    // is dropped rather than sent through a dangling pointer.
    QPointer<CueFamilyControls> self(this);
    auto* sheet = new GuideRackImportSheet(
        guideSamplesFolder(),
        [self](const QString& family) {
            if (self && self->onFamiliesChanged)
                self->onFamiliesChanged(family);
        },
        services, this);
    // As with the cue library, closing deletes the sheet and m_rackSheet becomes null.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    m_rackSheet = sheet;
    sheet->show();
    return sheet;
}
