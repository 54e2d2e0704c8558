#include "SectionArrangeView.h"

#include "ui/DefaultsNotifier.h"

#include "audio/WaveformPeaks.h"
#include "document/ALSDocument.h"
#include "setbuild/CardBuild.h"
#include "card/AddOns.h"
#include "card/CardIO.h"
#include "card/NamedArrangements.h"
#include "foundation/Files.h"
#include "library/MultiTracksDetector.h"
#include "model/ZelkModel.h"
#include "render/RenderPlan.h"
#include "songbuilder/BuilderUtilities.h"
#include "ui/FocusRing.h"
#include "ui/HoverInfo.h"
#include "ui/MenuText.h"
#include "ui/ResizableSheet.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/AddSongSectionSheet.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/LoopCountSheet.h"
#include "ui/arrangement/SeamCrossfadeSheet.h"
#include "ui/arrangement/SheetParts.h"
#include "ui/arrangement/TrimPopover.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QPainter>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>

#include <cmath>

using SheetParts::label;
using TemplateSongBuilder::ArrangedSection;

namespace {

// The line, followed by why the card write failed when that is known.
QString withReason(const QString& line, const QString& reason)
{
    return reason.isEmpty() ? line : line + QLatin1Char(' ') + reason;
}

QFrame* tintedDivider()
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    QColor c = SheetParts::secondary();
    c.setAlphaF(0.25f);
    SheetParts::tint(line, c);
    return line;
}

QString formatG(double value)
{
    return QString::asprintf("%g", value);
}

QPixmap dotPixmap(const QColor& color)
{
    QPixmap pixmap(QSize(16, 16));
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

// A draft with other sections, name and AbleSet flag; off AbleSet only click loops loop.
ArrangementDraft withSections(const ArrangementDraft& d, const SectionArrangeView::Sections& sections, const QString& name, bool via)
{
    return ArrangementDraft(d.map(), d.barMap(), d.songEnd(), d.guidePads(),
        via ? sections : AbleSetArrangement::loopsOnlyOnClickLoops(sections), name, via);
}

// The editor's sheet. Escape and the window's close button both reject a dialog; here they go
// through Done instead, which closes at once when nothing is unsaved and else offers to save.
class EditorSheet final : public QDialog {
public:
    using QDialog::QDialog;
    std::function<void()> onDone;
    // Closes for good (Done, "Don't Save", a save from the offer).
    void closeNow()
    {
        m_closing = true;
        accept();
    }
    void reject() override
    {
        if (m_closing || !onDone)
            QDialog::reject();
        else
            onDone();
    }

private:
    bool m_closing = false;
};

// What the write-back gives the item for a draft.
SectionArrangeView::Sections written(const ArrangementDraft& d)
{
    return d.isDefault() ? SectionArrangeView::Sections {} : d.sections();
}

} // namespace

// ---- Values and rules ---------------------------------------------------------------------------

SectionArrangeView::Bindings SectionArrangeView::itemBindings(ZelkModel& model, const QUuid& itemId)
{
    QPointer<ZelkModel> guarded(&model);
    auto find = [guarded, itemId]() -> const SetItem* {
        if (!guarded)
            return nullptr;
        for (const SetItem& item : guarded->items())
            if (item.id == itemId)
                return &item;
        return nullptr;
    };
    Bindings b;
    b.sections = [find] {
        const SetItem* item = find();
        return item ? item->sections : Sections {};
    };
    b.chosen = [find] {
        const SetItem* item = find();
        return item ? item->arrangement : QString();
    };
    b.viaAbleSet = [find] {
        const SetItem* item = find();
        return item && item->viaAbleSet;
    };
    b.write = [guarded, itemId](std::optional<Sections> sections, std::optional<QString> chosen, std::optional<bool> via) {
        if (!guarded)
            return;
        std::vector<SetItem> items = guarded->items();
        bool changed = false;
        for (SetItem& item : items) {
            if (item.id != itemId)
                continue;
            if (sections && item.sections != *sections) {
                item.sections = *sections;
                changed = true;
            }
            if (chosen && item.arrangement != *chosen) {
                item.arrangement = *chosen;
                changed = true;
            }
            if (via && item.viaAbleSet != *via) {
                item.viaAbleSet = *via;
                changed = true;
            }
        }
        if (changed)
            guarded->setItems(items);
    };
    return b;
}

QString SectionArrangeView::unreadableText(const QString& reason)
{
    const QString text = QStringLiteral("This song couldn't be read, so there is no section map to edit.");
    return reason.isEmpty() ? text : text + QLatin1Char('\n') + reason;
}

QString SectionArrangeView::cardVersionText(int64_t version)
{
    return QStringLiteral("This song's card is older than the section map (v%1). Read the song again to bring its card up to date.")
        .arg(version);
}

QString SectionArrangeView::noSectionsText()
{
    return QStringLiteral("This song has no sections yet. In Live, put a locator at the start of each section (Create \u203A Add "
                          "Locator), name it after the section, add one named SONG END where the song ends, and save the set. Then "
                          "read the song again.");
}

QString SectionArrangeView::rereadText()
{
    return QStringLiteral("Read the song again");
}

QString SectionArrangeView::setReadError(const QString& setPath)
{
    try {
        const ALSDocument document(setPath);
        return document.root() ? QString() : QStringLiteral("The file holds no Live set.");
    } catch (const DocumentError& error) {
        const QString what = QString::fromUtf8(error.what());
        // The reader's own words follow a plain lead where they are technical.
        switch (error.kind) {
        case DocumentError::Kind::decompress:
            return QStringLiteral("The file isn't a Live set (") + what + QLatin1Char(')');
        case DocumentError::Kind::parse:
            return QStringLiteral("The set is damaged (") + what + QLatin1Char(')');
        default:
            return what;
        }
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    }
}

namespace {

TemplateSongBuilder::CardBuildOptions cardOptions(const QString& setPath)
{
    TemplateSongBuilder::CardBuildOptions options;
    if (MultiTracksDetector::isMultiTracksSet(setPath))
        options.sourceSig = QStringLiteral("map-only");
    return options;
}

} // namespace

SectionArrangeView::Loaded SectionArrangeView::loadDraft(const QString& setPath, const QString& chosen, const Sections& sections, bool viaAbleSet,
    const CardBuilder& buildCard)
{
    Loaded out;
    if (!TemplateSongBuilder::readCard(setPath)) {
        const TemplateSongBuilder::CardBuildOptions options = cardOptions(setPath);
        // A set that cannot be built from shows as a song that couldn't be read.
        try {
            if (buildCard)
                buildCard(setPath, options);
            else
                TemplateSongBuilder::buildCard(setPath, options);
        } catch (...) {
        }
    }
    const std::optional<TemplateSongBuilder::SongCard> card = TemplateSongBuilder::readCard(setPath);
    if (!card) {
        out.error = unreadableText(setReadError(setPath));
        return out;
    }
    if (card->version < 12) {
        out.error = cardVersionText(card->version);
        return out;
    }
    if (card->songMap.empty()) {
        out.error = noSectionsText();
        return out;
    }
    // The item's own sections stand as they are under its name, and only the item's AbleSet flag
    // decides which loops they keep: the flag of a card arrangement of that name never does.
    std::optional<ArrangementDraft> draft = ArrangementDraft::load(setPath, chosen);
    if (draft) {
        const bool own = !sections.empty();
        draft = withSections(*draft, own ? sections : draft->sections(), own ? chosen : draft->name(), viaAbleSet);
    }
    out.draft = std::move(draft);
    out.saved = card->arrangements;
    out.name = chosen;
    return out;
}

SectionArrangeView::Loaded SectionArrangeView::readSongAgain(const QString& setPath, const QString& chosen, const Sections& sections,
    bool viaAbleSet)
{
    TemplateSongBuilder::CardBuildReport report;
    QString thrown;
    try {
        TemplateSongBuilder::buildCard(setPath, cardOptions(setPath), TemplateSongBuilder::CardBuildServices::standard(), &report);
    } catch (const std::exception& error) {
        thrown = QString::fromUtf8(error.what());
    }
    // The card was just built or left alone: loading does not try again.
    Loaded out = loadDraft(setPath, chosen, sections, viaAbleSet, [](const QString&, const TemplateSongBuilder::CardBuildOptions&) { });
    if (report.written)
        return out;
    if (!report.error.isEmpty()) {
        out.note = withReason(QStringLiteral("Could not write the song card."), report.error);
        return out;
    }
    const QString reason = thrown.isEmpty() ? setReadError(setPath) : thrown;
    out.note = QStringLiteral("The song's set couldn't be read, so its card stays as it was.");
    if (!reason.isEmpty())
        out.note += QLatin1Char('\n') + reason;
    return out;
}

SectionArrangeView::Status SectionArrangeView::ableSetStatus(const ArrangementDraft& draft, bool inlineMode,
    const std::optional<AbleSetArrangement::Layout>& baseline, bool addOn)
{
    Status status;
    const std::vector<int64_t> tints = draft.ableSetLoopTints(addOn);
    if (!inlineMode) {
        const ArrangementDraft::AbleSetSummary summary = draft.ableSetSummary(addOn);
        status.text = summary.text;
        status.tints = summary.tints;
        status.dot = summary.style == ArrangementDraft::AbleSetStyle::blue ? Dot::blue : Dot::dimmed;
        return status;
    }
    const bool on = addOn && draft.viaAbleSet();
    std::optional<std::vector<SectionFlags>> flags;
    if (baseline)
        flags = AbleSetArrangement::sectionFlags(*baseline, draft.sections());
    if (!flags) {
        status.text = on ? QStringLiteral("Needs Build & Reapply: AbleSet commands can't do this yet.") : QStringLiteral("Needs Build & Reapply.");
        status.dot = Dot::orange;
        return status;
    }
    if (AbleSetArrangement::needsBuiltFades(*baseline, draft.sections())) {
        status.text = QStringLiteral("Needs Build & Reapply: fades are built into the set. Turn a skip's marker off and it goes live as a hard jump.");
        status.dot = Dot::orange;
        return status;
    }
    if (on) {
        QStringList parts;
        const int64_t loops = std::count_if(draft.sections().begin(), draft.sections().end(), [](const ArrangedSection& s) { return s.loopCount > 0; });
        const int64_t skips = std::count_if(flags->begin(), flags->end(), [](const SectionFlags& f) { return f.skip; });
        if (loops > 0)
            parts << QStringLiteral("%1 loop%2").arg(loops).arg(loops == 1 ? QString() : QStringLiteral("s"));
        if (skips > 0)
            parts << QStringLiteral("%1 skip%2").arg(skips).arg(skips == 1 ? QString() : QStringLiteral("s"));
        status.text = parts.isEmpty() ? QStringLiteral("AbleSet plays the set as built. Skips and loops reach Live as you set them.")
                                      : QStringLiteral("AbleSet plays this live: ") + parts.join(QStringLiteral(", ")) + QLatin1Char('.');
        status.dot = Dot::blue;
        status.tints = tints;
        return status;
    }
    const size_t shorter = std::min(flags->size(), baseline->size());
    for (size_t i = 0; i < shorter; ++i) {
        if ((*flags)[i].skip != (*baseline)[i].skipped) {
            status.text = QStringLiteral("Needs Build & Reapply.");
            status.dot = Dot::orange;
            return status;
        }
    }
    status.text = QStringLiteral("Playing as the set was built. A drop or a reorder here waits for Build & Reapply.");
    status.dot = Dot::dimmed;
    return status;
}

QString SectionArrangeView::ableSetHelp(bool inlineMode)
{
    if (inlineMode)
        return QStringLiteral("On: AbleSet carries this song's skips and loops. Dropping a section puts +SKIP on it in the open set, right away, "
                              "the guide announces what comes next, and the loop button on a card sets +LOOP. Off: no loops, and a drop waits "
                              "for Build & Reapply and is really cut. A reorder, a repeat, a trim or a click loop always moves audio, so those "
                              "are always a Build & Reapply. Saved with the arrangement.");
    return QStringLiteral("On: AbleSet carries this arrangement's skips and loops. A section you drop stays in the built set with +SKIP on it, so "
                          "you can bring it back live, the guide announces what comes next, and the loop button on a card sets +LOOP. Off: no "
                          "loops, and a dropped section is really cut. Everything else, a reorder, a repeat, a trim, a click loop, is always "
                          "built into the set. Saved with the arrangement.");
}

std::optional<int64_t> SectionArrangeView::visibleCount(bool inlineMode, std::optional<int64_t> liveSectionCount, const Sections& sections)
{
    if (!inlineMode || !liveSectionCount || *liveSectionCount >= int64_t(sections.size()))
        return std::nullopt;
    for (size_t i = 0; i < sections.size(); ++i) {
        const ArrangedSection& s = sections[i];
        if (s.mapIndex != int64_t(i) || s.trimStartBars != 0 || s.trimEndBars != 0 || s.countIn || !s.renameTo.isEmpty())
            return std::nullopt;
    }
    return liveSectionCount;
}

QString SectionArrangeView::trimmedName(const QString& name)
{
    auto blank = [](QChar c) { return c != QLatin1Char('\n') && c != QLatin1Char('\r') && (c == QLatin1Char('\t') || c.category() == QChar::Separator_Space); };
    qsizetype from = 0;
    qsizetype to = name.size();
    while (from < to && blank(name[from]))
        ++from;
    while (to > from && blank(name[to - 1]))
        --to;
    return name.mid(from, to - from);
}

QString SectionArrangeView::uniqueName(const QString& base, const std::vector<NamedArrangement>& saved)
{
    const QString trimmed = trimmedName(base);
    for (int64_t n = 2;; ++n) {
        const QString candidate = trimmed + QLatin1Char(' ') + QString::number(n);
        if (std::none_of(saved.begin(), saved.end(), [&](const NamedArrangement& a) { return a.name == candidate; }))
            return candidate;
    }
}

QStringList SectionArrangeView::barSummary(const ArrangementDraft& draft)
{
    const int64_t total = draft.totalBars();
    const int64_t built = draft.mapTotalBars();
    QStringList out { QStringLiteral("%1 bars").arg(total) };
    if (total != built)
        out << (total > built ? QStringLiteral("+%1 bars").arg(total - built) : QStringLiteral("%1 bars").arg(total - built));
    out << QStringLiteral("· song as built: %1 bars").arg(built);
    if (draft.isDefault())
        out << QStringLiteral("· unchanged");
    return out;
}

// ---- The view ---------------------------------------------------------------------------------

SectionArrangeView::SectionArrangeView(ZelkModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_inputs(std::move(inputs))
    , m_peaks(std::make_shared<const std::vector<float>>())
{
    if (!m_inputs.stems)
        m_inputs.stems = [](const QString& setPath) { return TemplateSongBuilder::songStems(setPath); };
    build();
    connect(&m_model, &ZelkModel::itemsChanged, this, &SectionArrangeView::bindingsChanged);
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &SectionArrangeView::refresh);
    // The AbleSet add-on switch of the settings takes effect at once.
    connect(&DefaultsNotifier::instance(), &DefaultsNotifier::defaultsChanged, this, [this](const QString& key) {
        if (key == AddOns::ableSetKey)
            refresh();
    });
    refresh();
}

SectionArrangeView::~SectionArrangeView() = default;

QColor SectionArrangeView::accent() const
{
    return ArrangementColors::accent(m_model.liveVersion());
}

bool SectionArrangeView::ableSetAddOn() const
{
    return AddOns::ableSet();
}

void SectionArrangeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

void SectionArrangeView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_inputs.inlineMode) {
        column->addWidget(buildHeader());
        column->addWidget(tintedDivider());
    }
    m_body = new QStackedWidget;
    // Page 0: before the load.
    auto* progressPage = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar;
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    m_body->addWidget(progressPage);
    // Page 1: the editing area.
    auto* editing = new QWidget;
    auto* editingLayout = new QVBoxLayout(editing);
    editingLayout->setContentsMargins(0, 8, 0, 0);
    editingLayout->setSpacing(8);
    editingLayout->addWidget(buildModeRow());
    auto* layer = new QWidget;
    auto* layerGrid = new QGridLayout(layer);
    layerGrid->setContentsMargins(0, 0, 0, 0);
    m_loadingPanel = new QWidget;
    m_loadingPanel->setObjectName(QStringLiteral("loadingPanel"));
    {
        auto* panelLayout = new QVBoxLayout(m_loadingPanel);
        panelLayout->setContentsMargins(16, 24, 16, 24);
        panelLayout->setSpacing(8);
        auto* small = new QProgressBar;
        small->setRange(0, 0);
        small->setMaximumWidth(80);
        small->setTextVisible(false);
        panelLayout->addWidget(small, 0, Qt::AlignCenter);
        panelLayout->addWidget(label(QStringLiteral("Loading waveform…"), int(TextStyle::caption), SheetParts::secondary()), 0, Qt::AlignCenter);
        QColor fill = SheetParts::secondary();
        fill.setAlphaF(0.06f);
        m_loadingPanel->setStyleSheet(QStringLiteral("#loadingPanel { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
                                          .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
    }
    m_timeline = new ArrangementTimeline;
    layerGrid->addWidget(m_loadingPanel, 0, 0, Qt::AlignCenter);
    layerGrid->addWidget(m_timeline, 0, 0);
    // The panel lies under the cards.
    m_timeline->raise();
    editingLayout->addWidget(layer, 1);
    m_body->addWidget(editing);
    // Page 2: the empty state.
    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up.slash"), QSize(34, 34), SheetParts::tertiary()));
    emptyLayout->addWidget(icon, 0, Qt::AlignCenter);
    m_emptyText = label(QString(), int(TextStyle::body), SheetParts::secondary(), true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setContentsMargins(40, 0, 40, 0);
    emptyLayout->addWidget(m_emptyText);
    // Every empty state has a way on: the card is built again from the set.
    m_rereadButton = new QPushButton(rereadText());
    m_rereadButton->setAutoDefault(false);
    connect(m_rereadButton, &QPushButton::clicked, this, &SectionArrangeView::rereadSong);
    emptyLayout->addWidget(m_rereadButton, 0, Qt::AlignCenter);
    m_rereadNote = label(QString(), int(TextStyle::caption), SheetParts::secondary(), true);
    m_rereadNote->setAlignment(Qt::AlignCenter);
    m_rereadNote->setContentsMargins(40, 0, 40, 0);
    m_rereadNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyLayout->addWidget(m_rereadNote);
    emptyLayout->addStretch(1);
    m_body->addWidget(empty);
    column->addWidget(m_body, 1);
    if (!m_inputs.inlineMode) {
        column->addWidget(tintedDivider());
        column->addWidget(buildFooter());
        setMinimumSize(820, 520);
    } else {
        setMinimumHeight(230);
        setMaximumHeight(300);
    }

    ArrangementTimeline::Callbacks callbacks;
    callbacks.onAdd = [this](int64_t i) { add(i); };
    callbacks.onRemove = [this](int64_t i) { remove(i); };
    callbacks.onLoop = [this](int64_t i) { toggleLoop(i); };
    callbacks.onSetLoop = [this](int64_t i, int64_t n) { setLoop(i, n); };
    callbacks.onLoopCustom = [this](int64_t i) { customLoop(i); };
    callbacks.onSeam = [this](int64_t i) { seam(i); };
    callbacks.onPlay = [](int64_t) {};
    callbacks.menu = [this](int64_t i, QToolButton* button) {
        auto* menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [this, i, menu] { fillCardMenu(i, menu); });
        button->setMenu(menu);
        if (size_t(i) >= m_menuButtons.size())
            m_menuButtons.resize(size_t(i) + 1, nullptr);
        m_menuButtons[size_t(i)] = button;
    };
    m_timeline->setCallbacks(std::move(callbacks));
}

QWidget* SectionArrangeView::buildHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(12);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    auto* sections = label(QStringLiteral("Sections"), int(TextStyle::title3));
    QFont f = sections->font();
    f.setWeight(QFont::DemiBold);
    sections->setFont(f);
    titles->addWidget(sections);
    auto* songTitle = label(m_inputs.song.title, int(TextStyle::subheadline), SheetParts::secondary());
    titles->addWidget(songTitle);
    row->addLayout(titles);
    row->addStretch(1);
    auto* right = new QVBoxLayout;
    right->setSpacing(4);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    m_arrangementsButton = new QToolButton;
    m_arrangementsButton->setAutoRaise(true);
    m_arrangementsButton->setPopupMode(QToolButton::InstantPopup);
    m_arrangementsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_arrangementsButton->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.down.right"), QSize(28, 28), palette().color(QPalette::WindowText))));
    m_arrangementsButton->setToolTip(QStringLiteral("Load, duplicate or delete an arrangement saved on this song"));
    auto* menu = new QMenu(m_arrangementsButton);
    m_arrangementsButton->setMenu(menu);
    connect(menu, &QMenu::aboutToShow, this, [this, menu] {
        menu->clear();
        connect(menu->addAction(QStringLiteral("Song as built")), &QAction::triggered, this, &SectionArrangeView::songAsBuilt);
        if (!m_saved.empty()) {
            menu->addSeparator();
            menu->addSection(QStringLiteral("Saved on this song"));
            for (const NamedArrangement& a : m_saved) {
                const QString title = (a.name == m_name ? QStringLiteral("\u2713 ") : QString()) + MenuText::shownAsIs(a.name);
                const QString name = a.name;
                connect(menu->addAction(title), &QAction::triggered, this, [this, name] { chooseSaved(name); });
            }
            menu->addSeparator();
            QMenu* remove = menu->addMenu(QStringLiteral("Delete"));
            for (const NamedArrangement& a : m_saved) {
                const QString name = a.name;
                connect(remove->addAction(MenuText::shownAsIs(name)), &QAction::triggered, this, [this, name] { deleteArrangement(name); });
            }
        }
        if (!trimmedName(m_name).isEmpty()) {
            menu->addSeparator();
            connect(menu->addAction(QStringLiteral("Duplicate as a new name")), &QAction::triggered, this, &SectionArrangeView::duplicateName);
        }
    });
    nameRow->addWidget(m_arrangementsButton);
    m_nameField = new QLineEdit;
    m_nameField->setPlaceholderText(QStringLiteral("Name this arrangement"));
    m_nameField->setFixedWidth(190);
    m_nameField->setAccessibleName(QStringLiteral("Arrangement name"));
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        refreshHeaderAndFooter();
    });
    nameRow->addWidget(m_nameField);
    right->addLayout(nameRow);
    m_savedOn = label(QStringLiteral("Saved on ") + m_inputs.song.title + QStringLiteral(" · used by any set"), int(TextStyle::caption2),
        SheetParts::tertiary());
    m_savedOn->setMaximumWidth(290);
    m_savedOn->setText(QFontMetrics(m_savedOn->font()).elidedText(m_savedOn->text(), Qt::ElideMiddle, 290));
    right->addWidget(m_savedOn, 0, Qt::AlignRight);
    row->addLayout(right);
    return header;
}

QWidget* SectionArrangeView::buildModeRow()
{
    auto* rowWidget = new QWidget;
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(16, 0, 16, 0);
    row->setSpacing(10);
    m_dot = new QLabel;
    m_dot->setFixedSize(8, 8);
    row->addWidget(m_dot);
    m_statusText = label(QString(), int(TextStyle::caption), SheetParts::secondary(), true);
    m_statusText->setFixedHeight(QFontMetrics(m_statusText->font()).lineSpacing() * 2 + 4);
    m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusText->setMinimumWidth(300);
    m_statusText->setMaximumWidth(560);
    row->addWidget(m_statusText);
    m_ableSetSwitch = new QCheckBox(QStringLiteral("AbleSet"));
    m_ableSetSwitch->setFont(TextStyles::font(TextStyle::caption));
    connect(m_ableSetSwitch, &QCheckBox::clicked, this, &SectionArrangeView::setViaAbleSetSwitch);
    auto* hover = new HoverInfo(m_ableSetSwitch,
        HoverInfoContent { QStringLiteral("AbleSet"), QStringLiteral("forward.end"), ArrangementColors::ableSetBlue(), ableSetHelp(m_inputs.inlineMode) },
        0, HoverEdge::bottom);
    m_ableSetHover = hover;
    // The card shows on keyboard focus too.
    hover->setShowsOnFocus(true);
    row->addWidget(m_ableSetSwitch);
    m_drawingNote = new QWidget;
    {
        auto* note = new QHBoxLayout(m_drawingNote);
        note->setContentsMargins(0, 0, 0, 0);
        note->setSpacing(4);
        auto* spinner = new QProgressBar;
        spinner->setRange(0, 0);
        spinner->setFixedSize(24, 6);
        spinner->setTextVisible(false);
        note->addWidget(spinner);
        note->addWidget(label(QStringLiteral("drawing waveform…"), int(TextStyle::caption2), SheetParts::tertiary()));
    }
    row->addWidget(m_drawingNote);
    row->addStretch(1);
    auto* minus = new QLabel;
    minus->setPixmap(SymbolIcon::pixmap(QStringLiteral("minus.magnifyingglass"), QSize(12, 12), SheetParts::secondary()));
    row->addWidget(minus);
    m_zoomSlider = new QSlider(Qt::Horizontal);
    m_zoomSlider->setRange(40, 300);
    m_zoomSlider->setValue(100);
    m_zoomSlider->setFixedWidth(130);
    m_zoomSlider->setAccessibleName(QStringLiteral("Zoom"));
    connect(m_zoomSlider, &QSlider::valueChanged, this, [this](int value) { setZoom(value / 100.0); });
    row->addWidget(m_zoomSlider);
    auto* plus = new QLabel;
    plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus.magnifyingglass"), QSize(12, 12), SheetParts::secondary()));
    row->addWidget(plus);
    return rowWidget;
}

QWidget* SectionArrangeView::buildFooter()
{
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(10);
    m_summary = new QLabel;
    m_summary->setTextFormat(Qt::RichText);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    m_statusLabel = label(QString(), int(TextStyle::caption), SheetParts::secondary());
    summaryRow->addWidget(m_statusLabel);
    column->addLayout(summaryRow);
    m_warnings = new QLabel;
    m_warnings->setTextFormat(Qt::RichText);
    m_warnings->setWordWrap(true);
    m_warnings->setFont(TextStyles::font(TextStyle::caption));
    column->addWidget(m_warnings);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    m_resetButton = new QPushButton(QStringLiteral("Reset to Default Song Map"));
    m_resetButton->setAutoDefault(false);
    connect(m_resetButton, &QPushButton::clicked, this, &SectionArrangeView::resetToDefault);
    buttons->addWidget(m_resetButton);
    buttons->addStretch(1);
    m_saveButton = new QPushButton(QStringLiteral("Save for later"));
    m_saveButton->setAutoDefault(false);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveArrangement(); });
    buttons->addWidget(m_saveButton);
    m_doneButton = new QPushButton(QStringLiteral("Done"));
    m_doneButton->setDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, &SectionArrangeView::done);
    buttons->addWidget(m_doneButton);
    column->addLayout(buttons);
    return footer;
}

// ---- Load -------------------------------------------------------------------------------------

void SectionArrangeView::load()
{
    startLoad(false);
}

void SectionArrangeView::rereadSong()
{
    startLoad(true);
}

// A load reads the card as it is; reading again rebuilds the card from the set first.
void SectionArrangeView::startLoad(bool again)
{
    if (m_loading || m_rereading)
        return;
    (again ? m_rereading : m_loading) = true;
    if (again) {
        m_rereadResult.clear();
        refresh();
    }
    const QString setPath = tressom::localPath(m_inputs.song.id);
    const QString chosen = m_inputs.bindings.chosen();
    const Sections sections = m_inputs.bindings.sections();
    const bool via = m_inputs.bindings.viaAbleSet();
    auto* watcher = new QFutureWatcher<Loaded>(this);
    connect(watcher, &QFutureWatcher<Loaded>::finished, this, [this, watcher, again] {
        Loaded result = watcher->result();
        watcher->deleteLater();
        (again ? m_rereading : m_loading) = false;
        m_rereadResult = again ? result.note : QString();
        applyLoaded(std::move(result));
    });
    watcher->setFuture(QtConcurrent::run([setPath, chosen, sections, via, again] {
        return again ? readSongAgain(setPath, chosen, sections, via) : loadDraft(setPath, chosen, sections, via);
    }));
}

void SectionArrangeView::applyLoaded(Loaded result)
{
    // The draft stands for what the item already holds, so loading writes nothing back: a write
    // here could only take from the item (loops the flag hides, an arrangement's sections).
    m_draft = std::move(result.draft);
    m_saved = std::move(result.saved);
    setName(result.name);
    m_loadError = result.error;
    m_loaded = true;
    m_seenSections = m_inputs.bindings.sections();
    m_seenVia = m_inputs.bindings.viaAbleSet();
    refresh();
    emit loadFinished();
    if (m_draft && m_loadError.isEmpty())
        loadAudio();
}

void SectionArrangeView::loadAudio()
{
    m_loadingAudio = true;
    refresh();
    const QString setPath = tressom::localPath(m_inputs.song.id);
    const auto stems = m_inputs.stems;
    const QString cacheFolder = m_model.waveformCacheFolder();
    struct Audio {
        std::vector<float> peaks;
        double duration = 0;
        TempoMap tempo;
    };
    auto* watcher = new QFutureWatcher<Audio>(this);
    connect(watcher, &QFutureWatcher<Audio>::finished, this, [this, watcher] {
        Audio audio = watcher->result();
        watcher->deleteLater();
        m_peaks = std::make_shared<const std::vector<float>>(std::move(audio.peaks));
        m_audioDuration = audio.duration;
        m_tempo = audio.tempo;
        m_loadingAudio = false;
        refresh();
        emit audioFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, stems, cacheFolder] {
        Audio audio;
        const QStringList files = stems(setPath);
        audio.tempo = TempoMap::read(setPath, 120);
        if (files.isEmpty())
            return audio;
        const double d = WaveformPeaks::duration(files);
        if (!(d > 0) || !std::isfinite(d))
            return audio;
        audio.duration = d;
        audio.peaks = WaveformPeaks::peaks(files, WaveformPeaks::binCount(d), cacheFolder, d);
        return audio;
    }));
}

// ---- Write-back and outside changes -----------------------------------------------------------

void SectionArrangeView::commit()
{
    if (!m_loaded || !m_draft || !m_loadError.isEmpty())
        return;
    const Sections sections = written(*m_draft);
    std::optional<QString> chosen;
    if (m_draft->isDefault())
        chosen = QString();
    std::optional<bool> via;
    if (m_inputs.bindings.viaAbleSet() != m_draft->viaAbleSet())
        via = m_draft->viaAbleSet();
    m_committing = true;
    m_inputs.bindings.write(sections, chosen, via);
    m_committing = false;
    m_seenSections = m_inputs.bindings.sections();
    m_seenVia = m_inputs.bindings.viaAbleSet();
}

void SectionArrangeView::store(ArrangementDraft draft)
{
    m_draft = std::move(draft);
    commit();
    refresh();
}

void SectionArrangeView::edit(const std::function<void(ArrangementDraft&)>& change)
{
    if (m_draft) {
        ArrangementDraft d = *m_draft;
        change(d);
        m_draft = std::move(d);
    }
    commit();
    refresh();
}

void SectionArrangeView::bindingsChanged()
{
    if (m_committing)
        return;
    const Sections sections = m_inputs.bindings.sections();
    const bool via = m_inputs.bindings.viaAbleSet();
    const bool sectionsMoved = sections != m_seenSections;
    const bool viaMoved = via != m_seenVia;
    m_seenSections = sections;
    m_seenVia = via;
    if (sectionsMoved)
        sectionsChanged(sections);
    if (viaMoved)
        viaAbleSetChanged(via);
}

void SectionArrangeView::closeOpenEditors()
{
    // A popover or sheet aims at a position; once the sections are replaced from outside that
    // position may name another section, so it closes without applying.
    m_trimming.reset();
    m_seamFor.reset();
    m_loopCountFor.reset();
    m_tempoFor.reset();
    m_addingAt.reset();
    for (QWidget* open : std::initializer_list<QWidget*> { m_trimPopover, m_seamSheet, m_loopSheet, m_clickLoopSheet, m_addSheet }) {
        if (!open)
            continue;
        if (auto* popover = qobject_cast<TrimPopover*>(open)) {
            popover->onApply = nullptr;
            popover->onCancel = nullptr;
            popover->onChange = nullptr;
            popover->close();
        } else if (auto* dialog = qobject_cast<QDialog*>(open)) {
            dialog->reject();
        }
    }
}

void SectionArrangeView::sectionsChanged(const Sections& sections)
{
    if (!m_loaded || !m_draft || !m_loadError.isEmpty())
        return;
    if (written(*m_draft) == sections)
        return;
    closeOpenEditors();
    ArrangementDraft d = *m_draft;
    if (!sections.empty()) {
        d = withSections(d, sections, m_inputs.bindings.chosen(), m_inputs.bindings.viaAbleSet());
    } else {
        d.resetToDefault();
    }
    store(std::move(d));
}

void SectionArrangeView::viaAbleSetChanged(bool value)
{
    if (!m_loaded || !m_draft || !m_loadError.isEmpty() || m_draft->viaAbleSet() == value)
        return;
    ArrangementDraft d = *m_draft;
    d.setViaAbleSet(value);
    store(std::move(d));
}

// ---- Edits ------------------------------------------------------------------------------------

void SectionArrangeView::add(int64_t position)
{
    m_addingAt = position;
    refresh();
    openAddSheet();
}

void SectionArrangeView::remove(int64_t position)
{
    edit([&](ArrangementDraft& d) { d.removeSection(position); });
}

void SectionArrangeView::toggleLoop(int64_t position)
{
    edit([&](ArrangementDraft& d) {
        if (position < 0 || size_t(position) >= d.sections().size())
            return;
        d.setLoopCount(position, d.sections()[size_t(position)].loopCount <= 0 ? 1 : 0);
    });
}

void SectionArrangeView::setLoop(int64_t position, int64_t count)
{
    edit([&](ArrangementDraft& d) { d.setLoopCount(position, count); });
}

void SectionArrangeView::customLoop(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const int64_t count = m_draft->sections()[size_t(position)].loopCount;
    m_loopCountText = count >= 3 ? QString::number(count) : QStringLiteral("2");
    m_loopCountFor = position;
    openLoopCountSheet();
}

void SectionArrangeView::seam(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    m_seamOn = s.crossfade;
    m_seamBefore = formatG(s.crossfadeBefore);
    m_seamAfter = formatG(s.crossfadeAfter);
    m_seamFor = position;
    openSeamSheet();
}

void SectionArrangeView::startTrim(int64_t position)
{
    if (!m_draft || position < 0 || size_t(position) >= m_draft->sections().size())
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    m_trimHead = s.trimStartBars;
    m_trimTail = s.trimEndBars;
    m_trimming = position;
    refreshTimeline();
    auto* popover = new TrimPopover(m_draft->mapSection(position), m_trimHead, m_trimTail, accent(), this);
    popover->setAttribute(Qt::WA_DeleteOnClose);
    popover->onChange = [this](int64_t head, int64_t tail) {
        m_trimHead = head;
        m_trimTail = tail;
        refreshTimeline();
    };
    popover->onApply = [this] {
        if (m_trimming) {
            const int64_t at = *m_trimming;
            m_trimming.reset();
            edit([&](ArrangementDraft& d) { d.setTrim(at, m_trimHead, m_trimTail); });
        }
    };
    popover->onCancel = [this] {
        m_trimming.reset();
        refreshTimeline();
    };
    m_trimPopover = popover;
    QWidget* anchor = this;
    if (size_t(position) < m_menuButtons.size() && m_menuButtons[size_t(position)])
        anchor = m_menuButtons[size_t(position)];
    const QPoint below = anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height()));
    popover->adjustSize();
    popover->move(below.x() - popover->width() / 2, below.y() + 4);
    popover->show();
}

void SectionArrangeView::editClickLoop(int64_t position)
{
    if (!m_draft || !m_draft->isClickLoop(position))
        return;
    const ArrangedSection& s = m_draft->sections()[size_t(position)];
    m_loopFields = ClickLoopSheet::Fields {};
    m_loopFields.name = s.clickLoopName;
    m_loopFields.bpm = s.clickLoopBPM > 0 ? formatG(s.clickLoopBPM) : QString();
    m_loopFields.meter = s.clickLoopNumerator >= 1 && s.clickLoopDenominator >= 1
        ? QStringLiteral("%1/%2").arg(s.clickLoopNumerator).arg(s.clickLoopDenominator)
        : QString();
    m_loopFields.countIn = s.clickLoopCountIn;
    m_loopFields.countInBars = s.clickLoopCountInBars;
    m_loopFields.lyrics = s.clickLoopLyrics ? std::optional(*s.clickLoopLyrics) : std::nullopt;
    m_tempoFor = position;
    openClickLoopSheet();
}

void SectionArrangeView::setCountIn(int64_t position, bool on)
{
    edit([&](ArrangementDraft& d) { d.setCountIn(position, on); });
}

void SectionArrangeView::setRestOfLyrics(int64_t position, bool on)
{
    edit([&](ArrangementDraft& d) { d.setRestOfLyrics(position, on); });
}

void SectionArrangeView::setViaAbleSetSwitch(bool on)
{
    edit([&](ArrangementDraft& d) { d.setViaAbleSet(on); });
}

void SectionArrangeView::setZoom(double zoom)
{
    m_zoom = std::clamp(zoom, 0.4, 3.0);
    const int value = int(std::lround(m_zoom * 100));
    if (m_zoomSlider && m_zoomSlider->value() != value) {
        const QSignalBlocker block(m_zoomSlider);
        m_zoomSlider->setValue(value);
    }
    refreshTimeline();
}

void SectionArrangeView::fillCardMenu(int64_t i, QMenu* menu)
{
    menu->clear();
    if (!m_draft || i < 0 || size_t(i) >= m_draft->sections().size())
        return;
    const ArrangedSection s = m_draft->sections()[size_t(i)];
    const bool clickLoop = s.clickLoopBars > 0;
    if (!clickLoop) {
        QAction* trim = menu->addAction(QStringLiteral("Trim…"));
        const std::optional<TemplateSongBuilder::MapSection> m = m_draft->mapSection(i);
        trim->setEnabled(m && m->barCount >= 2);
        connect(trim, &QAction::triggered, this, [this, i] { startTrim(i); });
    } else {
        connect(menu->addAction(QStringLiteral("Name, tempo, time signature, count-in, lyrics…")), &QAction::triggered, this,
            [this, i] { editClickLoop(i); });
    }
    if (ableSetAddOn() && m_draft->viaAbleSet()) {
        QMenu* loop = menu->addMenu(QStringLiteral("Loop in AbleSet"));
        if (!clickLoop)
            connect(loop->addAction(QStringLiteral("Off")), &QAction::triggered, this, [this, i] { setLoop(i, 0); });
        connect(loop->addAction(QStringLiteral("+LOOP (until you move on)")), &QAction::triggered, this, [this, i] { setLoop(i, 1); });
        connect(loop->addAction(QStringLiteral("+LOOP:N…")), &QAction::triggered, this, [this, i] { customLoop(i); });
    }
    if (!clickLoop) {
        QAction* countIn = menu->addAction(QStringLiteral("Count it in (2, 3, 4…)"));
        countIn->setCheckable(true);
        countIn->setChecked(s.countIn);
        connect(countIn, &QAction::toggled, this, [this, i](bool on) { setCountIn(i, on); });
    }
    if (m_draft->isLoopingLast(i)) {
        QAction* rest = menu->addAction(QStringLiteral("Show the Rest of the Lyrics Here"));
        rest->setCheckable(true);
        rest->setChecked(s.restOfLyrics);
        rest->setToolTip(QStringLiteral("The lyrics of every section after this loop that doesn't play, in one clip across the loop, a line "
                                        "each, so AbleSet still shows them"));
        connect(rest, &QAction::toggled, this, [this, i](bool on) { setRestOfLyrics(i, on); });
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Delete")), &QAction::triggered, this, [this, i] { remove(i); });
}

// ---- Sheets -----------------------------------------------------------------------------------

void SectionArrangeView::openAddSheet()
{
    if (!m_draft) {
        m_addingAt.reset();
        return;
    }
    const std::optional<QColor> liveTint = m_draft->viaAbleSet() && ableSetAddOn() ? std::optional(ArrangementColors::ableSetBlue()) : std::nullopt;
    auto* sheet = new AddSongSectionSheet(
        m_draft->map(), m_draft->unusedMapIndexes(), accent(), liveTint,
        [this](int64_t mapIndex) {
            if (m_addingAt) {
                const int64_t at = *m_addingAt;
                edit([&](ArrangementDraft& d) { d.insertSection(mapIndex, at); });
            }
            m_addingAt.reset();
        },
        [this] {
            edit([](ArrangementDraft& d) { d.resetToDefault(); });
            m_addingAt.reset();
        },
        this);
    sheet->setOnAddClickLoop([this] {
        if (m_addingAt) {
            const int64_t at = *m_addingAt;
            edit([&](ArrangementDraft& d) { d.insertClickLoop(at, 1); });
        }
        m_addingAt.reset();
    });
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] {
        m_addingAt.reset();
        refreshTimeline();
    });
    m_addSheet = sheet;
    sheet->open();
}

void SectionArrangeView::openSeamSheet()
{
    const bool clickLoop = m_draft && m_seamFor && m_draft->isClickLoop(*m_seamFor);
    const bool skip = m_draft && m_seamFor && m_draft->isPhysicallySkipped(*m_seamFor, ableSetAddOn());
    auto* sheet = new SeamCrossfadeSheet(m_seamOn, m_seamBefore, m_seamAfter, clickLoop, skip,
        [this](bool on, double before, double after) {
            if (m_seamFor) {
                const int64_t at = *m_seamFor;
                edit([&](ArrangementDraft& d) { d.setCrossfade(at, on, before, after); });
            }
            m_seamFor.reset();
        },
        this);
    sheet->onEdit = [this](bool on, const QString& before, const QString& after) {
        m_seamOn = on;
        m_seamBefore = before;
        m_seamAfter = after;
    };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_seamFor.reset(); });
    m_seamSheet = sheet;
    sheet->open();
}

void SectionArrangeView::openLoopCountSheet()
{
    auto* sheet = new LoopCountSheet(m_loopCountText,
        [this](int64_t n) {
            if (m_loopCountFor) {
                const int64_t at = *m_loopCountFor;
                edit([&](ArrangementDraft& d) { d.setLoopCount(at, n); });
            }
            m_loopCountFor.reset();
        },
        this);
    sheet->onEdit = [this](const QString& text) { m_loopCountText = text; };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_loopCountFor.reset(); });
    m_loopSheet = sheet;
    sheet->open();
}

void SectionArrangeView::openClickLoopSheet()
{
    ClickLoopSheet::Inputs inputs;
    inputs.fields = m_loopFields;
    inputs.fields.key.reset();
    inputs.hasLyrics = true;
    for (const auto& [path, title] : m_model.lyricsSongChoices(m_inputs.song))
        inputs.lyricsSongs.push_back({ path, title });
    QPointer<ZelkModel> model(&m_model);
    inputs.lyricsArrangements = [model](const QString& path) {
        ClickLoopSheet::Arrangements offered;
        if (model)
            for (const auto& [name, sections] : model->lyricsArrangementChoices(path))
                offered.emplace_back(name, sections);
        return offered;
    };
    const QString own = tressom::localPath(m_inputs.song.id);
    inputs.lyricLaneSources << own;
    for (const SetItem& item : m_model.songItems())
        if (item.song.id.isLocalFile() && tressom::localPath(item.song.id) != own)
            inputs.lyricLaneSources << tressom::localPath(item.song.id);
    inputs.title = QStringLiteral("Click loop");
    inputs.charts = m_inputs.charts;
    inputs.onApply = [this](double bpm, std::optional<TimeSignature> meter, bool countIn, int64_t countInBars) {
        if (m_tempoFor) {
            const int64_t at = *m_tempoFor;
            edit([&](ArrangementDraft& d) { d.setClickLoop(at, m_loopFields.name, meter, bpm, countIn, countInBars); });
            const std::optional<TemplateSongBuilder::LoopLyrics> lyrics = m_loopFields.lyrics;
            edit([&](ArrangementDraft& d) { d.setLoopLyrics(at, lyrics); });
        }
        m_tempoFor.reset();
    };
    auto* sheet = new ClickLoopSheet(std::move(inputs), this);
    sheet->onEdit = [this](const ClickLoopSheet::Fields& fields) {
        m_loopFields = fields;
        m_loopFields.key.reset();
    };
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { m_tempoFor.reset(); });
    m_clickLoopSheet = sheet;
    sheet->open();
}

// ---- Names and saving -------------------------------------------------------------------------

void SectionArrangeView::setName(const QString& name)
{
    m_name = name;
    if (m_nameField && m_nameField->text() != name)
        m_nameField->setText(name);
    refreshHeaderAndFooter();
}

bool SectionArrangeView::isUpdate() const
{
    const QString n = trimmedName(m_name);
    return std::any_of(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == n; });
}

bool SectionArrangeView::canSave() const
{
    return m_loaded && m_loadError.isEmpty() && m_draft && !m_draft->sections().empty() && !trimmedName(m_name).isEmpty();
}

bool SectionArrangeView::hasUnsavedChanges() const
{
    if (!m_loaded || !m_loadError.isEmpty() || !m_draft)
        return false;
    const QString n = trimmedName(m_name);
    for (const NamedArrangement& a : m_saved)
        if (a.name == n)
            return a.sections != m_draft->sections() || a.viaAbleSet != m_draft->viaAbleSet();
    return !m_draft->isDefault();
}

void SectionArrangeView::chooseSaved(const QString& name)
{
    const auto found = std::find_if(m_saved.begin(), m_saved.end(), [&](const NamedArrangement& a) { return a.name == name; });
    if (found == m_saved.end())
        return;
    if (m_draft)
        store(withSections(*m_draft, found->sections, found->name, found->viaAbleSet));
    setName(found->name);
}

void SectionArrangeView::songAsBuilt()
{
    edit([](ArrangementDraft& d) { d.resetToDefault(); });
    setName(QString());
}

void SectionArrangeView::duplicateName()
{
    if (trimmedName(m_name).isEmpty())
        return;
    setName(uniqueName(m_name, m_saved));
}

void SectionArrangeView::resetToDefault()
{
    edit([](ArrangementDraft& d) { d.resetToDefault(); });
}

void SectionArrangeView::saveArrangement(std::function<void()> completion)
{
    if (!m_draft)
        return;
    const QString name = trimmedName(m_name);
    NamedArrangement arrangement;
    arrangement.name = name;
    arrangement.sections = m_draft->sections();
    arrangement.viaAbleSet = m_draft->viaAbleSet();
    const QString setPath = tressom::localPath(m_inputs.song.id);
    struct Result {
        bool ok = false;
        // Why the card was not written (its file and the system's reason), when that was it.
        QString error;
        std::vector<NamedArrangement> saved;
    };
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, name, completion] {
        const Result result = watcher->result();
        watcher->deleteLater();
        if (result.ok) {
            m_saved = result.saved;
            m_inputs.bindings.write(std::nullopt, name, std::nullopt);
            m_seenSections = m_inputs.bindings.sections();
            m_status = QStringLiteral("Saved \u201c") + name + QStringLiteral("\u201d");
            refresh();
            emit cardWriteFinished();
            if (completion)
                completion();
            return;
        }
        m_status = withReason(QStringLiteral("Could not write the song card."), result.error);
        refresh();
        emit cardWriteFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, arrangement] {
        Result r;
        r.ok = TemplateSongBuilder::saveNamedArrangement(setPath, arrangement, &r.error);
        r.saved = TemplateSongBuilder::namedArrangements(setPath);
        return r;
    }));
}

void SectionArrangeView::deleteArrangement(const QString& name)
{
    const QString setPath = tressom::localPath(m_inputs.song.id);
    struct Result {
        bool ok = false;
        // Why the card was not written (its file and the system's reason), when that was it.
        QString error;
        std::vector<NamedArrangement> saved;
    };
    auto* watcher = new QFutureWatcher<Result>(this);
    connect(watcher, &QFutureWatcher<Result>::finished, this, [this, watcher, name] {
        const Result result = watcher->result();
        watcher->deleteLater();
        if (!result.ok) {
            m_status = withReason(QStringLiteral("Could not update the song card."), result.error);
            refresh();
            emit cardWriteFinished();
            return;
        }
        m_saved = result.saved;
        m_status = QStringLiteral("Deleted \u201c") + name + QStringLiteral("\u201d");
        if (m_inputs.bindings.chosen() == name) {
            m_inputs.bindings.write(std::nullopt, QString(), std::nullopt);
            m_seenSections = m_inputs.bindings.sections();
        }
        if (m_name == name) {
            setName(QString());
            if (m_draft)
                edit([](ArrangementDraft& d) { d.resetToDefault(); });
        }
        refresh();
        emit cardWriteFinished();
    });
    watcher->setFuture(QtConcurrent::run([setPath, name] {
        Result r;
        r.ok = TemplateSongBuilder::deleteNamedArrangement(setPath, name, &r.error);
        r.saved = TemplateSongBuilder::namedArrangements(setPath);
        return r;
    }));
}

void SectionArrangeView::done()
{
    if (!hasUnsavedChanges()) {
        if (m_inputs.dismiss)
            m_inputs.dismiss();
        return;
    }
    if (trimmedName(m_name).isEmpty()) {
        const bool taken = std::any_of(m_saved.begin(), m_saved.end(), [](const NamedArrangement& a) { return a.name == QStringLiteral("Arrangement"); });
        setName(taken ? uniqueName(QStringLiteral("Arrangement"), m_saved) : QStringLiteral("Arrangement"));
    }
    showSaveConfirmation();
}

void SectionArrangeView::showSaveConfirmation()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFixedWidth(380);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(18, 18, 18, 18);
    column->setSpacing(10);
    const bool update = isUpdate();
    const QString title = update ? QStringLiteral("Update \u201c") + trimmedName(m_name) + QStringLiteral("\u201d on this song?")
                                 : QStringLiteral("Save this arrangement on the song?");
    dialog->setWindowTitle(title);
    auto* titleLabel = label(title, int(TextStyle::headline), QColor(), true);
    titleLabel->setObjectName(QStringLiteral("title"));
    column->addWidget(titleLabel);
    column->addWidget(label(QStringLiteral("This set plays it either way. Saving keeps it on ") + m_inputs.song.title
            + QStringLiteral(", so any set can load it from the arrangements menu, and Quarvel's Library shows it too."),
        int(TextStyle::caption), SheetParts::secondary(), true));
    auto* field = new QLineEdit(m_name);
    field->setObjectName(QStringLiteral("name"));
    field->setPlaceholderText(QStringLiteral("Name"));
    connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        if (m_nameField)
            m_nameField->setText(text);
        refreshHeaderAndFooter();
    });
    column->addWidget(field);
    auto* buttons = new QHBoxLayout;
    auto* dontSave = new QPushButton(QStringLiteral("Don't Save"));
    dontSave->setObjectName(QStringLiteral("dontSave"));
    SheetParts::tint(dontSave, QColor(255, 59, 48));
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancel"));
    auto* save = new QPushButton(update ? QStringLiteral("Update") : QStringLiteral("Save"));
    save->setObjectName(QStringLiteral("save"));
    save->setDefault(true);
    dontSave->setAutoDefault(false);
    cancel->setAutoDefault(false);
    buttons->addWidget(dontSave);
    buttons->addStretch(1);
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    column->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    connect(dontSave, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        if (m_inputs.dismiss)
            m_inputs.dismiss();
    });
    connect(save, &QPushButton::clicked, this, [this, dialog] {
        dialog->accept();
        if (trimmedName(m_name).isEmpty())
            setName(QStringLiteral("Arrangement"));
        QPointer<SectionArrangeView> self(this);
        saveArrangement([self] {
            if (self && self->m_inputs.dismiss)
                self->m_inputs.dismiss();
        });
    });
    m_confirm = dialog;
    dialog->open();
}

// ---- Showing the state ------------------------------------------------------------------------

SectionArrangeView::Status SectionArrangeView::currentStatus() const
{
    if (!m_draft)
        return {};
    return ableSetStatus(*m_draft, m_inputs.inlineMode, m_inputs.liveBaseline, ableSetAddOn());
}

void SectionArrangeView::refresh()
{
    if (!m_loaded) {
        m_body->setCurrentIndex(0);
    } else if (m_draft && m_loadError.isEmpty()) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
        m_emptyText->setText(m_loadError.isEmpty() ? QStringLiteral("This song has no section map.") : m_loadError);
    }
    m_rereadButton->setEnabled(!m_rereading);
    const QString note = m_rereading ? QStringLiteral("Reading the song\u2026") : m_rereadResult;
    m_rereadNote->setText(note);
    m_rereadNote->setVisible(!note.isEmpty());
    if (m_draft) {
        const Status status = currentStatus();
        const QColor dot = status.dot == Dot::blue ? ArrangementColors::ableSetBlue()
            : status.dot == Dot::orange          ? ArrangementColors::orange()
                                                 : [&] {
                                                       QColor c = TextStyles::secondary(palette());
                                                       c.setAlphaF(c.alphaF() * 0.6f);
                                                       return c;
                                                   }();
        m_dot->setPixmap(dotPixmap(dot));
        m_statusText->setText(status.text);
        m_statusText->setToolTip(status.text);
        m_ableSetSwitch->setVisible(ableSetAddOn());
        const QSignalBlocker block(m_ableSetSwitch);
        m_ableSetSwitch->setChecked(m_draft->viaAbleSet());
    }
    m_drawingNote->setVisible(m_loadingAudio);
    m_loadingPanel->setVisible(m_loadingAudio && m_peaks->empty());
    refreshTimeline();
    refreshHeaderAndFooter();
}

void SectionArrangeView::refreshTimeline()
{
    if (!m_timeline || !m_draft || !m_loaded || !m_loadError.isEmpty())
        return;
    ArrangementTimeline::Values v;
    v.draft = std::make_shared<const ArrangementDraft>(*m_draft);
    v.peaks = m_peaks;
    v.duration = m_audioDuration;
    v.tempo = m_tempo;
    v.zoom = m_zoom;
    v.addingAt = m_addingAt;
    if (m_trimming)
        v.pendingTrim = ArrangementTimeline::PendingTrim { *m_trimming, m_trimHead, m_trimTail };
    v.accent = accent();
    const bool addOn = ableSetAddOn();
    v.loopsEnabled = addOn && m_draft->viaAbleSet();
    v.visibleCount = visibleCount(m_inputs.inlineMode, m_inputs.liveSectionCount, m_draft->sections());
    for (int64_t p : currentStatus().tints)
        v.liveTints[p] = ArrangementColors::ableSetBlue();
    for (int64_t i = 0; i < int64_t(m_draft->sections().size()); ++i)
        if (m_draft->needsJumpBefore(i, addOn))
            v.splices[i] = m_draft->sections()[size_t(i)].crossfade;
    m_timeline->setValues(v);
}

void SectionArrangeView::refreshHeaderAndFooter()
{
    if (m_arrangementsButton)
        m_arrangementsButton->setText(m_saved.empty() ? QStringLiteral("Arrangements") : QStringLiteral("%1 saved").arg(m_saved.size()));
    if (!m_summary)
        return;
    const bool live = m_loaded && m_draft && m_loadError.isEmpty();
    if (live) {
        const QStringList parts = barSummary(*m_draft);
        const QColor secondary = SheetParts::secondary();
        const QColor tertiary = SheetParts::tertiary();
        auto css = [](const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()); };
        QString html = QStringLiteral("<b>%1</b>").arg(parts[0].toHtmlEscaped());
        int at = 1;
        if (m_draft->totalBars() != m_draft->mapTotalBars())
            html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(accent().name(), parts[at++].toHtmlEscaped());
        html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(css(secondary), parts[at++].toHtmlEscaped());
        if (at < parts.size())
            html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(css(tertiary), parts[at].toHtmlEscaped());
        m_summary->setText(html);
        m_summary->setAccessibleName(parts.join(QLatin1Char(' ')));
        QStringList warnings;
        if (const auto plan = m_draft->plan(ArrangementRenderer::buildSharedPlan)) {
            for (qsizetype i = 0; i < std::min<qsizetype>(3, plan->warnings.size()); ++i)
                warnings << QStringLiteral("<span style='color:%1'>\u26A0\uFE0E %2</span>").arg(ArrangementColors::orange().name(), plan->warnings[i].toHtmlEscaped());
        }
        m_warnings->setText(warnings.join(QStringLiteral("<br>")));
        m_warnings->setVisible(!warnings.isEmpty());
    } else {
        m_summary->clear();
        m_warnings->clear();
        m_warnings->hide();
    }
    m_statusLabel->setText(m_status);
    m_resetButton->setEnabled(live && !m_draft->isDefault());
    const bool update = isUpdate();
    m_saveButton->setText(update ? QStringLiteral("Update \u201c") + trimmedName(m_name) + QStringLiteral("\u201d") : QStringLiteral("Save for later"));
    m_saveButton->setEnabled(canSave());
    m_saveButton->setToolTip(canSave() ? QStringLiteral("Keep this arrangement on the song so any set can use it") : QStringLiteral("Name it to keep it for later"));
}

// ---- Presenting ---------------------------------------------------------------------------------

QDialog* SectionArrangeView::openSheet(ZelkModel& model, const QUuid& itemId, QWidget* parent, ClickLoopSheet::ChartHooks charts)
{
    const auto found = std::find_if(model.items().begin(), model.items().end(), [&](const SetItem& item) { return item.id == itemId; });
    if (found == model.items().end())
        return nullptr;
    auto* sheet = new EditorSheet(parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Sections"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    Inputs inputs(found->song);
    inputs.bindings = itemBindings(model, itemId);
    inputs.charts = std::move(charts);
    QPointer<EditorSheet> guarded(sheet);
    inputs.dismiss = [guarded] {
        if (guarded)
            guarded->closeNow();
    };
    auto* view = new SectionArrangeView(model, std::move(inputs), sheet);
    QPointer<SectionArrangeView> editor(view);
    sheet->onDone = [editor] {
        if (editor)
            editor->done();
    };
    layout->addWidget(view);
    new FocusRing(sheet);
    sheet->resize(1180, 680);
    ResizableSheet::attach(sheet, QStringLiteral("sectionArrange"), QSize(820, 520));
    return sheet;
}
