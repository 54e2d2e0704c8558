/*
 * Builds the settings rows for the AbleSet carry-over and keeps them in step with the record held
 * in a binding. Edits from check boxes, folder buttons and pickers pass through update(), which
 * changes a copy of the record, stores it and calls refresh(). That lists the source folders into
 * the cached choices, and showRecord() then paints the widgets from the record and those caches,
 * so the caches must be filled first. A part with a folder of its own is read from there; the
 * others follow the main source, which is resolved against the template folder.
 */
#include "settings/AbleSetTransferSection.h"

#include "setbuild/AbleSetFolder.h"
#include "settings/FilePicker.h"
#include "ui/ElidingLabel.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

using Part = AbleSetTransferSection::Part;
// The order here is the order of the rows on screen. The constructor makes one row for each entry
// and showRecord() looks each one up with at(), which throws for a part that has no row.
const Part allParts[] { Part::canvases, Part::customStyles, Part::scripting, Part::settings };

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// Auto-default is off so that Return in a surrounding dialog doesn't press one of these buttons.
// The button starts without a parent and gets one when its layout is installed.
QPushButton* calloutButton(const QString& text)
{
    auto* b = new QPushButton(text);
    b->setAutoDefault(false);
    b->setFont(TextStyles::font(TextStyle::callout));
    return b;
}

// The button shows only an icon, so the help text doubles as its accessible name for screen
// readers.
QToolButton* clearButton(const QString& help)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(SymbolIcon::pixmap(QStringLiteral("xmark.circle.fill"), QSize(14, 14), SettingsKit::tertiary()));
    b->setToolTip(help);
    b->setAccessibleName(help);
    return b;
}

// Gives a reference into the record, so the same lookup serves for reading and for writing.
// Settings leaves the switch and is answered by the last line, which also gives the function a
// return on every path.
bool& partFlag(SoundLibrary::AbleSetTransfer& t, Part part)
{
    switch (part) {
    case Part::canvases:
        return t.canvases;
    case Part::customStyles:
        return t.customStyles;
    case Part::scripting:
        return t.scripting;
    case Part::settings:
        break;
    }
    return t.settings;
}

} // namespace

AbleSetTransferSection::AbleSetTransferSection(const std::optional<QString>& templateFolder, const QString& guideFamily,
    Binding<Transfer> options, std::shared_ptr<ZelkModelEnvironment::Panels> panels, QWidget* parent)
    : QWidget(parent)
    , m_template(templateFolder)
    , m_guideFamily(guideFamily)
    , m_options(std::move(options))
    , m_panels(std::move(panels))
    , m_sourceName(new ElidingLabel)
    , m_sourceClear(clearButton(QStringLiteral("Go back to the app's template")))
    , m_sourceChoose(calloutButton(QStringLiteral("Choose…")))
    , m_warning(SettingsKit::caption(QString(), SettingsKit::orange()))
    , m_warningIcon(new QLabel)
    , m_cues(new QCheckBox)
    , m_cuesCaption(SettingsKit::caption(QString(), SettingsKit::secondary()))
    , m_cuesOff(SettingsKit::caption(QString(), SettingsKit::tertiary()))
    , m_noCanvases(SettingsKit::caption(QStringLiteral("This template has no canvases."), SettingsKit::tertiary()))
{
    using namespace SettingsKit;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* heading = new QLabel(QStringLiteral("AbleSet"));
    heading->setFont(TextStyles::font(TextStyle::headline));
    column->addWidget(heading);
    column->addWidget(caption(QStringLiteral("Each song and set gets an AbleSet folder built from the pieces below, taken from the source "
                                             "folder, or from a folder of their own if you give one. AbleSet's file cache and its saved "
                                             "script state are never included: the cache would be stale, and the shared variables would "
                                             "start every song where your last show stopped."),
        secondary()));

    // The widgets in this row have no parent yet; adding the row to the column, which belongs to
    // this widget, hands them over.
    auto* sourceRow = new QHBoxLayout;
    sourceRow->setSpacing(8);
    auto* sourceTitle = caption(QStringLiteral("Source"), secondary());
    sourceTitle->setWordWrap(false);
    sourceRow->addWidget(sourceTitle);
    m_sourceName->setElideMode(Qt::ElideMiddle);
    m_sourceName->setFont(TextStyles::font(TextStyle::callout));
    sourceRow->addWidget(m_sourceName);
    sourceRow->addWidget(m_sourceClear);
    sourceRow->addStretch(1);
    sourceRow->addWidget(m_sourceChoose);
    column->addLayout(sourceRow);
    m_warning->setFont(TextStyles::font(TextStyle::caption));
    auto* warningRow = new QHBoxLayout;
    warningRow->setSpacing(4);
    // The triangle is as tall as the caption font's ascent, so the font has to be set on the label
    // before it is measured here.
    const int iconSize = QFontMetrics(m_warning->font()).ascent();
    m_warningIcon->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"), QSize(iconSize, iconSize), SettingsKit::orange()));
    m_warningIcon->setAccessibleName(QStringLiteral("Warning"));
    // Level with the first line of a warning that wraps.
    warningRow->addWidget(m_warningIcon, 0, Qt::AlignTop);
    warningRow->addWidget(m_warning, 1);
    column->addLayout(warningRow);
    column->addWidget(divider());

    auto* cuesLabel = new QVBoxLayout;
    cuesLabel->setSpacing(1);
    cuesLabel->addWidget(new QLabel(QStringLiteral("Spoken cues")));
    cuesLabel->addWidget(m_cuesCaption);
    auto* cuesRow = new QHBoxLayout;
    m_cues->setAccessibleName(QStringLiteral("Spoken cues"));
    cuesRow->addWidget(m_cues, 0, Qt::AlignTop);
    cuesRow->addLayout(cuesLabel, 1);
    column->addLayout(cuesRow);
    m_cuesOff->setFont(TextStyles::font(TextStyle::caption2));
    column->addWidget(m_cuesOff);

    for (Part part : allParts) {
        PartRow row;
        auto* layout = new QHBoxLayout;
        layout->setSpacing(8);
        row.box = new QCheckBox(Transfer::title(part));
        layout->addWidget(row.box);
        // Only parts with a list of names get a chooser and a summary. For the others both
        // pointers stay null, and showRecord() tests for that.
        if (Transfer::hasNameList(part)) {
            row.choose = calloutButton(QStringLiteral("Choose…"));
            layout->addWidget(row.choose);
            row.summary = caption(QString(), secondary());
            row.summary->setWordWrap(false);
            layout->addWidget(row.summary);
        }
        layout->addStretch(1);
        row.from = caption(QString(), secondary());
        row.from->setWordWrap(false);
        layout->addWidget(row.from);
        row.clear = clearButton(QStringLiteral("Take ") + Transfer::title(part).toLower() + QStringLiteral(" from the main source again"));
        layout->addWidget(row.clear);
        row.folder = calloutButton(QStringLiteral("Folder…"));
        layout->addWidget(row.folder);
        column->addLayout(layout);
        if (part == Part::canvases) {
            m_noCanvases->setFont(TextStyles::font(TextStyle::caption2));
            column->addWidget(m_noCanvases);
        }
        // The lambdas outlive this pass of the loop, so they capture the part by value. Toggling
        // flips only the part's flag; names picked earlier stay in the record and count again when
        // the part is switched back on.
        connect(row.box, &QCheckBox::toggled, this, [this, part](bool on) { update([part, on](Transfer& t) { partFlag(t, part) = on; }); });
        connect(row.clear, &QToolButton::clicked, this, [this, part] { clearPartSource(part); });
        connect(row.folder, &QPushButton::clicked, this, [this, part] { choosePartFolder(part); });
        m_rows[part] = row;
    }
    auto* settingsHelp = caption(QStringLiteral("AbleSet's own Settings: OSC connections and their On Create commands, project settings "
                                                "and password, device views, MIDI mappings."),
        tertiary());
    settingsHelp->setFont(TextStyles::font(TextStyle::caption2));
    column->addWidget(settingsHelp);

    connect(m_sourceClear, &QToolButton::clicked, this, &AbleSetTransferSection::useAppTemplate);
    connect(m_sourceChoose, &QPushButton::clicked, this, &AbleSetTransferSection::chooseSource);
    connect(m_cues, &QCheckBox::toggled, this, [this](bool on) { update([on](Transfer& t) { t.cues = on; }); });
    // These two connections need the rows to exist already, and need canvases and settings to be
    // parts with a name list; otherwise the sender would be null and the button would do nothing.
    connect(m_rows[Part::canvases].choose, &QPushButton::clicked, this, &AbleSetTransferSection::openCanvasPicker);
    connect(m_rows[Part::settings].choose, &QPushButton::clicked, this, &AbleSetTransferSection::openSettingsPicker);
    // Comes last because showRecord() needs all the rows. The signal blockers there keep this
    // first fill from writing back to the record.
    refresh();
}

// An unchanged template returns early, which spares listing the folders again. A new one can move
// the main source and with it the parts that have no folder of their own.
void AbleSetTransferSection::setTemplate(const std::optional<QString>& templateFolder)
{
    if (templateFolder == m_template)
        return;
    m_template = templateFolder;
    refresh();
}

// The family appears only in the caption, so the folders needn't be listed again.
void AbleSetTransferSection::setGuideFamily(const QString& family)
{
    m_guideFamily = family;
    m_cuesCaption->setText(cuesLine(m_guideFamily));
}

std::optional<QString> AbleSetTransferSection::sourceURL() const { return m_options.get().sourceURL(m_template); }

// The part's own folder wins over the main source. The result is empty when the part has no folder
// and no main source can be resolved.
std::optional<QString> AbleSetTransferSection::effectiveFolder(Part part) const
{
    const Transfer record = m_options.get();
    if (record.hasPartSource(part))
        return record.partSourceURL(part);
    return record.sourceURL(m_template);
}

// An empty list of names stands for everything. With five choices, two names give "2 of 5" and no
// names give "all 5"; with no choices and no names it is just "all". Being switched off outranks
// any names.
QString AbleSetTransferSection::selectionSummary(bool on, const QStringList& names, const QStringList& choices)
{
    if (!on)
        return QStringLiteral("not copied");
    // Picked names may outnumber what the folder now holds: three names against one choice read "3
    // of 3", not "3 of 1".
    if (!names.isEmpty())
        return QString::number(names.size()) + QStringLiteral(" of ") + QString::number(std::max(choices.size(), names.size()));
    if (choices.isEmpty())
        return QStringLiteral("all");
    return QStringLiteral("all ") + QString::number(choices.size());
}

// The prefix is compared in lower case, so "Specific-A" gets the note just as "specific-a" does.
// Other names get none.
std::optional<QString> AbleSetTransferSection::settingsFileNote(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.startsWith(QLatin1String("specific-")) || lower.startsWith(QLatin1String("computer-specific")))
        return QStringLiteral("this computer only");
    return std::nullopt;
}

QString AbleSetTransferSection::cuesLine(const QString& guideFamily)
{
    if (guideFamily.isEmpty())
        return QStringLiteral("Copies your guide family's recordings so AbleSet speaks in that voice.");
    return QStringLiteral("Copies \u201c") + guideFamily + QStringLiteral("\u201d recordings so AbleSet speaks in that voice.");
}

// The change works on a copy, and the binding sees one finished record. The refresh afterwards
// matters because an edit may have moved a folder, which makes the cached choices stale.
void AbleSetTransferSection::update(const std::function<void(Transfer&)>& change)
{
    Transfer record = m_options.get();
    change(record);
    m_options.set(record);
    refresh();
}

// Empty when there are no panels or the panel gives no folder. The callers then skip update(), so
// the record stays as it was.
std::optional<QString> AbleSetTransferSection::pickFolder(const QString& message)
{
    if (!m_panels)
        return std::nullopt;
    return m_panels->chooseFolder({ message, QStringLiteral("Choose"), {} });
}

void AbleSetTransferSection::chooseSource()
{
    if (const std::optional<QString> folder = pickFolder(QStringLiteral("Choose the folder holding your AbleSet canvases, styles and scripting")))
        update([&](Transfer& t) { t.source = *folder; });
}

// Without a source of its own the record falls back on what sourceURL() makes of the template, and
// the clear button hides itself on the refresh.
void AbleSetTransferSection::useAppTemplate()
{
    update([](Transfer& t) { t.source.reset(); });
}

// The folder is stored under the part's raw value, replacing an earlier one. clearPartSource() and
// showRecord() use the same key.
void AbleSetTransferSection::choosePartFolder(Part part)
{
    const QString message = QStringLiteral("Choose the folder to take ") + Transfer::title(part).toLower() + QStringLiteral(" from");
    if (const std::optional<QString> folder = pickFolder(message))
        update([&](Transfer& t) { t.partSources[Transfer::rawValue(part)] = *folder; });
}

// Erasing a key that isn't there does nothing, so this may be called for a part that already
// follows the main source.
void AbleSetTransferSection::clearPartSource(Part part)
{
    update([part](Transfer& t) { t.partSources.erase(Transfer::rawValue(part)); });
}

FilePicker* AbleSetTransferSection::openCanvasPicker()
{
    // The picker is handed the cached choices when it is made, so they are listed afresh first.
    refresh();
    // The picker reads the names through the first lambda and writes them through the second,
    // which goes by way of update(), so the row's summary follows each change it writes.
    m_picker = new FilePicker(QStringLiteral("Canvases to copy"), QStringLiteral("canvas"), m_canvasChoices,
        { [this] { return m_options.get().canvasNames; }, [this](const QStringList& names) { update([&](Transfer& t) { t.canvasNames = names; }); } },
        {}, this);
    // The picker deletes itself on closing; m_picker is a QPointer and turns null then, so
    // picker() doesn't return a dangling pointer.
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setWindowModality(Qt::WindowModal);
    m_picker->show();
    return m_picker;
}

FilePicker* AbleSetTransferSection::openSettingsPicker()
{
    refresh();
    // Works like the canvas picker, with settingsFileNote() added to mark the files that belong to
    // one computer.
    m_picker = new FilePicker(QStringLiteral("Settings to copy"), QStringLiteral("settings file"), m_settingsChoices,
        { [this] { return m_options.get().settingsNames; },
            [this](const QStringList& names) { update([&](Transfer& t) { t.settingsNames = names; }); } },
        &AbleSetTransferSection::settingsFileNote, this);
    m_picker->setAttribute(Qt::WA_DeleteOnClose);
    m_picker->setWindowModality(Qt::WindowModal);
    m_picker->show();
    return m_picker;
}

void AbleSetTransferSection::showEvent(QShowEvent* event)
{
    // The folders may have changed on disk while the section was hidden, so they are listed again
    // before it appears.
    refresh();
    QWidget::showEvent(event);
}

// Canvases and settings are listed from their effective folders, which may differ from each other.
// The check behind the warning looks at the main source alone.
void AbleSetTransferSection::refresh()
{
    const std::optional<QString> canvasFolder = effectiveFolder(Part::canvases);
    m_canvasChoices = canvasFolder ? AbleSetFolder::canvasNames(*canvasFolder) : QStringList();
    const std::optional<QString> settingsFolder = effectiveFolder(Part::settings);
    m_settingsChoices = settingsFolder ? AbleSetFolder::items(Part::settings, *settingsFolder) : QStringList();
    const std::optional<QString> source = sourceURL();
    m_sourceHasFolder = source && AbleSetFolder::locate(*source).has_value();
    showRecord(m_options.get());
}

// Reads no folder itself: choices and the folder check come from the last refresh(), so call it
// through there when the source may have changed.
void AbleSetTransferSection::showRecord(const Transfer& record)
{
    const std::optional<QString> source = record.sourceURL(m_template);
    m_sourceName->setText(source ? fileNameOf(*source) : QStringLiteral("none chosen"));
    m_sourceName->setToolTip(source.value_or(QString()));
    SettingsKit::setTextColor(m_sourceName, source ? palette().color(QPalette::Active, QPalette::WindowText) : SettingsKit::secondary());
    m_sourceClear->setVisible(record.source.has_value());
    m_warning->setVisible(source && !m_sourceHasFolder);
    // Asks isHidden() rather than isVisible(), because isVisible() is false as long as the window
    // isn't on screen, and the icon would then be hidden during the first fill in the constructor.
    m_warningIcon->setVisible(!m_warning->isHidden());
    m_warning->setText(source ? QStringLiteral("No Canvases, Custom Styles or Scripting in \u201c") + fileNameOf(*source) + QStringLiteral("\u201d.")
                              : QString());
    {
        // Without the blocker, a box whose state changes here would emit toggled, and update()
        // would write the record and refresh again in the middle of this one.
        const QSignalBlocker block(m_cues);
        m_cues->setChecked(record.cues);
    }
    m_cuesCaption->setText(cuesLine(m_guideFamily));
    m_cuesOff->setText(record.cues ? QString() : QStringLiteral("AbleSet will speak every cue in its own generated voice."));
    m_cuesOff->setVisible(!record.cues);
    m_noCanvases->setVisible(record.canvases && m_canvasChoices.isEmpty() && source.has_value());
    for (Part part : allParts) {
        const PartRow& row = m_rows.at(part);
        // partFlag() needs a record it may change, and this one is const, so the flag is read from
        // a copy.
        Transfer copy = record;
        const bool on = partFlag(copy, part);
        {
            const QSignalBlocker block(row.box);
            row.box->setChecked(on);
        }
        if (row.choose) {
            const QStringList& choices = part == Part::canvases ? m_canvasChoices : m_settingsChoices;
            const QStringList& names = part == Part::canvases ? record.canvasNames : record.settingsNames;
            // The chooser is enabled only when the part is on and its folder offered something to
            // pick.
            row.choose->setEnabled(on && !choices.isEmpty());
            row.summary->setText(selectionSummary(on, names, choices));
        }
        const bool own = record.hasPartSource(part);
        // at() throws for a missing key, so the path is looked up only when the part has its own
        // source.
        const QString path = own ? record.partSources.at(Transfer::rawValue(part)) : QString();
        row.from->setVisible(own);
        row.from->setText(own ? QStringLiteral("from ") + fileNameOf(path) : QString());
        row.from->setToolTip(path);
        row.clear->setVisible(own);
    }
}
// Defined here because QPointer casts to FilePicker, which needs the complete type, and the header
// only declares it. Null before a picker is opened and after it is deleted.
FilePicker* AbleSetTransferSection::picker() const { return m_picker; }
