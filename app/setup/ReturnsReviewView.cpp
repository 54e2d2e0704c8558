/*
 * Builds the page once from fixed parts, then redraws its changing content from the model. Model
 * signals end in scheduleRefresh, which folds a burst of them into one refreshNow; that updates
 * the texts, pickers and visible state, then deletes and rebuilds both routing columns. Rows
 * register their dots as they are made, and the canvas draws the route lines between them.
 * Collapsed songs and the focused song are kept in the view, so they outlive the rows. A change
 * that should animate must have its picture taken before the rebuild, because the old rows are
 * gone afterwards.
 */
#include "ReturnsReviewView.h"

#include "common/Indicators.h"
#include "RememberedDefaultsView.h"
#include "RoutingCanvas.h"
#include "SetupPageParts.h"
#include "TrackDropTarget.h"

#include "ui/AbletonPalette.h"
#include "ui/ElidingLabel.h"
#include "ui/FieldStart.h"
#include "ui/MenuText.h"
#include "ui/Motion.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QComboBox>
#include <cmath>
#include <algorithm>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

// ---- ReturnsReviewView

ReturnsReviewView::ReturnsReviewView(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_review(model)
    , m_intro(SetupPageParts::label(QString(), TextStyle::caption, true))
    , m_trackRules(new QPushButton(QStringLiteral("Track Rules\u2026")))
    , m_clickPicker(new QComboBox)
    , m_guidePicker(new QComboBox)
    , m_preparing(new QWidget)
    , m_routing(new QWidget)
    , m_empty(new QWidget)
    , m_summary(SetupPageParts::label(QString(), TextStyle::caption, true))
{
    setObjectName(QStringLiteral("returnsPage"));
    // The widgets made without a parent in the initializer list get one here: adding them, or the
    // layout that holds them, to this column hands them to the page, which then deletes them.
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(makeHeader());
    column->addWidget(plainDivider());
    column->addLayout(makeOutputRow());
    column->addWidget(plainDivider());
    // Working area: preparing, routing or empty.
    fillPreparingState();
    // The three working areas all have stretch 1, but refreshFrame shows just one at a time, so
    // the visible one takes all the height left between the dividers.
    column->addWidget(m_preparing, 1);
    fillRoutingArea();
    column->addWidget(m_routing, 1);
    fillEmptyState();
    column->addWidget(m_empty, 1);
    column->addWidget(plainDivider());
    column->addLayout(makeSummaryRow());
    // These two come last: a refresh writes to the scroll columns, the canvas and the empty text,
    // which exist only after the fill methods have run. Refreshing directly means the page has its
    // content before the event loop turns.
    followModel();
    refreshNow();
}

// The title and introduction, Apply Return Rules and Track Rules.
QHBoxLayout* ReturnsReviewView::makeHeader()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    // The usual room between buttons; the window's style would set them edge to edge.
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(SetupPageParts::label(QStringLiteral("Returns"), TextStyle::title2, false, QFont::Bold));
    m_intro->setWordWrap(true);
    titles->addWidget(m_intro);
    // The titles take the spare width, which keeps the buttons at the right edge and gives the
    // wrapping introduction room.
    header->addLayout(titles, 1);
    m_trackRules->setToolTip(QStringLiteral("The names, groups, order and colors this app remembers between sets, and your default returns for "
                                            "each place you play"));
    m_applyRules = new QToolButton;
    m_applyRules->setObjectName(QStringLiteral("applyReturnRules"));
    auto* placesMenu = new QMenu(m_applyRules);
    placesMenu->setObjectName(QStringLiteral("applyRulesMenu"));
    connect(m_applyRules, &QToolButton::clicked, this, &ReturnsReviewView::applyActivePlace);
    header->addWidget(m_applyRules, 0, Qt::AlignTop);
    // These two signals touch only the apply control, so they update it alone and leave the rows,
    // and any open popover, as they are.
    for (auto signal : { &ZelkModel::returnDefaultsChanged, &ZelkModel::activeReturnDefaultIDChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::refreshApplyRules);
    header->addWidget(m_trackRules, 0, Qt::AlignTop);
    connect(m_trackRules, &QPushButton::clicked, this, &ReturnsReviewView::openTrackRules);
    return header;
}

// The click and guide outputs.
QHBoxLayout* ReturnsReviewView::makeOutputRow()
{
    auto* outputs = new QHBoxLayout;
    outputs->setContentsMargins(16, 8, 16, 8);
    outputs->setSpacing(6);
    // Captures by reference, which holds because the lambda is called only within this method. The
    // connections below outlive the method, so they capture the picker by value.
    const auto addPicker = [&](const QString& icon, const QString& text, QComboBox* picker) {
        auto* glyph = new QLabel;
        glyph->setPixmap(SymbolIcon::pixmap(icon, QSize(12, 12), TextStyles::secondary(palette())));
        outputs->addWidget(glyph);
        outputs->addWidget(SetupPageParts::label(text, TextStyle::caption, true, QFont::Medium));
        picker->setFixedWidth(150);
        picker->setAccessibleName(text);
        outputs->addWidget(picker);
        outputs->addSpacing(12);
    };
    addPicker(QStringLiteral("metronome"), QStringLiteral("Click"), m_clickPicker);
    addPicker(QStringLiteral("waveform"), QStringLiteral("Guide"), m_guidePicker);
    outputs->addStretch(1);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so refilling
    // the pickers in refreshFrame never writes an output back to the model.
    for (QComboBox* picker : { m_clickPicker, m_guidePicker })
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            // The item data is the raw value refreshFrame stored with each label, so the choice
            // does not depend on the label's wording. A value that gives no output is ignored.
            const auto output = AudioOutput::fromRawValue(picker->itemData(index).toString());
            if (!output)
                return;
            if (picker == m_clickPicker)
                m_review.setClickOutput(*output);
            else
                m_review.setGuideOutput(*output);
        });
    return outputs;
}

void ReturnsReviewView::fillPreparingState()
{
    auto* preparing = new QVBoxLayout(m_preparing);
    preparing->addStretch(1);
    auto* spinner = new QProgressBar;
    // An equal minimum and maximum of 0 turns the bar into a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 8);
    preparing->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* preparingText = SetupPageParts::label(QStringLiteral("Preparing returns\u2026"), TextStyle::callout, true);
    preparing->addWidget(preparingText, 0, Qt::AlignHCenter);
    preparing->addStretch(1);
}

// The routing row: the left column scrolls on its own beside the final returns, and the line
// layer lies over both.
void ReturnsReviewView::fillRoutingArea()
{
    auto* columns = new QHBoxLayout(m_routing);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_leftScroll = new QScrollArea;
    m_leftScroll->setObjectName(QStringLiteral("leftColumnScroll"));
    // Lets the column follow the viewport's width and height; without it the content would stay at
    // its own size hint.
    m_leftScroll->setWidgetResizable(true);
    m_leftScroll->setFrameShape(QFrame::NoFrame);
    auto* left = new QWidget;
    m_leftColumn = new QVBoxLayout(left);
    m_leftColumn->setContentsMargins(24, 24, 24, 24);
    m_leftColumn->setSpacing(8);
    m_leftScroll->setWidget(left);
    m_rightScroll = new QScrollArea;
    m_rightScroll->setObjectName(QStringLiteral("finalColumnScroll"));
    m_rightScroll->setWidgetResizable(true);
    m_rightScroll->setFrameShape(QFrame::NoFrame);
    m_rightScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* right = new QWidget;
    m_rightColumn = new QVBoxLayout(right);
    // No left margin here: the left column's right margin of 24 already makes the gap between the
    // two.
    m_rightColumn->setContentsMargins(0, 24, 24, 24);
    m_rightColumn->setSpacing(10);
    m_rightScroll->setWidget(right);
    // Stretches 3 and 2 share the width: 1000 pixels give about 600 to the songs and 400 to the
    // final returns, as far as minimum sizes allow.
    columns->addWidget(m_leftScroll, 3);
    columns->addWidget(m_rightScroll, 2);
    // The canvas is a child of the routing area but not in its layout, so it can overlap both
    // columns. Its callback reads the review, the collapsed songs and the focus when it is called,
    // so it needs no new callback after a change.
    m_canvas = new RoutingCanvas(m_dots, [this] { return RouteLines::lines(m_review, m_collapsed, m_focused); }, m_routing);
    m_canvas->setObjectName(QStringLiteral("routingCanvas"));
    m_canvas->watchScrollArea(m_leftScroll);
    m_canvas->watchScrollArea(m_rightScroll);
}

void ReturnsReviewView::fillEmptyState()
{
    auto* empty = new QVBoxLayout(m_empty);
    empty->addStretch(1);
    auto* emptyGlyph = new QLabel;
    emptyGlyph->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.triangle.branch"), QSize(34, 34), TextStyles::secondary(palette())));
    empty->addWidget(emptyGlyph, 0, Qt::AlignHCenter);
    empty->addWidget(SetupPageParts::label(QStringLiteral("No returns in these songs"), TextStyle::headline), 0, Qt::AlignHCenter);
    m_emptyText = SetupPageParts::label(QString(), TextStyle::caption, true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    empty->addWidget(m_emptyText, 0, Qt::AlignHCenter);
    empty->addStretch(1);
}

QHBoxLayout* ReturnsReviewView::makeSummaryRow()
{
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(16, 6, 16, 6);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    return summaryRow;
}

void ReturnsReviewView::followModel()
{
    for (auto signal : { &ZelkModel::familyOrderPrefChanged, &ZelkModel::trackGroupAssignChanged, &ZelkModel::trackOrderChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::scheduleRefresh);
    // The signals in one braced list must share a type, so a signal with other arguments needs its
    // own loop. One added here costs no extra redraw when it fires together with the rest.
    for (auto signal : { &ZelkModel::finalReturnsChanged, &ZelkModel::songReturnRowsChanged, &ZelkModel::songTrackRowsChanged,
             &ZelkModel::preparingReturnsChanged, &ZelkModel::collapseToOneGroupChanged, &ZelkModel::setBaseChanged,
             &ZelkModel::ownTemplateInfoChanged, &ZelkModel::clickOutputChanged, &ZelkModel::guideOutputChanged,
             &ZelkModel::outputCountChanged, &ZelkModel::trackColorsChanged, &ZelkModel::nameColorDefaultChanged,
             &ZelkModel::noShiftByNameChanged, &ZelkModel::trackMergeChanged, &ZelkModel::keepSeparateChanged, &ZelkModel::itemsChanged,
             &ZelkModel::liveVersionChanged, &ZelkModel::stemsOutputChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::scheduleRefresh);
}

ReturnsReviewView::~ReturnsReviewView()
{
    // Runs in the destructor's body, while the members still exist; the child widgets are deleted
    // later, by the base class.
    closePopover();
    m_model.rememberReturnPlan();
}

QString ReturnsReviewView::introText(bool ownTemplateHasGroups, bool collapseToOneGroup)
{
    // The template's own groups win over the shared group: with both flags true, this text is the
    // one shown.
    if (ownTemplateHasGroups)
        return QStringLiteral("Your template's returns and routing are used exactly as they are, so nothing here changes the set. Each song's "
                              "tracks play through your template's tracks.");
    if (collapseToOneGroup)
        return QStringLiteral("One shared group: route each track to a return. Each return sends to its own output.");
    return QStringLiteral("Route each song's return to a return. Each return sends to its own output.");
}

QColor ReturnsReviewView::accent() const { return VersionAccent::of(m_model.liveVersion()); }

QColor ReturnsReviewView::secondary() const { return TextStyles::secondary(palette()); }

void ReturnsReviewView::scheduleRefresh()
{
    // A rebuild deletes the rows, name fields included, so none is queued while typing. The
    // request is dropped here, not kept for later.
    if (m_typing)
        return;
    // Many lists change in one step of the model: the page is redrawn once after them.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // With the page as context, the call is cancelled if the page is destroyed first. The flag is
    // tested again because a direct refreshNow may have done the work already: three signals
    // followed by a direct call give one rebuild, not two.
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refreshNow();
    });
}

void ReturnsReviewView::refreshNow()
{
    // Cleared before the work, so a change that arrives during the rebuild can queue another one.
    m_refreshQueued = false;
    refreshFrame();
    rebuildRouting();
    if (m_pendingTransition) {
        // Taken out and reset before the start, so one picture serves one rebuild and the next
        // ordinary refresh does not animate.
        const PendingTransition pending = std::move(*m_pendingTransition);
        m_pendingTransition.reset();
        m_transition = SnapshotTransition::start(m_leftScroll->viewport(), pending.before, pending.style);
        if (m_transition) {
            // The lines join the new rows: they come in with them.
            m_canvas->setLinesOpacity(0);
            connect(m_transition, &SnapshotTransition::progressed, m_canvas, &RoutingCanvas::setLinesOpacity);
        }
    }
}

void ReturnsReviewView::prepareTransition(const SnapshotTransition::Style& style)
{
    // Without a picture, refreshNow simply swaps the rows, so callers need not check for reduced
    // motion or a hidden routing area themselves.
    if (Motion::reduceMotion() || !m_routing->isVisible())
        return;
    // A transition still running ends here: the picture of before is the rows as they are.
    if (m_transition) {
        // Deleting it also stops its progress signals, which may have left the lines partly faded;
        // the next line brings them back to full. The guarded pointer becomes null by itself.
        delete m_transition;
        m_canvas->setLinesOpacity(1);
    }
    // Grabs the viewport, so only the part scrolled into view is pictured. It must run before the
    // rows are rebuilt, and a second call before the rebuild replaces the first picture.
    m_pendingTransition = PendingTransition { m_leftScroll->viewport()->grab(), style };
}

// Call this after the change, not before it: queued first, the reset would discard the picture
// before the rebuild could use it. After a rebuild has taken the picture, the reset does nothing.
void ReturnsReviewView::dropPendingTransitionLater()
{
    // Queued after the rebuild a change schedules; a change that changed nothing leaves the
    // picture unused.
    QTimer::singleShot(0, this, [this] { m_pendingTransition.reset(); });
}

QVariantAnimation* ReturnsReviewView::dropMarkMotion(const QString& name) const
{
    // An unknown name gives a null target, and a row without a motion of that name gives null as
    // well, so callers must be ready for null.
    TrackDropTarget* target = m_categoryRows.value(name);
    return target ? target->findChild<QVariantAnimation*>(QStringLiteral("dropMarkMotion")) : nullptr;
}

void ReturnsReviewView::refreshFrame()
{
    m_intro->setText(introText(m_model.ownTemplateHasGroups(), m_model.collapseToOneGroup()));
    for (QComboBox* picker : { m_clickPicker, m_guidePicker }) {
        // Clearing and refilling changes the current index several times; the blocker keeps those
        // steps from any listener until the loop moves to the next picker.
        const QSignalBlocker quiet(picker);
        picker->clear();
        const AudioOutput current = picker == m_clickPicker ? m_model.clickOutput() : m_model.guideOutput();
        for (const AudioOutput& output : m_review.outputPickerChoices()) {
            picker->addItem(output.label(), output.rawValue());
            if (output == current)
                picker->setCurrentIndex(picker->count() - 1);
        }
    }
    // Preparing wins over the other two: with four final returns still in the model, the spinner
    // shows and the routing stays hidden. Once it is over, the final returns alone decide between
    // routing and empty.
    const bool preparing = m_model.preparingReturns();
    refreshApplyRules();
    m_preparing->setVisible(preparing);
    m_routing->setVisible(!preparing && !m_model.finalReturns().empty());
    m_empty->setVisible(!preparing && m_model.finalReturns().empty());
    // Without returns the build plays every group to the stems output.
    m_emptyText->setText(QStringLiteral("These songs have no return tracks: every song plays through its groups straight to ")
        + m_model.stemsOutput().label() + QLatin1Char('.'));
    // Twelve song return rows feeding three final returns read as "12 song returns → 3 final".
    m_summary->setText(QString::number(m_model.songReturnRows().size()) + QStringLiteral(" song returns \u2192 ")
        + QString::number(m_model.finalReturns().size()) + QStringLiteral(" final"));
}

void ReturnsReviewView::clearRows()
{
    // Taking an item out of a layout does not delete its widget, so both are deleted here.
    // Stretches have no widget. Deleting at once, not later, means old and new rows never exist
    // side by side.
    for (QVBoxLayout* layout : { m_leftColumn, m_rightColumn })
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget())
                delete w;
            delete item;
        }
    // The lookups below hold plain pointers to the rows just deleted, so they are emptied in the
    // same step. A new lookup of row widgets belongs here too. m_finalInUse is not emptied, so it
    // carries over from one rebuild to the next.
    m_dots.clear();
    m_back = nullptr;
    m_songHeaders.clear();
    m_routeButtons.clear();
    m_songReturnMenus.clear();
    m_chips.clear();
    m_rowNoShift.clear();
    m_mergedNoShift.clear();
    m_outputDots.clear();
    m_swatches.clear();
    m_finalNames.clear();
    m_finalOutputs.clear();
    m_finalRemoves.clear();
    m_finalLetters.clear();
    m_finalWarnings.clear();
    m_pills.clear();
    m_capsules.clear();
    m_addReturn = nullptr;
    m_finalMotions.clear();
}

void ReturnsReviewView::registerDot(const QString& key, QWidget* dot)
{
    ReturnDotKey::reduce(m_dots, { { key, ReturnDotKey::centreOf(dot) } });
    m_canvas->watchDot(dot);
}

void ReturnsReviewView::rebuildRouting()
{
    // A popover's anchor is about to go: it closes rather than point at nothing.
    closePopover();
    // Comes before the early return, so while preparing or without final returns both columns are
    // left empty, with no stale rows.
    clearRows();
    if (m_model.preparingReturns() || m_model.finalReturns().empty())
        return;
    // Worked out once per rebuild and handed down to the track rows, which need it for their
    // swatches.
    const QHash<int64_t, QSet<QString>> usage = m_review.colorUsage();

    // The shared group comes before the focus: a focused song stays stored but is not shown while
    // the tracks are merged.
    if (m_model.collapseToOneGroup()) {
        m_leftColumn->addWidget(mergedTrackPanel(usage));
    } else if (m_focused
        && std::any_of(m_model.songReturnRows().begin(), m_model.songReturnRows().end(),
            [this](const auto& row) { return row.songIndex == *m_focused; })) {
        // A focused song whose returns went away shows the song column, keeping the focus.
        m_leftColumn->addWidget(focusedSongList(*m_focused));
        m_leftColumn->addWidget(focusedSongBody(*m_focused, usage));
    } else {
        const auto entries = m_review.songsWithReturns();
        if (entries.empty())
            m_leftColumn->addWidget(SetupPageParts::label(QStringLiteral("No returns in these songs."), TextStyle::callout, true));
        for (const auto& entry : entries)
            m_leftColumn->addWidget(songBlock(entry));
    }
    // Keeps the rows at the top when they are shorter than the viewport. clearRows removes it with
    // the rows, so it is added again each time.
    m_leftColumn->addStretch(1);

    m_rightColumn->addWidget(SetupPageParts::label(QStringLiteral("Returns"), TextStyle::headline));
    const auto finals = m_model.finalReturns();
    for (size_t i = 0; i < finals.size(); ++i)
        m_rightColumn->addWidget(finalReturnRow(finals[i], int(i)));
    m_rightColumn->addWidget(addReturnControl());
    m_rightColumn->addStretch(1);
    // Keeps the lines above both scroll areas. The lines are renewed last, once the new rows have
    // registered their dots.
    m_canvas->raise();
    m_canvas->linesChanged();
}

void ReturnsReviewView::toggleSongCollapsed(int64_t songIndex)
{
    // Both scales are 1, so nothing grows or shrinks, and it runs for 180 milliseconds instead of
    // the curve's own time.
    prepareTransition({ 1, 1, Motion::move().easing, 180 });
    if (m_collapsed.contains(songIndex))
        m_collapsed.remove(songIndex);
    else
        m_collapsed.insert(songIndex);
    // The collapsed set belongs to the view and no model signal reports it, so the refresh is
    // asked for here.
    scheduleRefresh();
}

void ReturnsReviewView::focusSong(std::optional<int64_t> songIndex)
{
    // The focused song grows in from 0.85 while the overview grows away towards 1.12; going
    // back, the overview settles from 1.12 while the song shrinks to 0.85.
    const Motion::Curve curve = Motion::move();
    // Repeats the test rebuildRouting uses to choose the focused view; the two must agree, or a
    // transition would run with no change of view, or be missing when there is one.
    const auto showsFocused = [this](const std::optional<int64_t>& song) {
        return song && !m_model.collapseToOneGroup()
            && std::any_of(m_model.songReturnRows().begin(), m_model.songReturnRows().end(),
                [&song](const auto& row) { return row.songIndex == *song; });
    };
    // Going from the overview to song 3, or from song 3 to song 5, animates. Focusing a song
    // without returns from the overview does not, since the overview stays on show.
    if (showsFocused(songIndex) != showsFocused(m_focused) || (songIndex && m_focused && *songIndex != *m_focused))
        prepareTransition(songIndex ? SnapshotTransition::Style { 1.12, 0.85, curve.easing, curve.milliseconds }
                                    : SnapshotTransition::Style { 0.85, 1.12, curve.easing, curve.milliseconds });
    // Stored even when the song has no returns now, so its view appears if returns come back. Set
    // after the comparison above, which needs the old focus.
    m_focused = songIndex;
    scheduleRefresh();
}
