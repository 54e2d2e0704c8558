/*
 * Builds the inspector's fixed parts once and refills them from the running order and the Live
 * model. The header, the save prompt row and two banners stand above a stack of three pages: a
 * placeholder, a page for a set being opened, and the list of the open set. refresh updates the
 * header, chooses the page and, for the list, fills songs, groups, pending songs and returns in
 * turn. Changes in m_live are gathered into one queued refresh, while the order model's signals
 * and setComparison refresh at once. When parts came or went, the Tab order is chained anew
 * afterwards.
 */
#include "LiveInspectorContent.h"

#include "runningorder/AddSongButton.h"
#include "LiveInspectorParts.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LiveInspectorParts;

namespace {

// Tracks with an empty g are left out. The others keep the scene's order within their entry, and
// the entries are sorted by key.
std::map<QString, std::vector<LiveTrackInfo>> groupedTracks(const LiveScene& scene)
{
    std::map<QString, std::vector<LiveTrackInfo>> grouped;
    for (const LiveTrackInfo& track : scene.tracks)
        if (!track.g.isEmpty())
            grouped[track.g].push_back(track);
    return grouped;
}

// The widgets Tab can reach, in the order the layouts show them (hidden ones too: Tab skips
// those by itself).
void collectTabStops(QLayout* layout, std::vector<QPointer<QWidget>>& out);
// Calls itself through the layout overload below, so nested rows come out in reading order. A
// widget with a focus proxy is left out, because focus given to it lands on the proxy.
void collectTabStops(QWidget* widget, std::vector<QPointer<QWidget>>& out)
{
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        out.emplace_back(widget);
    // The content of a scroll area is not part of a layout of the area, so it has to be entered by
    // way of widget().
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget())
        collectTabStops(area->widget(), out);
    else if (widget->layout())
        collectTabStops(widget->layout(), out);
}
void collectTabStops(QLayout* layout, std::vector<QPointer<QWidget>>& out)
{
    // Stretches and spacers are neither widget nor layout and fall through both branches.
    for (int k = 0; k < layout->count(); ++k) {
        QLayoutItem* item = layout->itemAt(k);
        if (QWidget* widget = item->widget())
            collectTabStops(widget, out);
        else if (QLayout* inner = item->layout())
            collectTabStops(inner, out);
    }
}

// A banner line: the symbol and text on the left, the button on the right.
QWidget* bannerRow(const QString& symbol, const QString& text, const QColor& color, QPushButton* button)
{
    auto* banner = new QWidget;
    auto* row = new QHBoxLayout(banner);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(10);
    // The line takes all spare width, which keeps the button at its own size on the right.
    row->addWidget(symbolLine(symbol, text, color), 1);
    row->addWidget(button);
    return banner;
}

// A column without margins inside the block, for the rows a refresh puts there.
QVBoxLayout* blockColumn(QWidget* block, int spacing)
{
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

} // namespace

LiveInspectorContent::LiveInspectorContent(ZelkModel& order, ZelkLiveModel& live, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_order(order)
    , m_live(live)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("liveInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The parts are added from top to bottom, so the order of these calls is the order on screen,
    // and also the order in which Tab visits them.
    column->addLayout(buildHeader());
    column->addLayout(buildSavePromptRow());
    column->addWidget(buildBridgeBanner());
    column->addWidget(buildOrderBanner());
    m_stack = new QStackedWidget;
    // Only the stack stretches; the rows above it keep their natural height.
    column->addWidget(m_stack, 1);
    m_stack->addWidget(buildPlaceholder());
    m_stack->addWidget(buildOpeningPage());
    m_stack->addWidget(buildSetList());

    // A reading of the set publishes several fields one after the other: one refresh for all.
    connect(&m_live, &ZelkLiveModel::changed, this, &LiveInspectorContent::scheduleRefresh);
    // The loop works only while the three signals have the same signature, since the list needs
    // one common type.
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::liveRebuildItemsChanged, &ZelkModel::liveVersionChanged })
        connect(&m_order, signal, this, &LiveInspectorContent::refresh);
    // Has to come last: it writes into widgets that the build functions above create.
    refresh();
}

// Status, spinner, undo, re-read.
QLayout* LiveInspectorContent::buildHeader()
{
    const QColor secondary = TextStyles::secondary(palette());
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 0);
    m_status = inspectorLabel(QString(), TextStyle::caption, secondary);
    header->addWidget(m_status, 1);
    m_spinner = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(28, 8);
    header->addWidget(m_spinner);
    m_undo = symbolButton(QStringLiteral("arrow.uturn.backward"), secondary, QStringLiteral("Undo the last change in Live"));
    connect(m_undo, &QToolButton::clicked, this, [this] { m_live.undo(); });
    header->addWidget(m_undo);
    m_reread = symbolButton(QStringLiteral("arrow.clockwise"), secondary, QString());
    connect(m_reread, &QToolButton::clicked, this, &LiveInspectorContent::reread);
    header->addWidget(m_reread);
    return header;
}

QLayout* LiveInspectorContent::buildSavePromptRow()
{
    // The doubled ampersand shows as a single one; one alone would mark a shortcut key. The same
    // holds for the other button texts here.
    m_savePrompt = new QCheckBox(QStringLiteral("Answer Live's save prompt with Don't Save on Build && Open"));
    m_savePrompt->setFont(TextStyles::font(TextStyle::caption));
    m_savePrompt->setToolTip(QStringLiteral(
        "When the rebuilt set opens, Live asks whether to save the one it has. The set on disk is the one just built, so Tressom presses Don't "
        "Save for you. Anything changed by hand in Live since its last save is lost with it. Needs an up-to-date bridge, see Settings, Live bridge."));
    // toggled also fires when the box is set from code. Comparing with the model first keeps such
    // a change from being written back to it.
    connect(m_savePrompt, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_live.answersSavePrompt())
            m_live.setAnswersSavePrompt(on);
    });
    auto* promptRow = new QHBoxLayout;
    promptRow->setContentsMargins(12, 0, 12, 0);
    promptRow->addWidget(m_savePrompt);
    return promptRow;
}

QWidget* LiveInspectorContent::buildBridgeBanner()
{
    m_bridgeBannerButton = new QPushButton(QStringLiteral("Update the bridge"));
    connect(m_bridgeBannerButton, &QPushButton::clicked, this, &LiveInspectorContent::updateBridge);
    m_bridgeBanner = bannerRow(QStringLiteral("exclamationmark.triangle"),
        QStringLiteral("The TressomBridge in Ableton is older than this Tressom. Update it, then restart Ableton."), QColor(255, 149, 0),
        m_bridgeBannerButton);
    return m_bridgeBanner;
}

QWidget* LiveInspectorContent::buildOrderBanner()
{
    m_orderBannerButton = new QPushButton(QStringLiteral("Build && Reapply"));
    // The style sheet in the next line selects the button by this name, so the two must be changed
    // together.
    m_orderBannerButton->setObjectName(QStringLiteral("orderBannerBuild"));
    m_orderBannerButton->setStyleSheet(filledStyle(QStringLiteral("QPushButton#orderBannerBuild"), Qt::red));
    m_orderBannerButton->setToolTip(QStringLiteral("Review, then Build & Open in Ableton with the new running order"));
    connect(m_orderBannerButton, &QPushButton::clicked, this, [this] {
        // The callback may be empty; the button then does nothing.
        if (m_callbacks.onBuild)
            m_callbacks.onBuild();
    });
    m_orderBanner = bannerRow(QStringLiteral("arrow.triangle.2.circlepath"),
        QStringLiteral("The running order or an arrangement changed. The open set plays the old one until you rebuild."), Qt::red,
        m_orderBannerButton);
    m_orderPulse = new Pulsing(m_orderBannerButton, Qt::white);
    return m_orderBanner;
}

// The placeholder while no open set can be read.
QWidget* LiveInspectorContent::buildPlaceholder()
{
    const QColor secondary = TextStyles::secondary(palette());
    m_placeholder = new QWidget;
    auto* place = new QVBoxLayout(m_placeholder);
    place->setContentsMargins(16, 16, 16, 16);
    place->setSpacing(10);
    // Together with the stretch at the end this keeps the column in the middle of the page's
    // height.
    place->addStretch(1);
    m_flame = new QLabel;
    m_flame->setAlignment(Qt::AlignHCenter);
    place->addWidget(m_flame);
    auto* openText = inspectorLabel(QStringLiteral("Open a Tressom set in Ableton, then Refresh."), TextStyle::body, secondary);
    openText->setAlignment(Qt::AlignHCenter);
    place->addWidget(openText);
    m_installText = inspectorLabel(QString(), TextStyle::caption, TextStyles::tertiary(palette()));
    m_installText->setWordWrap(true);
    m_installText->setAlignment(Qt::AlignHCenter);
    place->addWidget(m_installText);
    // Install and Update run the same step. The refresh follows directly, so the result shows
    // without waiting for a signal from m_live.
    const auto install = [this] {
        m_live.installBridge();
        refresh();
    };
    m_install = new QPushButton(QStringLiteral("Install the bridge"));
    m_install->setObjectName(QStringLiteral("installBridge"));
    connect(m_install, &QPushButton::clicked, this, install);
    place->addWidget(m_install, 0, Qt::AlignHCenter);
    m_update = new QPushButton(QStringLiteral("Update the bridge"));
    m_update->setToolTip(QStringLiteral("Your installed copy differs from the one this version of Tressom ships"));
    connect(m_update, &QPushButton::clicked, this, install);
    place->addWidget(m_update, 0, Qt::AlignHCenter);
    place->addLayout(buildInstallStatusRow());
    m_refresh = new QPushButton(QStringLiteral("Refresh"));
    // Only asks for a reading; the pane is redrawn when m_live reports a change.
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_live.readScene(); });
    place->addWidget(m_refresh, 0, Qt::AlignHCenter);
    place->addStretch(1);
    return m_placeholder;
}

// Centred at most 420 wide, wrapping as the pane narrows.
QLayout* LiveInspectorContent::buildInstallStatusRow()
{
    m_installStatus = inspectorLabel(QString(), TextStyle::caption, TextStyles::secondary(palette()));
    m_installStatus->setWordWrap(true);
    m_installStatus->setAlignment(Qt::AlignHCenter);
    m_installStatus->setMaximumWidth(420);
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    // With 100 against 1 on either side the label gets about 98 percent of a narrow pane. Once it
    // has reached its maximum width, the two stretches share what is left and keep it centred.
    statusRow->addWidget(m_installStatus, 100);
    statusRow->addStretch(1);
    return statusRow;
}

// While Live opens a built set: its name, never the tracks of the set being closed.
QWidget* LiveInspectorContent::buildOpeningPage()
{
    m_openingPage = new QWidget;
    auto* opening = new QVBoxLayout(m_openingPage);
    opening->setContentsMargins(16, 16, 16, 16);
    opening->addStretch(1);
    m_openingText = inspectorLabel(QString(), TextStyle::body, TextStyles::secondary(palette()));
    m_openingText->setAlignment(Qt::AlignHCenter);
    // A long file name breaks into lines instead of forcing the pane wider.
    m_openingText->setWordWrap(true);
    opening->addWidget(m_openingText);
    auto* openingBar = new QProgressBar;
    openingBar->setRange(0, 0);
    openingBar->setTextVisible(false);
    openingBar->setFixedSize(120, 6);
    opening->addWidget(openingBar, 0, Qt::AlignHCenter);
    opening->addStretch(1);
    return m_openingPage;
}

// The open set: its songs, group tracks, pending songs, the add-song row, its returns and the
// line on what changes when.
QWidget* LiveInspectorContent::buildSetList()
{
    m_scroll = new QScrollArea;
    // The content takes the width of the viewport. As the horizontal bar is switched off, a row
    // that can't shrink far enough would be cut off at the edge.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(14);
    m_songsHeading = inspectorLabel(QStringLiteral("SONGS"), TextStyle::caption, TextStyles::secondary(palette()), true);
    list->addWidget(m_songsHeading);
    // Songs, groups and pending songs each get a widget with a column of its own, so refilling one
    // block can't change the order of the blocks on the page.
    auto* songs = new QWidget;
    m_songsColumn = blockColumn(songs, 14);
    list->addWidget(songs);
    m_groupBlocks = new QWidget;
    m_groupColumn = blockColumn(m_groupBlocks, 14);
    list->addWidget(m_groupBlocks);
    m_pendingBlock = new QWidget;
    m_pendingColumn = blockColumn(m_pendingBlock, 8);
    list->addWidget(m_pendingBlock);
    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    addRow->addWidget(new AddSongButton(m_order));
    addRow->addStretch(1);
    list->addLayout(addRow);
    list->addWidget(buildReturnsBlock());
    QWidget* info = symbolLine(QStringLiteral("info.circle"),
        QStringLiteral("Key, mute, volume, names, sends and section loops change in Live as you touch them. Adding songs, moving sections and "
                       "transitions change on the next Build & Open."),
        TextStyles::tertiary(palette()), &m_info);
    list->addWidget(info);
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    list->addStretch(1);
    // The scroll area owns the content from here on. The layout is already in place, as it should
    // be before this call.
    m_scroll->setWidget(content);
    return m_scroll;
}

// The returns' heading with its Add button; a refresh puts the return rows under it.
QWidget* LiveInspectorContent::buildReturnsBlock()
{
    m_returnsBlock = new QWidget;
    m_returnsColumn = blockColumn(m_returnsBlock, 6);
    auto* returnsHeader = new QHBoxLayout;
    returnsHeader->addWidget(inspectorLabel(QStringLiteral("RETURNS"), TextStyle::caption, TextStyles::secondary(palette()), true));
    returnsHeader->addStretch(1);
    m_addReturn = new QToolButton;
    m_addReturn->setAutoRaise(true);
    m_addReturn->setText(QStringLiteral("Add"));
    m_addReturn->setFont(TextStyles::font(TextStyle::caption));
    m_addReturn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addReturn->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(11, 11), palette().color(QPalette::ButtonText))));
    m_addReturn->setToolTip(QStringLiteral("Add a return track"));
    // A tool button takes focus from Tab alone by default; this adds focus by click. Tab stays
    // included, so collectTabStops still counts the button as a stop.
    m_addReturn->setFocusPolicy(Qt::StrongFocus);
    connect(m_addReturn, &QToolButton::clicked, this, [this] { m_live.addReturn(); });
    returnsHeader->addWidget(m_addReturn);
    // The heading goes in first and is item 0 of the column. Code that clears or refills the
    // return rows has to leave it there.
    m_returnsColumn->addLayout(returnsHeader);
    return m_returnsBlock;
}

LiveInspectorContent::~LiveInspectorContent() = default;

void LiveInspectorContent::setComparison(Comparison comparison)
{
    // The new comparison replaces the old one whole and is shown at once, without a check whether
    // it differs.
    m_comparison = std::move(comparison);
    refresh();
}

bool LiveInspectorContent::orderBannerPulsing() const { return m_orderPulse->isActive(); }

// The first call queues a refresh and further ones return until it has run: five change signals in
// a row lead to one refresh. With this object as the context, the queued call is dropped if the
// pane is destroyed first.
void LiveInspectorContent::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        // A direct refresh in the meantime has cleared the flag and shown the same state, so there
        // is nothing left to do.
        if (m_refreshQueued)
            refresh();
    }, Qt::QueuedConnection);
}

void LiveInspectorContent::refresh()
{
    // Cleared before any work, so a change reported while the refresh runs queues another one.
    m_refreshQueued = false;
    m_touched = 0;
    m_aliases = m_live.titleAliases();
    refreshHeader();
    // Asked before the scene, because a scene can still be held while the next set is opening, and
    // its tracks must not be shown then.
    if (m_live.opening().underWay()) {
        m_openingText->setText(QStringLiteral("Opening ") + m_live.opening().file + QStringLiteral("\u2026"));
        m_stack->setCurrentWidget(m_openingPage);
        return;
    }
    // Both are needed: a scene that is still held after the connection has gone is not listed.
    const bool listed = m_live.scene() && m_live.connected();
    m_stack->setCurrentWidget(listed ? static_cast<QWidget*>(m_scroll) : m_placeholder);
    if (!listed) {
        refreshPlaceholder();
        return;
    }
    const LiveScene& scene = *m_live.scene();
    // Grouped once per refresh, for the song rows and the group blocks alike.
    const auto grouped = groupedTracks(scene);
    refreshSongs(scene, grouped);
    refreshGroupBlocks(scene, grouped);
    refreshPending();
    refreshReturns(scene);
    // Only when parts came or went, and once the current event is handled: opening many groups in
    // a row chains the stops once.
    if (m_tabsDirty && !m_tabsQueued) {
        // Keeps a second refresh from queueing the same work before the first call has run.
        m_tabsQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            // Both flags are cleared before the chaining, so parts that change during it can ask
            // for another round.
            m_tabsQueued = false;
            m_tabsDirty = false;
            orderTabStops();
        }, Qt::QueuedConnection);
    }
    // Reached only when the list was refreshed; the opening page and the placeholder return
    // earlier and add nothing.
    m_touchedTotal += m_touched;
}

void LiveInspectorContent::orderTabStops()
{
    // Rows made after the window join the end of its focus chain; Tab should go down the list
    // as it is shown instead. Only a changed set of stops is chained again.
    std::vector<QPointer<QWidget>> stops;
    stops.reserve(m_tabStops.size());
    // Starts at the pane's own layout and takes in all three pages of the stack, whichever is
    // showing, so a change of page needs no new chaining.
    collectTabStops(layout(), stops);
    // The stored list holds guarded pointers. A stop deleted since has become null there and can't
    // match, even if a new widget was created at the same address.
    if (stops == m_tabStops)
        return;
    // Pairs already in order are left alone: after the first chaining only new parts move.
    QSet<QWidget*> isStop;
    isStop.reserve(qsizetype(stops.size()));
    for (const QPointer<QWidget>& stop : stops)
        isStop.insert(stop);
    for (size_t k = 1; k < stops.size(); ++k) {
        // Looks for the next stop after the previous one, passing over widgets that are none. With
        // the chain A, x, C, B and the wanted order A, B, C, the walk from A meets C, so B is
        // moved behind A. The walk from B then passes x, meets C and changes nothing. The chain is
        // a ring, so a walk that finds no other stop ends where it began.
        QWidget* next = stops[k - 1]->nextInFocusChain();
        while (next != stops[k - 1] && !isStop.contains(next))
            next = next->nextInFocusChain();
        if (next != stops[k])
            QWidget::setTabOrder(stops[k - 1], stops[k]);
    }
    // Kept for the comparison at the next call, and its size for the reserve above.
    m_tabStops = std::move(stops);
}

QWidget* LiveInspectorContent::currentPage() const { return m_stack->currentWidget(); }
