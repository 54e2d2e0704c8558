/*
 * Runs the cue library dialog: which family is shown, loading it, and the user's changes to it.
 * The constructor builds an empty frame; the first show lists the families in the background,
 * picks one and calls reload. Changes to answers and recordings are written to disk first and then
 * followed by reload, whose result goes through applyLoad to the rows, so the sheet shows what was
 * read back and not what was asked for. Lists and loads carry a generation number, and a result
 * that a newer request has overtaken is dropped.
 */
#include "cues/CueLibrarySheet.h"

#include "common/DesktopServices.h"
#include "common/PreviewSink.h"
#include "cues/CuePrompts.h"
#include "cues/CueStyle.h"
#include "cues/GuideFamilyMenu.h"
#include "document/CueNameSets.h"
#include "document/UserLibrary.h"
#include "foundation/RemoveTree.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/CuePackImport.h"
#include "sound/FamilyAliases.h"
#include "sound/GuideFamilyEditing.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"
#include "sound/SampleFolderUpkeep.h"
#include "ui/SegmentedControl.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Starts in lower case because it is put after "Couldn't add the recording: " or "Couldn't replace
// the recording: ".
const QString kOnlyPlayable = QStringLiteral("only WAV and AIFF recordings can play in a family.");

// A family lists WAV and AIFF only: anything else copied in would never be heard. A file without
// an extension is stored as ".wav".
bool playableInFamily(const QString& path)
{
    // Only the part after the last dot counts, in any case: "Verse.final.WAV" gives "wav".
    const QString ext = QFileInfo(path).suffix().toLower();
    return ext.isEmpty() || ext == QLatin1String("wav") || ext == QLatin1String("aif") || ext == QLatin1String("aiff");
}

// What the file chooser is asked to offer. The chosen file is still put through playableInFamily
// before it is copied.
const QStringList kAudioTypes { QStringLiteral("wav"), QStringLiteral("aif"), QStringLiteral("aiff") };

// Gives the end of an error sentence, for use after a prefix such as "Couldn't create the family:
// ". A specific reason is preferred to what(), which is the fallback for an empty reason and for
// other exceptions. The casts are on pointers, so a type that doesn't match gives null instead of
// throwing.
QString errorText(const std::exception& e)
{
    if (const auto* fs = dynamic_cast<const GuidePack::FileSystemError*>(&e))
        return fs->reason.isEmpty() ? QString::fromUtf8(e.what()) : fs->reason;
    if (const auto* ie = dynamic_cast<const GuidePack::ImportError*>(&e)) {
        if (ie->kind == GuidePack::ImportError::Kind::emptyName)
            return QStringLiteral("the name is empty.");
        return ie->reason.isEmpty() ? QString::fromUtf8(e.what()) : ie->reason;
    }
    return QString::fromUtf8(e.what());
}

} // namespace

// The services of the real app. load and listFamilies are left empty here; the constructor fills
// them in.
CueLibrarySheet::Services CueLibrarySheet::defaultServices()
{
    Services s;
    s.panels = std::make_shared<FileDialogPanels>();
    s.workspace = std::make_shared<DesktopWorkspace>();
    s.prompts = std::make_shared<DialogCuePrompts>();
    s.sink = std::make_shared<AudioDevicePreviewSink>();
    return s;
}

// Takes the services from the caller, so the sheet can run with other panels, prompts or loaders.
// A first family to compare opens the sheet on the second tab. m_previewer is made from
// m_services.sink, so m_services has to be initialized before it. No family is read here; that
// waits for the first show.
CueLibrarySheet::CueLibrarySheet(const std::optional<QString>& packRoot, const QString& initialFamily,
    const std::optional<QString>& initialCompare, Services services, QWidget* parent)
    : QDialog(parent)
    , m_packRoot(packRoot)
    , m_initialFamily(initialFamily)
    , m_initialCompare(initialCompare)
    , m_services(std::move(services))
    , m_previewer(m_services.sink)
    , m_tab(initialCompare ? Tab::otherFamily : Tab::cues)
{
    if (!m_services.panels)
        m_services.panels = std::make_shared<ZelkModelEnvironment::NoPanels>();
    if (!m_services.workspace)
        m_services.workspace = std::make_shared<ZelkModelEnvironment::NoWorkspace>();
    if (!m_services.prompts)
        m_services.prompts = std::make_shared<DialogCuePrompts>(this);
    // The default prompts and panels are created before the sheet exists, so their parent window
    // can only be set now. Other implementations are left as they are.
    if (auto* dialogs = dynamic_cast<DialogCuePrompts*>(m_services.prompts.get()))
        dialogs->setParentWindow(this);
    if (auto* panels = dynamic_cast<FileDialogPanels*>(m_services.panels.get()))
        panels->setParentWindow(this);
    if (!m_services.load)
        m_services.load = &CueLibraryModel::loadFamily;
    if (!m_services.listFamilies)
        m_services.listFamilies = [] { return GuidePack::familyFolders(GuidePack::userLibraryURL()); };
    setWindowTitle(QStringLiteral("Cue Library"));
    setMinimumSize(680, 480);
    resize(760, 680);
    buildFrame();
}

// A sheet destroyed together with its parent doesn't pass through done, so the preview is stopped
// here too.
CueLibrarySheet::~CueLibrarySheet() { m_previewer.stop(); }

// Opens the sheet without waiting for it to close. It deletes itself on closing, so the caller
// must not use the pointer after that. Without a parent there is no single window to block, so it
// blocks the whole application.
CueLibrarySheet* CueLibrarySheet::present(QWidget* parent, const std::optional<QString>& packRoot, const QString& initialFamily,
    const std::optional<QString>& initialCompare)
{
    auto* sheet = new CueLibrarySheet(packRoot, initialFamily, initialCompare, defaultServices(), parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    sheet->show();
    return sheet;
}

// The folder the recordings are read from: the pack root if one was given, otherwise the one in
// the user library. Replacing and deleting pass its data folder along with the file.
QString CueLibrarySheet::sampleRoot() const
{
    if (m_packRoot)
        return *m_packRoot;
    return GuidePack::guideSamplesURL(GuidePack::userLibraryURL());
}

// An empty m_selectedFamily means that no family is chosen, for instance before the first listing
// is done; callers get that as no value.
std::optional<QString> CueLibrarySheet::activeFamily() const
{
    if (m_selectedFamily.isEmpty())
        return std::nullopt;
    return m_selectedFamily;
}

// Creates the widgets from top to bottom and fills them at the very end. The compare menu isn't
// made here, so refreshFamilyMenus has to do without it at first.
void CueLibrarySheet::buildFrame()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Toolbar.
    auto* toolbar = new QHBoxLayout;
    toolbar->setContentsMargins(12, 10, 12, 0);
    toolbar->setSpacing(8);
    toolbar->addWidget(CueStyle::label(QStringLiteral("Cue Library"), TextStyle::headline));
    toolbar->addWidget(CueStyle::label(QStringLiteral("Family"), TextStyle::body, CueStyle::secondary(this)));
    m_familyMenu = new GuideFamilyMenu;
    connect(m_familyMenu, &GuideFamilyMenu::selectionChanged, this, &CueLibrarySheet::setSelectedFamily);
    toolbar->addWidget(m_familyMenu);
    m_spinner = new QProgressBar;
    // A range from 0 to 0 makes Qt show a busy bar without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(36, 8);
    m_spinner->setVisible(false);
    toolbar->addWidget(m_spinner);
    m_newFamilyButton = new QToolButton;
    m_newFamilyButton->setText(QStringLiteral("New Family\u2026"));
    m_newFamilyButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    CueStyle::setSymbol(m_newFamilyButton, QStringLiteral("folder.badge.plus"), 14);
    connect(m_newFamilyButton, &QToolButton::clicked, this, &CueLibrarySheet::newFamily);
    toolbar->addWidget(m_newFamilyButton);
    toolbar->addStretch(1);
    m_doneButton = new QPushButton(QStringLiteral("Done"));
    m_doneButton->setDefault(true);
    m_doneButton->setAutoDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, &QDialog::accept);
    toolbar->addWidget(m_doneButton);
    column->addLayout(toolbar);

    auto* note = CueStyle::label(QStringLiteral("Looking at a family here doesn't change the one your songs use. Pick that in Settings."),
        TextStyle::caption, CueStyle::secondary(this));
    note->setContentsMargins(12, 2, 12, 0);
    column->addWidget(note);

    // Tab row.
    m_tabRow = new QWidget;
    auto* tabs = new QHBoxLayout(m_tabRow);
    tabs->setSpacing(10);
    m_tabPicker = new SegmentedControl({ QStringLiteral("Cues"), QStringLiteral("Songs in Another Family") });
    // Set before the signal is connected, so setTab can't run while m_pages and m_summary don't
    // exist yet.
    m_tabPicker->setCurrentIndex(m_tab == Tab::cues ? 0 : 1);
    connect(m_tabPicker, &SegmentedControl::currentIndexChanged, this, [this](int i) { setTab(i == 0 ? Tab::cues : Tab::otherFamily); });
    tabs->addWidget(m_tabPicker);
    tabs->addStretch(1);
    m_addButton = new QPushButton(QStringLiteral("Add a Recording\u2026"));
    m_addButton->setAutoDefault(false);
    CueStyle::setSymbol(m_addButton, QStringLiteral("plus"), 12);
    // No cue is given, so addRecording asks for a name after the file is chosen.
    connect(m_addButton, &QPushButton::clicked, this, [this] { addRecording(std::nullopt); });
    tabs->addWidget(m_addButton);
    column->addWidget(m_tabRow);

    // Search row.
    m_searchRow = new QWidget;
    auto* search = new QHBoxLayout(m_searchRow);
    search->setContentsMargins(12, 0, 12, 8);
    search->setSpacing(10);
    m_searchField = new QLineEdit;
    m_searchField->setPlaceholderText(QStringLiteral("Search cues"));
    m_searchField->setMinimumWidth(140);
    m_searchField->setMaximumWidth(260);
    m_searchField->setClearButtonEnabled(true);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_search = text;
        applyFilter();
    });
    search->addWidget(m_searchField, 1);
    m_onlyMissingBox = new QCheckBox(QStringLiteral("Only missing"));
    connect(m_onlyMissingBox, &QCheckBox::toggled, this, [this](bool on) {
        m_onlyMissing = on;
        applyFilter();
    });
    search->addWidget(m_onlyMissingBox);
    search->addStretch(1);
    column->addWidget(m_searchRow);

    m_errorLine = CueStyle::label(QString(), TextStyle::caption, CueStyle::red());
    m_errorLine->setContentsMargins(12, 0, 12, 6);
    m_errorLine->setWordWrap(true);
    m_errorLine->setVisible(false);
    column->addWidget(m_errorLine);
    column->addWidget(CueStyle::divider());

    m_pages = new QStackedWidget;
    m_cuesScroll = new QScrollArea;
    m_cuesScroll->setWidgetResizable(true);
    m_cuesScroll->setFrameShape(QFrame::NoFrame);
    m_compareScroll = new QScrollArea;
    m_compareScroll->setWidgetResizable(true);
    m_compareScroll->setFrameShape(QFrame::NoFrame);
    m_pages->addWidget(m_cuesScroll);
    m_pages->addWidget(m_compareScroll);
    column->addWidget(m_pages, 1);
    column->addWidget(CueStyle::divider());

    m_summary = CueStyle::label(QString(), TextStyle::caption, CueStyle::secondary(this));
    m_summary->setContentsMargins(8, 8, 8, 8);
    m_summary->setWordWrap(true);
    column->addWidget(m_summary);

    // These three need all the widgets above. The first makes the rows from the still empty
    // m_loaded, so the frame is complete before any family is known.
    buildCuesTab();
    refreshFamilyMenus();
    refreshTab();
}

void CueLibrarySheet::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A window can be shown more than once, for example after being hidden. Only the first time
    // lists the families and picks one; later the user's choice stands.
    if (!m_opened) {
        m_opened = true;
        openingTask();
    }
}

// Done, Escape and the window's close button all end up here, so the preview stops whichever way
// the sheet is closed.
void CueLibrarySheet::done(int result)
{
    m_previewer.stop();
    QDialog::done(result);
}

// Lists the families on a worker thread and hands them to then on the sheet's own thread. Only the
// newest request gets its then called: if a new family is listed while the opening list is still
// running, the first answer is dropped. familiesListed is sent after then, so its receivers see
// the updated state.
void CueLibrarySheet::listFamilies(std::function<void(const QStringList&)> then)
{
    const quint64 generation = ++m_listGeneration;
    auto* watcher = new QFutureWatcher<QStringList>(this);
    connect(watcher, &QFutureWatcher<QStringList>::finished, this, [this, watcher, generation, then] {
        // Comes before the check, so the watcher of an overtaken request is freed as well.
        watcher->deleteLater();
        if (generation != m_listGeneration)
            return;
        then(watcher->result());
        emit familiesListed();
    });
    // The worker runs a copy of the function and doesn't read the sheet's members.
    watcher->setFuture(QtConcurrent::run(m_services.listFamilies));
}

// Picks the first families once the list is there. A selection already made comes first, then the
// one passed to the constructor, then the first in the list. With A, B and C listed and B passed
// in, B is shown and A is compared.
void CueLibrarySheet::openingTask()
{
    listFamilies([this](const QStringList& families) {
        m_families = families;
        QString selected;
        if (!m_selectedFamily.isEmpty() && families.contains(m_selectedFamily))
            selected = m_selectedFamily;
        else if (families.contains(m_initialFamily))
            selected = m_initialFamily;
        else if (!families.isEmpty())
            selected = families.first();
        QString compare;
        // The compared family must differ from the shown one. With a single family, none is left
        // and compare stays empty.
        if (!m_compareFamily.isEmpty() && m_compareFamily != selected && families.contains(m_compareFamily))
            compare = m_compareFamily;
        else if (m_initialCompare && *m_initialCompare != selected && families.contains(*m_initialCompare))
            compare = *m_initialCompare;
        else
            for (const QString& f : families)
                if (f != selected) {
                    compare = f;
                    break;
                }
        // Both are set directly and not through their setters, each of which would start a load of
        // its own.
        m_selectedFamily = selected;
        m_compareFamily = compare;
        refreshFamilyMenus();
        refreshTab();
        reload();
    });
}

// Shows another family and loads it. Choosing the same one again does nothing, which also ends the
// round trip when refreshFamilyMenus sets the menu to this value.
void CueLibrarySheet::setSelectedFamily(const QString& family)
{
    if (family == m_selectedFamily)
        return;
    m_selectedFamily = family;
    // The compared family is never the one shown.
    if (m_compareFamily == family) {
        // Falls to the first other family in the list. With A, B and C, showing A against B and
        // then choosing B makes A the compared one; with only one family it stays empty.
        m_compareFamily.clear();
        for (const QString& f : m_families)
            if (f != family) {
                m_compareFamily = f;
                break;
            }
    }
    refreshFamilyMenus();
    refreshTab();
    reload();
}

void CueLibrarySheet::setCompareFamily(const QString& family)
{
    if (family == m_compareFamily)
        return;
    m_compareFamily = family;
    refreshFamilyMenus();
    reload();
}

// Loads the selected and the compared family in the background. The names and the root are copied
// first, so the worker never reads members that may change meanwhile. Call it after
// m_selectedFamily and m_compareFamily have their new values and after changes are on disk.
void CueLibrarySheet::reload()
{
    const QString family = m_selectedFamily;
    const QString compare = m_compareFamily;
    const QString root = sampleRoot();
    const quint64 generation = ++m_loadGeneration;
    setLoading(true);
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A load overtaken by a newer one would show another family's rows under this one.
        if (generation != m_loadGeneration)
            return;
        // If load 5 starts while load 4 runs, load 4 returns above without touching the spinner,
        // which keeps turning until load 5 is applied.
        applyLoad(watcher->result());
        setLoading(false);
        emit loadApplied();
    });
    watcher->setFuture(QtConcurrent::run(m_services.load, family, root, compare));
}

// m_loaded is replaced first, because the rows, the filter and the summary all read from it. The
// compare tab is rebuilt now only if it is in view; otherwise the dirty mark makes refreshTab
// build it when the user goes there.
void CueLibrarySheet::applyLoad(const Loaded& loaded)
{
    m_loaded = loaded;
    buildCuesTab();
    m_compareDirty = true;
    if (m_tab == Tab::otherFamily)
        buildCompareTab();
    refreshSummary();
}

void CueLibrarySheet::setLoading(bool loading)
{
    m_loading = loading;
    m_spinner->setVisible(loading);
}

// Shows an error under the search row, or hides the line when there is no text. The actions clear
// it just before a new attempt, so an old message doesn't stand beside a later success.
void CueLibrarySheet::setCueError(const std::optional<QString>& text)
{
    m_cueError = text;
    m_errorLine->setText(text.value_or(QString()));
    m_errorLine->setVisible(text.has_value());
}

void CueLibrarySheet::refreshFamilyMenus()
{
    m_familyMenu->setFamilies(m_families);
    m_familyMenu->setSelection(m_selectedFamily);
    // The shown family is left out of the compare menu, which keeps the user from comparing a
    // family with itself.
    if (m_compareMenu) {
        QStringList others;
        for (const QString& f : m_families)
            if (f != m_selectedFamily)
                others << f;
        m_compareMenu->setFamilies(others);
        m_compareMenu->setSelection(m_compareFamily);
    }
    // Without a family there is nowhere to put a recording. addRecording checks this again, since
    // it can be reached from the rows too.
    m_addButton->setEnabled(!m_selectedFamily.isEmpty());
}

// Serves both the picker and calls from code, so it sets the picker as well to keep the two in
// step.
void CueLibrarySheet::setTab(Tab tab)
{
    m_tab = tab;
    m_tabPicker->setCurrentIndex(tab == Tab::cues ? 0 : 1);
    refreshTab();
}

void CueLibrarySheet::refreshTab()
{
    const bool cues = m_tab == Tab::cues;
    m_tabRow->layout()->setContentsMargins(12, 8, 12, cues ? 4 : 8);
    m_addButton->setVisible(cues);
    m_searchRow->setVisible(cues);
    // Built before the page is switched, so the user doesn't see the rows of an earlier load.
    if (!cues && m_compareDirty)
        buildCompareTab();
    m_pages->setCurrentIndex(cues ? 0 : 1);
    refreshSummary();
}

void CueLibrarySheet::refreshSummary()
{
    if (m_tab == Tab::cues)
        m_summary->setText(CueLibraryModel::summaryLine(m_loaded));
    else
        m_summary->setText(QStringLiteral("Answers are saved to ") + familyLabel(m_selectedFamily)
            + QStringLiteral(", so both apps use them from here on. No song on disk is changed."));
}

// ---- actions

void CueLibrarySheet::setAnswer(const QString& key, const std::optional<QString>& recording)
{
    // The answer is saved before reload starts, so the load reads it back. The key says which cue
    // is answered; no recording returns it to the automatic match.
    GuidePack::saveAliases(m_selectedFamily, key, recording, GuidePack::userLibraryURL());
    reload();
}

// Saves all answers first and loads once. Going through setAnswer would start a load per row: 8
// suggestions, 8 loads, of which 7 would be thrown away.
void CueLibrarySheet::useAllSuggestions()
{
    for (const MatchRow& row : suggestedRows(m_loaded.rows))
        GuidePack::saveAliases(m_selectedFamily, row.key, row.suggestion, GuidePack::userLibraryURL());
    reload();
}

// An answer of nothing but spaces counts as cancelled, so callers get either a trimmed name that
// isn't empty or no value.
std::optional<QString> CueLibrarySheet::textPrompt(const QString& title, const QString& message, const QString& defaultText)
{
    const std::optional<QString> answer = m_services.prompts->text(title, message, defaultText);
    if (!answer || answer->trimmed().isEmpty())
        return std::nullopt;
    return answer->trimmed();
}

std::optional<QString> CueLibrarySheet::nameCuePrompt(const QString& defaultName)
{
    QStringList known = TemplateSongBuilder::knownCueNames().values();
    // Sorted so that the known names are offered in a fixed order.
    std::sort(known.begin(), known.end(), tressom::unicodeScalarLess);
    const std::optional<QString> answer = m_services.prompts->cueName(defaultName, known);
    if (!answer || answer->trimmed().isEmpty())
        return std::nullopt;
    return answer->trimmed();
}

// Adds a file to the selected family. With a cue the name is settled and only the file is asked
// for; without one the user names it, starting from the file's own name. Leaving either dialog
// changes nothing.
void CueLibrarySheet::addRecording(const std::optional<QString>& cue)
{
    if (m_selectedFamily.isEmpty()) {
        setCueError(QStringLiteral("No cue folder for ") + familyLabel(m_selectedFamily) + QStringLiteral(" yet."));
        return;
    }
    ZelkModelEnvironment::Panels::Request request;
    request.message = cue ? QStringLiteral("Choose your recording of ") + *cue + QStringLiteral(" for ") + familyLabel(m_selectedFamily)
                          : QStringLiteral("Choose an audio file to add as a cue for ") + familyLabel(m_selectedFamily);
    request.types = kAudioTypes;
    const std::optional<QString> file = m_services.panels->chooseFile(request);
    if (!file || file->isEmpty())
        return;
    QString name;
    if (cue) {
        name = *cue;
    } else {
        // completeBaseName drops only the last extension, so "Verse.2.wav" suggests "Verse.2".
        const std::optional<QString> chosen = nameCuePrompt(QFileInfo(*file).completeBaseName());
        if (!chosen)
            return;
        name = *chosen;
    }
    // From here on the user has decided. Cancelling earlier leaves a running preview and the last
    // error alone.
    m_previewer.stop();
    setCueError(std::nullopt);
    if (!playableInFamily(*file)) {
        setCueError(QStringLiteral("Couldn't add the recording: ") + kOnlyPlayable);
        return;
    }
    try {
        GuidePack::addImportedRecording(*file, name, m_selectedFamily, GuidePack::userLibraryURL());
    } catch (const std::exception& e) {
        setCueError(QStringLiteral("Couldn't add the recording: ") + errorText(e));
        return;
    }
    reload();
}

// Puts other audio in place of an own recording at the path it already has, so no name is asked
// for.
void CueLibrarySheet::replaceRecording(const QString& url)
{
    ZelkModelEnvironment::Panels::Request request;
    request.message = QStringLiteral("Choose audio to replace your recording of ") + QFileInfo(url).completeBaseName();
    request.types = kAudioTypes;
    const std::optional<QString> file = m_services.panels->chooseFile(request);
    if (!file || file->isEmpty())
        return;
    // The preview may be playing the very file that is about to be overwritten, so it stops before
    // the copy.
    m_previewer.stop();
    setCueError(std::nullopt);
    if (!playableInFamily(*file)) {
        setCueError(QStringLiteral("Couldn't replace the recording: ") + kOnlyPlayable);
        return;
    }
    try {
        GuidePack::copyReplacing(url, *file, tressom::OwnedFolder::dataFolder(sampleRoot()));
    } catch (const std::exception& e) {
        setCueError(QStringLiteral("Couldn't replace the recording: ") + errorText(e));
        return;
    }
    reload();
}

void CueLibrarySheet::newFamily()
{
    const std::optional<QString> name = textPrompt(QStringLiteral("New guide family"),
        QStringLiteral("An empty family you can add recordings to."), QStringLiteral("My Voice"));
    if (!name)
        return;
    setCueError(std::nullopt);
    QString family;
    try {
        // The returned name is the one to select, not the text the user typed.
        family = GuidePack::createFamily(*name, GuidePack::userLibraryURL());
    } catch (const std::exception& e) {
        setCueError(QStringLiteral("Couldn't create the family: ") + errorText(e));
        return;
    }
    // The new list has to be in the menu before the family can be selected there.
    // setSelectedFamily then starts the load.
    listFamilies([this, family](const QStringList& families) {
        m_families = families;
        refreshFamilyMenus();
        setSelectedFamily(family);
    });
}

void CueLibrarySheet::listen(const QString& url)
{
    m_previewer.play(url, 0, 6);
    // Whether there is an output device is asked only after play. Without one nothing is heard, so
    // no row may show the speaker and m_playing is emptied.
    if (m_previewer.sink() && m_previewer.sink()->lacksOutput()) {
        setCueError(PreviewSink::noOutputText());
        m_playing.reset();
    } else {
        m_playing = url;
    }
    refreshListenButtons();
}

// Asks before deleting an own recording. The box doesn't block, so the recording waits in
// m_cueToDelete until the box is finished.
void CueLibrarySheet::requestDelete(const Recording& recording)
{
    m_cueToDelete = recording;
    if (m_deleteDialog)
        m_deleteDialog->deleteLater();
    auto* box = new QMessageBox(this);
    m_deleteDialog = box;
    box->setIcon(QMessageBox::Warning);
    // A recording's name may contain characters such as < that Qt would otherwise take for markup.
    box->setTextFormat(Qt::PlainText);
    box->setText(QStringLiteral("Delete your recording of \u201C") + recording.name + QStringLiteral("\u201D?"));
    box->setInformativeText(recording.overridesStock
            ? QStringLiteral("The family's stock recording plays again. You can add yours again later.")
            : QStringLiteral("Songs that say it fall back to AbleSet's generated voice. You can add it again later."));
    QPushButton* remove = box->addButton(QStringLiteral("Delete Recording"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel answers both Enter and Escape, so a hasty key press keeps the recording.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    connect(box, &QMessageBox::finished, this, [this, box, remove] {
        // The clicked button is compared because the result code of a box with custom buttons
        // doesn't tell which one it was.
        if (box->clickedButton() == remove && m_cueToDelete) {
            // Stopped first, as the preview may have this file in use. The reload afterwards shows
            // what is really on disk.
            m_previewer.stop();
            GuidePack::removeQuietly(m_cueToDelete->url, tressom::OwnedFolder::dataFolder(sampleRoot()));
            reload();
        }
        m_cueToDelete.reset();
        box->deleteLater();
    });
    box->open();
}
