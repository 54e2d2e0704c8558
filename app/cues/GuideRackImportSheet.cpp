/*
 * Drives the import of a Drum Rack as a guide family. The constructor builds the widgets once;
 * afterwards the setters and actions change the state members, and refresh() and refreshPads()
 * write that state into the widgets. Choosing a rack, locating samples or committing a cue name
 * ends in loadPads(), which reads on a worker thread from copies of the state and hands a Reading
 * back to the GUI thread. runImport() works the same way and closes the dialog on success. Step
 * and generation counters decide which result or failure may still be shown.
 */
#include "cues/GuideRackImportSheet.h"

#include "common/DesktopServices.h"
#include "cues/CueStyle.h"
#include "foundation/Text.h"
#include "sound/ClickFamilies.h"
#include "sound/GuideSampleLibrary.h"
#include "sound/ImportError.h"
#include "ui/SymbolIcon.h"

#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <algorithm>

namespace {

// Marks the "New Collection" entry in m_collection. The "/" keeps it apart from real entries,
// because a single folder name cannot contain one. It has to be compared before trimSlashes(),
// which would turn it into "new".
const QString kNewCollection = QStringLiteral("/new");

// Spaces and "/" off both ends, nothing else.
QString trimSlashes(const QString& text)
{
    // The two ends close in on each other, so " /Stock/English/ " gives "Stock/English" with its
    // inner "/" kept, and a text of nothing but spaces and slashes gives an empty string.
    qsizetype from = 0;
    qsizetype to = text.size();
    auto edge = [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('/'); };
    while (from < to && edge(text.at(from)))
        ++from;
    while (to > from && edge(text.at(to - 1)))
        --to;
    return text.mid(from, to - from);
}

QString homeShortened(const QString& path)
{
    const QString home = QDir::homePath();
    // Every string starts with the empty string, so without the first test an unknown home would
    // put "~" before any path.
    if (!home.isEmpty() && path.startsWith(home))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

QPixmap symbolPixmap(const QString& name, int size, const QColor& color) { return SymbolIcon::pixmap(name, QSize(size, size), color); }

} // namespace

// Services have to be complete before the widgets can be used, and refresh() has to come after
// build() because it writes to widgets through pointers that are null until then.
GuideRackImportSheet::GuideRackImportSheet(const QString& guideRoot, std::function<void(const QString&)> onImported, Services services,
    QWidget* parent)
    : QDialog(parent)
    , m_guideRoot(guideRoot)
    , m_onImported(std::move(onImported))
    , m_services(std::move(services))
{
    // Null services are replaced here because chooseRack(), locateSamples() and the folder button
    // use the pointers without checking them.
    if (!m_services.panels)
        m_services.panels = std::make_shared<ZelkModelEnvironment::NoPanels>();
    if (!m_services.workspace)
        m_services.workspace = std::make_shared<ZelkModelEnvironment::NoWorkspace>();
    // Only this kind of panel is given a parent window; any other implementation is left as the
    // caller set it up.
    if (auto* panels = dynamic_cast<FileDialogPanels*>(m_services.panels.get()))
        panels->setParentWindow(this);
    setWindowTitle(QStringLiteral("Import a Guide Rack"));
    setFixedSize(560, 520);
    build();
    refresh();
}

// Called in the catch blocks of the worker threads, so it is static and touches neither widgets
// nor members. The exception arrives by reference, which keeps its real type for the casts.
QString GuideRackImportSheet::failureText(const std::exception& e)
{
    if (const auto* rack = dynamic_cast<const GuideRackImport::ImportError*>(&e))
        return rack->description();
    if (const auto* fs = dynamic_cast<const GuidePack::FileSystemError*>(&e))
        return fs->reason.isEmpty() ? QString::fromUtf8(e.what()) : QString::fromUtf8(e.what());
    return QString::fromUtf8(e.what());
}

// The order of the calls is the order from top to bottom. The pads block alone gets a stretch
// factor, so in the fixed-size window the spare height goes to the pad list.
void GuideRackImportSheet::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(12);
    addTitle(column);
    column->addLayout(buildRackRow());
    column->addWidget(buildDestination());
    column->addWidget(buildPadsBlock(), 1);
    addFooter(column);
}

void GuideRackImportSheet::addTitle(QVBoxLayout* column)
{
    QLabel* title = CueStyle::label(QStringLiteral("Import a Guide Rack"), TextStyle::title3);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    QLabel* intro = CueStyle::label(QStringLiteral("Pick a guide Drum Rack (.adg). Its pads become a guide family, named after the rack, with "
                                                   "each sample named after the pad that plays it."),
        TextStyle::callout, CueStyle::secondary(this));
    intro->setWordWrap(true);
    column->addWidget(intro);
}

QHBoxLayout* GuideRackImportSheet::buildRackRow()
{
    auto* rackRow = new QHBoxLayout;
    rackRow->setSpacing(8);
    m_chooseButton = new QPushButton;
    // Push buttons in a dialog are auto-default, so with the focus this one would take over the
    // Return key from the import button.
    m_chooseButton->setAutoDefault(false);
    // chooseRack() has two overloads; this picks the one without arguments, which asks for the
    // file first.
    connect(m_chooseButton, &QPushButton::clicked, this, qOverload<>(&GuideRackImportSheet::chooseRack));
    rackRow->addWidget(m_chooseButton);
    m_rackInfo = new QWidget;
    auto* info = new QHBoxLayout(m_rackInfo);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(8);
    auto* names = new QVBoxLayout;
    names->setSpacing(0);
    m_rackName = CueStyle::label(QString(), TextStyle::callout);
    m_rackFolder = CueStyle::label(QString(), TextStyle::caption2, CueStyle::secondary(this));
    // The same 300 pixels are used in refresh() to shorten the folder's text, so both numbers have
    // to change together.
    m_rackFolder->setMaximumWidth(300);
    names->addWidget(m_rackName);
    names->addWidget(m_rackFolder);
    info->addLayout(names);
    QToolButton* reveal = CueStyle::symbolButton(QStringLiteral("folder"), 14, QStringLiteral("Show this rack in its folder"));
    // Looks at m_rack when clicked rather than capturing a path, so it follows a later change of
    // rack.
    connect(reveal, &QToolButton::clicked, this, [this] {
        if (m_rack)
            m_services.workspace->reveal(*m_rack);
    });
    info->addWidget(reveal);
    rackRow->addWidget(m_rackInfo);
    rackRow->addStretch(1);
    return rackRow;
}

// Where the family goes: the collection, a new collection's name and the family's name.
QWidget* GuideRackImportSheet::buildDestination()
{
    m_destination = new QWidget;
    auto* destination = new QVBoxLayout(m_destination);
    destination->setContentsMargins(0, 0, 0, 0);
    destination->setSpacing(6);
    auto* goes = new QHBoxLayout;
    goes->setSpacing(8);
    goes->addWidget(CueStyle::label(QStringLiteral("Goes in"), TextStyle::callout, CueStyle::secondary(this)));
    m_collectionPicker = new QComboBox;
    m_collectionPicker->setFixedWidth(210);
    // activated comes only from the user's choice, so refilling the picker in refreshCollections()
    // does not run setCollection(). The item's data is the collection, not its visible text.
    connect(m_collectionPicker, &QComboBox::activated, this, [this](int index) { setCollection(m_collectionPicker->itemData(index).toString()); });
    goes->addWidget(m_collectionPicker);
    m_newCollectionField = new QLineEdit;
    m_newCollectionField->setPlaceholderText(QStringLiteral("collection name"));
    m_newCollectionField->setFixedWidth(140);
    // textEdited is not sent for setText(), so the setter can write to the field without calling
    // itself again.
    connect(m_newCollectionField, &QLineEdit::textEdited, this, &GuideRackImportSheet::setNewCollection);
    goes->addWidget(m_newCollectionField);
    m_slash = CueStyle::label(QStringLiteral("/"), TextStyle::callout, CueStyle::tertiary(this));
    goes->addWidget(m_slash);
    m_leafField = new QLineEdit;
    m_leafField->setPlaceholderText(QStringLiteral("family name"));
    m_leafField->setFixedWidth(150);
    // Typing changes only the target path; Return reads the rack again, which also brings the
    // report's family up to date.
    connect(m_leafField, &QLineEdit::textEdited, this, &GuideRackImportSheet::setLeafName);
    connect(m_leafField, &QLineEdit::returnPressed, this, &GuideRackImportSheet::loadPads);
    goes->addWidget(m_leafField);
    goes->addStretch(1);
    destination->addLayout(goes);
    m_familyPathLabel = CueStyle::label(QString(), TextStyle::caption, CueStyle::secondary(this));
    destination->addWidget(m_familyPathLabel);
    return m_destination;
}

// Everything that needs a report sits in this one widget, so refresh() can hide it as a whole
// while there is none.
QWidget* GuideRackImportSheet::buildPadsBlock()
{
    m_padsBlock = new QWidget;
    auto* pads = new QVBoxLayout(m_padsBlock);
    pads->setContentsMargins(0, 0, 0, 0);
    pads->setSpacing(8);
    pads->addLayout(buildPadsSummary());
    pads->addWidget(buildMissingBlock());
    pads->addWidget(buildSharedRow());
    pads->addWidget(buildPadList(), 1);
    return m_padsBlock;
}

QHBoxLayout* GuideRackImportSheet::buildPadsSummary()
{
    auto* summary = new QHBoxLayout;
    summary->setSpacing(8);
    m_summaryIcon = new QLabel;
    summary->addWidget(m_summaryIcon);
    m_summaryLabel = CueStyle::label(QString(), TextStyle::callout);
    QFont medium = m_summaryLabel->font();
    medium.setWeight(QFont::Medium);
    m_summaryLabel->setFont(medium);
    summary->addWidget(m_summaryLabel);
    summary->addStretch(1);
    m_summaryFamily = CueStyle::label(QString(), TextStyle::callout, CueStyle::secondary(this));
    summary->addWidget(m_summaryFamily);
    return summary;
}

// Shown by refresh() only while fewer samples are found than there are pads. Dropping a pad does
// not change that, as foundCount() ignores drops.
QWidget* GuideRackImportSheet::buildMissingBlock()
{
    m_missingBlock = new QWidget;
    auto* missing = new QVBoxLayout(m_missingBlock);
    missing->setContentsMargins(0, 0, 0, 0);
    missing->setSpacing(4);
    m_missingNote = CueStyle::label(QStringLiteral("A rack stores where its samples live, not the samples themselves. These are not where the "
                                                   "rack expects them. Direct it at the folder holding them, or drop the cues you do not need."),
        TextStyle::caption, CueStyle::secondary(this));
    m_missingNote->setWordWrap(true);
    missing->addWidget(m_missingNote);
    auto* locateRow = new QHBoxLayout;
    auto* locate = new QPushButton(QStringLiteral("Locate Samples\u2026"));
    locate->setAutoDefault(false);
    connect(locate, &QPushButton::clicked, this, &GuideRackImportSheet::locateSamples);
    locateRow->addWidget(locate);
    m_searchingLabel = CueStyle::label(QString(), TextStyle::caption, CueStyle::secondary(this));
    locateRow->addWidget(m_searchingLabel);
    locateRow->addStretch(1);
    missing->addLayout(locateRow);
    return m_missingBlock;
}

// Filled and shown by refresh() when the report names cues that more than one pad uses.
QWidget* GuideRackImportSheet::buildSharedRow()
{
    m_sharedRow = new QWidget;
    auto* shared = new QHBoxLayout(m_sharedRow);
    shared->setContentsMargins(0, 0, 0, 0);
    shared->setSpacing(6);
    auto* sharedIcon = new QLabel;
    sharedIcon->setPixmap(symbolPixmap(QStringLiteral("exclamationmark.triangle"), 12, CueStyle::orange()));
    shared->addWidget(sharedIcon, 0, Qt::AlignTop);
    m_sharedWarning = CueStyle::label(QString(), TextStyle::caption, CueStyle::orange());
    m_sharedWarning->setWordWrap(true);
    shared->addWidget(m_sharedWarning, 1);
    return m_sharedRow;
}

// The renamed pads above the pads' cue names, in one scrolling list.
QScrollArea* GuideRackImportSheet::buildPadList()
{
    // The scroll area resizes its content to its own width, and the stretch at the end of the
    // column keeps a short list of pads at the top.
    auto* list = new QScrollArea;
    list->setWidgetResizable(true);
    auto* listContent = new QWidget;
    auto* listColumn = new QVBoxLayout(listContent);
    listColumn->setContentsMargins(8, 6, 8, 6);
    listColumn->setSpacing(2);
    m_renamedSection = new QWidget;
    auto* renamed = new QVBoxLayout(m_renamedSection);
    renamed->setContentsMargins(0, 0, 0, 6);
    renamed->setSpacing(2);
    renamed->addWidget(CueStyle::label(QStringLiteral("Renamed to match the cue names"), TextStyle::caption, CueStyle::secondary(this)));
    m_renamedRows = new QVBoxLayout;
    m_renamedRows->setSpacing(2);
    renamed->addLayout(m_renamedRows);
    listColumn->addWidget(m_renamedSection);
    listColumn->addWidget(CueStyle::label(QStringLiteral("Cues: rename any of them; the left column is what the rack calls the pad"),
        TextStyle::caption, CueStyle::secondary(this)));
    m_padRows = new QVBoxLayout;
    m_padRows->setSpacing(2);
    listColumn->addLayout(m_padRows);
    listColumn->addStretch(1);
    list->setWidget(listContent);
    return list;
}

void GuideRackImportSheet::addFooter(QVBoxLayout* column)
{
    m_failureLabel = CueStyle::label(QString(), TextStyle::callout, CueStyle::red());
    m_failureLabel->setWordWrap(true);
    column->addWidget(m_failureLabel);
    // While the pads block is hidden this spacer takes the spare height and holds the buttons at
    // the bottom; once the block is visible, its stretch of 1 wins over the 0 here.
    column->addStretch(0);
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    m_importButton = new QPushButton;
    m_importButton->setDefault(true);
    connect(m_importButton, &QPushButton::clicked, this, &GuideRackImportSheet::runImport);
    buttons->addWidget(m_importButton);
    column->addLayout(buttons);
}

// ---- derived

QString GuideRackImportSheet::familyPath() const
{
    // With collection "Stock" and leaf " English/ " the result is "Stock/English". With an empty
    // leaf and the rack "My Kit.v2.adg" it is "Stock/My Kit.v2", since only the last suffix is
    // cut. A new collection whose name is still blank counts as the top level, so the leaf stands
    // alone.
    const QString collection = trimSlashes(m_collection == kNewCollection ? m_newCollection : m_collection);
    QString leaf = trimSlashes(m_leafName);
    if (leaf.isEmpty())
        leaf = m_rack ? QFileInfo(*m_rack).completeBaseName() : QStringLiteral("Imported");
    return collection.isEmpty() ? leaf : collection + QLatin1Char('/') + leaf;
}

// Drops are kept by upper-case cue name, not by pad, so dropping one pad also drops each other pad
// with the same cue, and "Verse" and "VERSE" are one entry.
bool GuideRackImportSheet::isDropped(const GuideRackImport::Pad& pad) const { return m_dropped.contains(pad.cueName.toUpper()); }

// Counts the pads with a sample that are not dropped. This number labels the import button and, at
// 0, disables it.
int GuideRackImportSheet::importableCount() const
{
    if (!m_report)
        return 0;
    return int(std::count_if(m_report->pads.begin(), m_report->pads.end(), [this](const auto& p) { return p.hasSource() && !isDropped(p); }));
}

// Unlike importableCount() this includes dropped pads, because it is compared with the full number
// of pads.
int GuideRackImportSheet::foundCount() const
{
    if (!m_report)
        return 0;
    return int(std::count_if(m_report->pads.begin(), m_report->pads.end(), [](const auto& p) { return p.hasSource(); }));
}

QStringList GuideRackImportSheet::collectionNames() const
{
    // Read from disk on each call, so new folders show up. A guide root that is missing or has no
    // collections gives an empty list, and the picker then offers just its two fixed entries.
    QStringList names;
    const QFileInfoList entries = QDir(m_guideRoot).entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries)
        if (entry.isDir() && GuidePack::isCollectionFolder(entry.absoluteFilePath()))
            names << entry.fileName();
    // Plain string order puts capitals before small letters, so "Zed" comes before "alpha".
    std::sort(names.begin(), names.end());
    return names;
}

QString GuideRackImportSheet::importTitle(int n)
{
    // A zero is left out of the title because the button is disabled then anyway.
    if (n == 0)
        return QStringLiteral("Import");
    if (n == 1)
        return QStringLiteral("Import 1 Cue");
    return QStringLiteral("Import %1 Cues").arg(n);
}

QString GuideRackImportSheet::summaryText(int pads, int found)
{
    // "pads" stays plural even for one.
    return QStringLiteral("%1 pads, %2 sample%3 found").arg(pads).arg(found).arg(found == 1 ? QString() : QStringLiteral("s"));
}

bool GuideRackImportSheet::isCropped(const GuideRackImport::Pad& pad)
{
    // Frames count from 0, so the last one is frameCount - 1. Of 1000 frames, 0 to 999 is whole,
    // while 0 to 998 or 10 to 999 is cropped. An end of 0 does not count as a crop by itself, and
    // without a positive frame count nothing is called cropped.
    return pad.frameCount > 0 && (pad.startFrame > 0 || (pad.endFrame > 0 && pad.endFrame < pad.frameCount - 1));
}

// ---- state

void GuideRackImportSheet::setCollection(const QString& collection)
{
    // Changes the target only and reads nothing; the report keeps the family it was read with
    // until the next loadPads().
    m_collection = collection;
    refresh();
}

void GuideRackImportSheet::setLeafName(const QString& leaf)
{
    m_leafName = leaf;
    // While the user types the texts already match. Setting the text regardless would throw the
    // cursor to the end on each keystroke.
    if (m_leafField->text() != leaf)
        m_leafField->setText(leaf);
    refresh();
}

void GuideRackImportSheet::setNewCollection(const QString& name)
{
    m_newCollection = name;
    if (m_newCollectionField->text() != name)
        m_newCollectionField->setText(name);
    refresh();
}

void GuideRackImportSheet::setFailure(const std::optional<QString>& text)
{
    m_failure = text;
    refresh();
}

// ---- actions

void GuideRackImportSheet::chooseRack()
{
    ZelkModelEnvironment::Panels::Request request;
    request.message = QStringLiteral("Choose a guide Drum Rack");
    request.types = { QStringLiteral("adg") };
    const std::optional<QString> chosen = m_services.panels->chooseFile(request);
    // A cancelled panel leaves the current rack and all its edits as they were.
    if (!chosen || chosen->isEmpty())
        return;
    chooseRack(*chosen);
}

void GuideRackImportSheet::chooseRack(const QString& rack)
{
    // Renames, drops and search folders belong to the previous rack and must go before the reading
    // starts, or they would be applied to the new one. The collection is kept, so several racks
    // can go to the same place.
    m_rack = rack;
    m_dropped.clear();
    m_renamed.clear();
    m_committed.clear();
    m_searchRoots.clear();
    m_failure.reset();
    // Must be set before loadPads(), which takes the family path from it.
    m_leafName = QFileInfo(rack).completeBaseName();
    m_leafField->setText(m_leafName);
    refreshCollections();
    loadPads();
}

void GuideRackImportSheet::loadPads()
{
    if (!m_rack)
        return;
    // The worker gets copies of everything it needs, since the user can go on changing the members
    // while it runs.
    const QString rack = *m_rack;
    const QString family = familyPath();
    const QStringList roots = m_searchRoots;
    const QHash<QString, QString> renamed = m_renamed;
    // The reading takes all typed names, not just the one that caused it, so all of them count as
    // committed and commitCueName() will not start another reading for the same text.
    for (auto it = renamed.constBegin(); it != renamed.constEnd(); ++it)
        m_committed.insert(it.key(), it.value());
    // If reading 1 is still running when reading 2 starts, the counter is 2 and the late result of
    // reading 1 is thrown away. m_reading then stays true until reading 2 is done.
    const quint64 generation = ++m_readGeneration;
    // A reading started at step 4 leaves a failed import of step 5 on show, because 5 < 4 is
    // false; a reading started at step 6 clears it.
    const quint64 started = ++m_step;
    m_reading = true;
    auto* watcher = new QFutureWatcher<Reading>(this);
    // Connected before setFuture(), so even a very quick reading is noticed. The watcher belongs
    // to the dialog, so no result arrives after the dialog is destroyed.
    connect(watcher, &QFutureWatcher<Reading>::finished, this, [this, watcher, generation, started] {
        watcher->deleteLater();
        if (generation != m_readGeneration)
            return;
        m_reading = false;
        const Reading reading = watcher->result();
        m_report = reading.report;
        // A failed reading leaves no report, which hides the pads block and disables the import.
        // It does not set m_failureStep, so the next reading that succeeds clears its message.
        if (!reading.report)
            m_failure = reading.failure;
        else if (m_failureStep < started)
            m_failure.reset();
        refreshPads();
        refresh();
        emit padsRead();
    });
    // Copied so the worker does not reach into m_services; an empty function means the built-in
    // reader.
    const auto read = m_services.readPads;
    watcher->setFuture(QtConcurrent::run([rack, family, roots, renamed, read]() -> Reading {
        try {
            // A standard exception becomes text right here on the worker, so the GUI thread sees a
            // failure as an ordinary Reading without a report.
            return { read ? read(rack, family, roots, renamed) : GuideRackImport::readPads(rack, family, roots, renamed), QString() };
        } catch (const std::exception& e) {
            return { std::nullopt, failureText(e) };
        }
    }));
}

void GuideRackImportSheet::locateSamples()
{
    ZelkModelEnvironment::Panels::Request request;
    request.message = QStringLiteral("Choose the folder holding this rack's samples");
    const std::optional<QString> folder = m_services.panels->chooseFolder(request);
    if (!folder || folder->isEmpty())
        return;
    // Folders add up: a second choice is searched along with the first, until another rack is
    // chosen.
    m_searchRoots << *folder;
    loadPads();
}

void GuideRackImportSheet::commitCueName(const QString& padName)
{
    // No entry means the user has not typed in this field, so there is nothing to take.
    if (!m_renamed.contains(padName))
        return;
    const QString typed = m_renamed.value(padName);
    // Return, loss of focus, the drop button and the import can all commit the same text; only the
    // first of them starts a reading. Typing removes the entry from m_committed, so edited text
    // always gets past this test.
    if (m_committed.contains(padName) && m_committed.value(padName) == typed)
        return;
    // The pad's cue is what the reading will make of the text; drops go by it at once.
    if (m_report)
        for (GuideRackImport::Pad& pad : m_report->pads)
            if (pad.padName == padName) {
                // "  verse 2 " becomes "VERSE 2"; a field left blank falls back to the cue name
                // derived from the pad's own name.
                const QString cue = tressom::trimSpacesTabs(typed).toUpper();
                pad.cueName = cue.isEmpty() ? GuideRackImport::defaultCueName(padName) : cue;
            }
    loadPads();
}

void GuideRackImportSheet::toggleDropped(const QString& padName)
{
    // Comes first so the drop is stored under the name just typed. If the field of "VERSE" now
    // says "outro", clicking the drop button has to store "OUTRO".
    commitCueName(padName);
    if (!m_report)
        return;
    const auto pad = std::find_if(m_report->pads.begin(), m_report->pads.end(), [&](const auto& p) { return p.padName == padName; });
    if (pad == m_report->pads.end())
        return;
    // The key is the cue, so this switches all pads that share it; refreshPads() then dims every
    // one of their rows.
    const QString key = pad->cueName.toUpper();
    if (m_dropped.contains(key))
        m_dropped.remove(key);
    else
        m_dropped.insert(key);
    refreshPads();
    refresh();
}

void GuideRackImportSheet::runImport()
{
    // The m_working test keeps a second import from starting while one is running.
    if (!m_rack || !m_report || m_working)
        return;
    // A name still being typed counts as given.
    for (const auto& [padName, view] : m_padViews)
        commitCueName(padName);
    // Committing names may have started a reading, but the import does not wait for it: it takes
    // m_renamed directly. If that reading ends first, its refresh() keeps the button disabled
    // because this flag is still set.
    m_working = true;
    refresh();
    // Copied after the names are committed, so the worker sees the final cue names and later edits
    // in the dialog do not affect it.
    const QString rack = *m_rack;
    const QString root = m_guideRoot;
    const QString family = familyPath();
    const QStringList roots = m_searchRoots;
    const QSet<QString> dropped = m_dropped;
    const QHash<QString, QString> renamed = m_renamed;
    auto* watcher = new QFutureWatcher<Reading>(this);
    // Needs no generation check as loadPads() does, since m_working allows one import at a time.
    connect(watcher, &QFutureWatcher<Reading>::finished, this, [this, watcher] {
        watcher->deleteLater();
        const Reading result = watcher->result();
        m_working = false;
        if (result.report) {
            // The callback runs at most once per dialog. It gets the family from the import's own
            // report, because the name fields may have been edited in the meantime.
            if (!m_imported) {
                m_imported = true;
                if (m_onImported)
                    m_onImported(result.report->family);
            }
            emit importFinished();
            accept();
            return;
        }
        m_failure = result.failure;
        // Takes a new step number, so a reading that was already under way cannot wipe this
        // message when it succeeds.
        m_failureStep = ++m_step;
        refresh();
        emit importFinished();
    });
    watcher->setFuture(QtConcurrent::run([rack, root, family, roots, dropped, renamed]() -> Reading {
        try {
            return { GuideRackImport::importRack(rack, root, family, roots, dropped, renamed, true), QString() };
        } catch (const std::exception& e) {
            return { std::nullopt, failureText(e) };
        }
    }));
}

// ---- views

void GuideRackImportSheet::refreshCollections()
{
    m_collectionPicker->clear();
    // The top level comes first, so index 0 is the fallback below. Its empty data makes
    // familyPath() use the leaf alone.
    m_collectionPicker->addItem(QStringLiteral("Guide Samples (top level)"), QString());
    for (const QString& name : collectionNames())
        m_collectionPicker->addItem(name, name);
    m_collectionPicker->addItem(QStringLiteral("New Collection\u2026"), kNewCollection);
    const int at = m_collectionPicker->findData(m_collection);
    m_collectionPicker->setCurrentIndex(at >= 0 ? at : 0);
}

// Writes the state into every widget except the pad rows, which refreshPads() looks after. It only
// reads the state, so calling it too often does no harm, while a setter that leaves it out shows
// old values.
void GuideRackImportSheet::refresh()
{
    m_chooseButton->setText(m_rack ? QStringLiteral("Choose a Different Rack\u2026") : QStringLiteral("Choose Rack\u2026"));
    m_rackInfo->setVisible(m_rack.has_value());
    if (m_rack) {
        const QFileInfo info(*m_rack);
        m_rackName->setText(info.fileName());
        const QString folder = homeShortened(info.absolutePath());
        // Shortened on the left because the last folders tell racks apart best; the tooltip holds
        // the full path.
        m_rackFolder->setText(m_rackFolder->fontMetrics().elidedText(folder, Qt::ElideLeft, 300));
        m_rackInfo->setToolTip(*m_rack);
    }
    m_destination->setVisible(m_rack.has_value());
    const bool newCollection = m_collection == kNewCollection;
    m_newCollectionField->setVisible(newCollection);
    m_familyPathLabel->setText(familyPath());
    m_familyPathLabel->setToolTip(QStringLiteral("Written to ") + QDir(m_guideRoot).filePath(familyPath()));

    m_padsBlock->setVisible(m_report.has_value());
    if (m_report) {
        const int t = int(m_report->pads.size());
        const int f = foundCount();
        m_summaryLabel->setText(summaryText(t, f));
        // With 12 pads, 12 samples found give the green check mark, 5 the blue info sign and 0 the
        // orange warning.
        const QString icon = f == t ? QStringLiteral("checkmark.circle.fill")
            : f != 0                ? QStringLiteral("info.circle.fill")
                                    : QStringLiteral("exclamationmark.triangle.fill");
        const QColor color = f == t ? CueStyle::green() : f != 0 ? CueStyle::blue() : CueStyle::orange();
        m_summaryIcon->setPixmap(symbolPixmap(icon, 14, color));
        // A pixmap cannot tell which symbol it was drawn from, so name and colour are also kept as
        // properties of the label.
        m_summaryIcon->setProperty("symbol", icon);
        m_summaryIcon->setProperty("symbolColor", color);
        m_summaryFamily->setText(QStringLiteral("family \u201C") + m_report->family + QStringLiteral("\u201D"));
        m_missingBlock->setVisible(f < t);
        QStringList searched;
        for (const QString& root : m_searchRoots)
            searched << QFileInfo(root).fileName();
        m_searchingLabel->setText(searched.isEmpty() ? QString() : QStringLiteral("searching ") + searched.join(QStringLiteral(", ")));
        m_searchingLabel->setVisible(!searched.isEmpty());
        const QStringList shared = m_report->sharedCueNames();
        m_sharedRow->setVisible(!shared.isEmpty());
        m_sharedWarning->setText(QStringLiteral("Two pads share a cue name: ") + shared.join(QStringLiteral(", "))
            + QStringLiteral(". The later one wins."));
    }
    m_failureLabel->setVisible(m_failure.has_value());
    m_failureLabel->setText(m_failure.value_or(QString()));
    // Is 0 without a report, so title and button state need no case of their own for that.
    const int n = importableCount();
    m_importButton->setText(importTitle(n));
    m_importButton->setEnabled(m_report.has_value() && n > 0 && !m_working);
}

// Throws away all pad rows and builds them again in report order. Fields lose focus and cursor, so
// refreshPads() calls this only when the pads themselves differ.
void GuideRackImportSheet::rebuildPadRows()
{
    for (auto& [name, view] : m_padViews)
        delete view.row;
    // The views hold plain pointers to the widgets just deleted, so none may stay in the list.
    m_padViews.clear();
    // takeAt() hands over the layout item but not its widget, so both have to be deleted.
    while (QLayoutItem* item = m_renamedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_report)
        return;
    for (const GuideRackImport::Pad& pad : m_report->pads) {
        PadView view;
        view.row = new QWidget;
        auto* row = new QHBoxLayout(view.row);
        row->setContentsMargins(0, 1, 0, 1);
        row->setSpacing(8);
        view.icon = new QLabel;
        row->addWidget(view.icon);
        view.padName = CueStyle::label(pad.padName, TextStyle::callout, CueStyle::secondary(this));
        view.padName->setFixedWidth(130);
        view.padName->setToolTip(pad.padName);
        row->addWidget(view.padName);
        auto* arrow = new QLabel;
        arrow->setPixmap(symbolPixmap(QStringLiteral("arrow.right"), 10, CueStyle::tertiary(this)));
        row->addWidget(arrow);
        // The user's own text goes before the report's cue, so a name not yet committed survives a
        // rebuild.
        view.cue = new QLineEdit(m_renamed.contains(pad.padName) ? m_renamed.value(pad.padName) : pad.cueName);
        view.cue->setPlaceholderText(QStringLiteral("cue name"));
        view.cue->setFixedWidth(150);
        // Lets eventFilter() see the field lose focus; the property set below tells it which pad
        // the field belongs to.
        view.cue->installEventFilter(this);
        view.cue->setProperty("padName", pad.padName);
        // The handlers capture a copy because pad refers into m_report, which the next reading
        // replaces.
        const QString padName = pad.padName;
        connect(view.cue, &QLineEdit::textEdited, this, [this, padName](const QString& text) {
            // Every keystroke is stored, yet nothing is read until the name is committed. Removing
            // the committed entry makes the next commit count even if the text ends up as it was.
            m_renamed.insert(padName, text);
            m_committed.remove(padName);
        });
        connect(view.cue, &QLineEdit::returnPressed, this, [this, padName] { commitCueName(padName); });
        row->addWidget(view.cue);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        view.cropped = CueStyle::capsule(QStringLiteral("cropped"), TextStyle::caption2, palette().color(QPalette::WindowText), fill);
        view.cropped->setContentsMargins(5, 1, 5, 1);
        row->addWidget(view.cropped);
        row->addStretch(1);
        view.notFound = CueStyle::label(QStringLiteral("sample not found"), TextStyle::caption, CueStyle::orange());
        row->addWidget(view.notFound);
        view.drop = new QToolButton;
        view.drop->setAutoRaise(true);
        connect(view.drop, &QToolButton::clicked, this, [this, padName] { toggleDropped(padName); });
        row->addWidget(view.drop);
        m_padRows->addWidget(view.row);
        // Views are stored in the order of the report's pads; refreshPads() relies on equal
        // indexes.
        m_padViews.emplace_back(pad.padName, view);
    }
}

void GuideRackImportSheet::refreshPads()
{
    // The shape is the number of pads and their names in order. Without a report it is false, so
    // the rebuild just clears the rows.
    bool sameShape = m_report && m_padViews.size() == m_report->pads.size();
    for (size_t i = 0; sameShape && i < m_padViews.size(); ++i)
        sameShape = m_padViews[i].first == m_report->pads[i].padName;
    // Rows are kept while the rack's pads stay the same, so a field being typed in survives.
    if (!sameShape)
        rebuildPadRows();
    // The renamed list has no fields to preserve, so it is simply made anew each time.
    while (QLayoutItem* item = m_renamedRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (!m_report)
        return;
    const auto renamed = m_report->renamedPads();
    m_renamedSection->setVisible(!renamed.empty());
    for (const auto& [from, to] : renamed) {
        auto* line = new QWidget;
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(CueStyle::label(from, TextStyle::callout, CueStyle::secondary(this)));
        auto* arrow = new QLabel;
        arrow->setPixmap(symbolPixmap(QStringLiteral("arrow.right"), 10, CueStyle::secondary(this)));
        row->addWidget(arrow);
        row->addWidget(CueStyle::label(to, TextStyle::callout));
        row->addStretch(1);
        m_renamedRows->addWidget(line);
    }
    // Both lists have the same length and order here, either by the comparison above or by the
    // rebuild. The cue field's text is left alone, so it keeps what the user typed.
    for (size_t i = 0; i < m_padViews.size(); ++i) {
        const GuideRackImport::Pad& pad = m_report->pads[i];
        PadView& view = m_padViews[i].second;
        const bool dropped = isDropped(pad);
        // A row gets its effect the first time and keeps it; later calls only change the opacity.
        auto* effect = qobject_cast<QGraphicsOpacityEffect*>(view.row->graphicsEffect());
        if (!effect) {
            effect = new QGraphicsOpacityEffect(view.row);
            view.row->setGraphicsEffect(effect);
        }
        effect->setOpacity(dropped ? 0.5 : 1.0);
        view.icon->setPixmap(pad.hasSource() ? symbolPixmap(QStringLiteral("waveform"), 14, CueStyle::secondary(this))
                                             : symbolPixmap(QStringLiteral("questionmark.circle"), 14, CueStyle::orange()));
        view.icon->setToolTip(pad.source.value_or(QStringLiteral("no sample found for this pad")));
        view.cue->setEnabled(!dropped);
        view.cropped->setVisible(isCropped(pad));
        // A dropped pad is not imported, so its missing sample needs no warning.
        view.notFound->setVisible(!pad.hasSource() && !dropped);
        CueStyle::setSymbol(view.drop, dropped ? QStringLiteral("arrow.uturn.backward") : QStringLiteral("trash"), 14);
        view.drop->setToolTip(dropped ? QStringLiteral("Keep this cue") : QStringLiteral("Leave this cue out of the import"));
    }
}

const GuideRackImportSheet::PadView* GuideRackImportSheet::padView(const QString& padName) const
{
    // Gives the first row of that name, or null for an unknown pad. The pointer leads into
    // m_padViews and is valid only until the next rebuild.
    for (const auto& [name, view] : m_padViews)
        if (name == padName)
            return &view;
    return nullptr;
}

bool GuideRackImportSheet::eventFilter(QObject* watched, QEvent* event)
{
    // Leaving a field commits its name. The event is still passed on, as the field needs it
    // itself. Focus is also lost when the window goes inactive, which costs nothing if the text is
    // unchanged.
    if (event->type() == QEvent::FocusOut)
        if (auto* field = qobject_cast<QLineEdit*>(watched); field && field->property("padName").isValid())
            commitCueName(field->property("padName").toString());
    return QDialog::eventFilter(watched, event);
}
