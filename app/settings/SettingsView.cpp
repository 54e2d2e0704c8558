// The sheet's frame, its view state and the guide-choice reads the sections share.
#include "settings/SettingsView.h"

#include "common/DesktopServices.h"
#include "document/TemplateResources.h"
#include "document/UserLibrary.h"
#include "lanes/ClickPads.h"
#include "lanes/GuideSectionClips.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "settings/ClickPadControls.h"
#include "settings/SettingsKit.h"
#include "sound/GuideSampleLibrary.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QDir>
#include <QFutureWatcher>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QtConcurrent>

namespace {

// Builds the whole sheet once in the constructor, then follows the model through its change
// signals. Slow reads run on the thread pool and come back through a QFutureWatcher to the GUI
// thread, where a generation number decides whether the result still counts. The first show starts
// the guide-choice read and the rack check. An applied read replaces the families, pads, default
// family and click tree together, then redraws the Cues, Click and AbleSet sections. The readers
// and the confirmation prompt are functions in Services, so a caller can replace them.
bool askToApply(QWidget* parent, const QString& title, const QString& message)
{
    QMessageBox box(QMessageBox::Warning, title, message, QMessageBox::NoButton, parent);
    QPushButton* apply = box.addButton(QStringLiteral("Apply"), QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter or Esc leaves things as they
    // were; the answer is true only when Apply itself was clicked.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == apply;
}

} // namespace

// Stands in for the template's pads twice: in the constructor, before a read has finished, and
// when a read finds none. The list is a function-local static, so the returned reference stays
// valid after the call.
const QStringList& SettingsView::defaultPads()
{
    static const QStringList pads { QStringLiteral("ACCENT"), QStringLiteral("QUARTER"), QStringLiteral("EIGHTH"), QStringLiteral("SIXTEENTH") };
    return pads;
}

// Runs on a pool thread, so it is static and works from its argument and the disk alone. The
// default family may come back empty; effectiveGuideFamily() deals with that.
SettingsView::GuideChoices SettingsView::readGuideChoicesFromDisk(const QStringList& fallbackFamilies)
{
    const QString library = GuidePack::userLibraryURL();
    GuideChoices choices;
    choices.families = GuidePack::familyFolders(library);
    // The fallback replaces an empty list and is never merged with a filled one: one folder in the
    // library is enough to leave the pack's families out.
    if (choices.families.isEmpty())
        choices.families = fallbackFamilies;
    choices.pads = TemplateSongBuilder::readClickRackPads(MultiTracksImporter::tracksTemplateURL());
    if (choices.pads.isEmpty())
        choices.pads = defaultPads();
    choices.defaultFamily = GuidePack::defaultVoiceFolder(library);
    choices.tree = readClickTreeFromDisk();
    return choices;
}

GuidePack::ClickNode SettingsView::readClickTreeFromDisk()
{
    return GuidePack::clickTree(GuidePack::clickSamplesURL(GuidePack::userLibraryURL()));
}

SettingsView::Services SettingsView::defaultServices()
{
    Services s;
    s.cues = CueFamilyControls::defaultServices();
    // The sheet and the cue controls share the same panels and workspace objects. The live member
    // stays null here, which makes the constructor take the model's own.
    s.panels = s.cues.panels;
    s.workspace = s.cues.workspace;
    s.readGuideChoices = &SettingsView::readGuideChoicesFromDisk;
    s.readClickTree = &SettingsView::readClickTreeFromDisk;
    s.loadGuideLanes = &GuideLaneReport::load;
    s.buildTestSet = [](const QString& templatePath, const QString& destination) {
        return TemplateSongBuilder::buildGuideTestSet(templatePath, destination, {});
    };
    s.desktopFolder = []() -> std::optional<QString> {
        // Qt can name a Desktop path that does not exist on disk, hence the second test. With
        // nullopt, buildGuideTestSet() writes to the temp folder instead.
        const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
        if (desktop.isEmpty() || !QDir(desktop).exists())
            return std::nullopt;
        return desktop;
    };
    s.confirm = &askToApply;
    return s;
}

// The initializers depend on member order: m_services is declared before m_live, which reads it.
// They must use m_services, because the services parameter has already been moved from.
SettingsView::SettingsView(ZelkModel& model, Services services, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_services(std::move(services))
    , m_live(m_services.live ? m_services.live : model.live().liveModel())
    , m_padList(defaultPads())
{
    setWindowTitle(QStringLiteral("Click & Guide"));
    setFixedSize(660, 560);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    auto* title = new QLabel(QStringLiteral("Click & Guide"));
    QFont titleFont = TextStyles::font(TextStyle::title2);
    titleFont.setBold(true);
    title->setFont(titleFont);
    header->addWidget(title);
    header->addStretch(1);
    m_done = new QPushButton(QStringLiteral("Done"));
    // Push buttons in a QDialog are auto-default, so without this Enter in a text field could
    // press Done and close the sheet.
    m_done->setAutoDefault(false);
    header->addWidget(m_done);
    outer->addLayout(header);
    outer->addWidget(SettingsKit::divider());
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    m_column = new QVBoxLayout(content);
    m_column->setContentsMargins(16, 16, 16, 16);
    m_column->setSpacing(24);
    m_scroll->setWidget(content);
    outer->addWidget(m_scroll, 1);

    // The call order is the order on screen, since addSection() appends to the column. Cues is
    // built before AbleSet, so refreshAbleSet() runs once while m_ableSet is still null and has to
    // allow for it.
    buildLayoutSection();
    buildSongTitlesSection();
    buildCuesSection();
    buildClickSection();
    buildAbleSetSection();
    buildTransposeSection();
    buildPreviewsSection();
    buildAddOnsSection();
    buildBridgeSection();
    // Takes up the spare height, so short content stays at the top instead of being spread out.
    m_column->addStretch(1);

    connect(m_done, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_model, &ZelkModel::guideFamiliesChanged, this, &SettingsView::loadGuideChoices);
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &SettingsView::refreshAccent);
    // Must come after the sections are built, because it tints their widgets without checking most
    // of them for null.
    refreshAccent();
}

SettingsView::~SettingsView() = default;

// Returns at once rather than waiting for the sheet to close. The pointer dangles after closing,
// so a caller that keeps it needs a QPointer. Without a parent there is no window to block, so the
// sheet blocks the application.
SettingsView* SettingsView::present(ZelkModel& model, QWidget* parent)
{
    auto* view = new SettingsView(model, defaultServices(), parent);
    view->setAttribute(Qt::WA_DeleteOnClose);
    view->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    view->show();
    return view;
}

void SettingsView::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A show event comes again after a hide, so the flag limits the two background reads to the
    // first one. Constructing the view without showing it starts neither.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    loadGuideChoices();
    checkTemplateRack();
}

// The layout gives the section to the scroll content as its Qt parent, which deletes it;
// m_sections only points to it.
SettingsSection* SettingsView::addSection(const QString& title, const QString& symbol)
{
    auto* section = new SettingsSection(title, symbol);
    m_column->addWidget(section);
    m_sections.push_back(section);
    return section;
}

QColor SettingsView::accent() const { return VersionAccent::of(m_model.liveVersion()); }

void SettingsView::loadGuideChoices()
{
    // The pack's families are the fallback list; the pack's folder tree is walked off the GUI
    // thread with the rest.
    const QString packRoot = m_model.guideSamplesRoot();
    // Two quick calls get generations 1 and 2. If read 1 finishes last, it finds 1 != 2 and is
    // dropped, whatever order the pool ran them in.
    const uint64_t generation = ++m_loadGeneration;
    auto read = m_services.readGuideChoices;
    // The watcher is a child of the sheet, so closing the sheet also removes the handler. The
    // worker may still be running then, which is why it captures copies and not this.
    auto* watcher = new QFutureWatcher<GuideChoices>(this);
    connect(watcher, &QFutureWatcher<GuideChoices>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        // A read begun before a newer one never overwrites it.
        if (generation != m_loadGeneration)
            return;
        const GuideChoices choices = watcher->result();
        m_familyList = choices.families;
        m_defaultFam = choices.defaultFamily;
        // Compared before m_padList is overwritten. Rebuilding deletes the row widgets, so it is
        // kept for a real change of pads; otherwise the existing rows just get the new tree.
        const bool padsChanged = m_padList != choices.pads;
        m_padList = choices.pads;
        m_tree = choices.tree;
        // Outdates a rescan that is still running, so its result cannot replace the tree just
        // applied.
        ++m_treeGeneration;
        refreshCues();
        if (padsChanged)
            rebuildPadRows();
        else
            refreshClick();
        refreshAbleSet();
        emit guideChoicesApplied();
    });
    watcher->setFuture(QtConcurrent::run([read, packRoot] {
        QStringList fallback;
        if (const std::optional<GuidePack::Pack> pack = GuidePack::init(packRoot))
            fallback = pack->familyNames();
        return read(fallback);
    }));
}

// Tries the model's voice if the list still has it, then the default family, then the first in the
// list. With a voice that is gone, no default and the list A, B, the result is A; with nothing
// loaded yet it is empty.
QString SettingsView::effectiveGuideFamily() const
{
    if (m_familyList.contains(m_model.guideVoice()))
        return m_model.guideVoice();
    if (!m_defaultFam.isEmpty())
        return m_defaultFam;
    if (!m_familyList.isEmpty())
        return m_familyList.first();
    return {};
}

void SettingsView::rescanClickTree()
{
    // Leaves m_loadGeneration alone, so a full read already under way still applies and brings its
    // own tree.
    const uint64_t generation = ++m_treeGeneration;
    auto read = m_services.readClickTree;
    auto* watcher = new QFutureWatcher<GuidePack::ClickNode>(this);
    connect(watcher, &QFutureWatcher<GuidePack::ClickNode>::finished, this, [this, watcher, generation] {
        watcher->deleteLater();
        if (generation != m_treeGeneration)
            return;
        m_tree = watcher->result();
        refreshClick();
        emit guideChoicesApplied();
    });
    watcher->setFuture(QtConcurrent::run([read] { return read(); }));
}

void SettingsView::revealClickFolder()
{
    if (m_services.workspace)
        m_services.workspace->reveal(GuidePack::clickSamplesURL(GuidePack::userLibraryURL()));
}

// Gives "gapless" for 0, "1 bar" for 1 and "4 bars" for 4.
QString SettingsView::gapLabel(int bars)
{
    if (bars == 0)
        return QStringLiteral("gapless");
    return QString::number(bars) + QStringLiteral(" bar") + (bars == 1 ? QString() : QStringLiteral("s"));
}
