#include "LiveInspectorContent.h"

#include "runningorder/AddSongButton.h"
#include "runningorder/ClickLoopCard.h"
#include "runningorder/TransitionView.h"
#include "document/LoopNames.h"
#include "document/SetTitles.h"
#include "document/TrackElements.h"
#include "live/BridgeCopy.h"
#include "LiveMemberRow.h"
#include "LiveModeButton.h"
#include "LiveMuteButton.h"
#include "LiveOrderComparison.h"
#include "LiveRoutingChip.h"
#include "LiveSongEditSheet.h"
#include "LiveSongRow.h"
#include "NameField.h"
#include "RetireWidget.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "render/ClickLoopRender.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

QLabel* inspectorLabel(const QString& text, TextStyle style, const QColor& color, bool bold = false)
{
    auto* l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    QFont f = TextStyles::font(style);
    if (bold)
        f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, color);
    l->setPalette(p);
    return l;
}

QToolButton* symbolButton(const QString& symbol, const QColor& color, const QString& help)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(14, 14), color)));
    b->setToolTip(help);
    b->setFocusPolicy(Qt::StrongFocus);
    return b;
}

QString filledStyle(const QString& selector, const QColor& fill)
{
    return QStringLiteral("%1 { background: %2; color: white; border-radius: 5px; padding: 3px 10px; } %1:focus { border: 1px solid palette(highlight); }")
        .arg(selector, fill.name(QColor::HexArgb));
}

// A label with a symbol in front, wrapping.
QWidget* symbolLine(const QString& symbol, const QString& text, const QColor& color, QLabel** textOut = nullptr)
{
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(5);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(symbol, QSize(12, 12), color));
    row->addWidget(icon, 0, Qt::AlignTop);
    QLabel* words = inspectorLabel(text, TextStyle::caption, color);
    words->setWordWrap(true);
    row->addWidget(words, 1);
    if (textOut)
        *textOut = words;
    return box;
}

// A rounded card behind a block.
class Card : public QWidget {
public:
    Card(double alpha, bool dashedRed = false)
        : m_alpha(alpha)
        , m_dashed(dashedRed)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_dashed) {
            QColor red(Qt::red);
            red.setAlphaF(0.35f);
            QPen pen(red, 1);
            pen.setDashPattern({ 4, 3 });
            p.setPen(pen);
            p.setBrush(Qt::NoBrush);
        } else {
            QColor fill = TextStyles::secondary(palette());
            fill.setAlphaF(float(m_alpha));
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
        }
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    }

private:
    double m_alpha;
    bool m_dashed;
};

std::map<QString, std::vector<LiveTrackInfo>> groupedTracks(const LiveScene& scene)
{
    std::map<QString, std::vector<LiveTrackInfo>> grouped;
    for (const LiveTrackInfo& track : scene.tracks)
        if (!track.g.isEmpty())
            grouped[track.g].push_back(track);
    return grouped;
}

QColor accentOf(const ZelkModel& order) { return LiveModeButton::accent(order.liveVersion()); }

// The widgets Tab can reach, in the order the layouts show them (hidden ones too: Tab skips
// those by itself).
void collectTabStops(QLayout* layout, std::vector<QPointer<QWidget>>& out);
void collectTabStops(QWidget* widget, std::vector<QPointer<QWidget>>& out)
{
    if ((widget->focusPolicy() & Qt::TabFocus) && !widget->focusProxy())
        out.emplace_back(widget);
    if (auto* area = qobject_cast<QScrollArea*>(widget); area && area->widget())
        collectTabStops(area->widget(), out);
    else if (widget->layout())
        collectTabStops(widget->layout(), out);
}
void collectTabStops(QLayout* layout, std::vector<QPointer<QWidget>>& out)
{
    for (int k = 0; k < layout->count(); ++k) {
        QLayoutItem* item = layout->itemAt(k);
        if (QWidget* widget = item->widget())
            collectTabStops(widget, out);
        else if (QLayout* inner = item->layout())
            collectTabStops(inner, out);
    }
}

} // namespace

// One song of the list: its card (song row or click-loop card) and the junction under it.
struct LiveInspectorContent::Entry {
    QWidget* box = nullptr;
    QVBoxLayout* column = nullptr;
    LiveSongRow* row = nullptr;
    ClickLoopCard* loop = nullptr;
    // What the click-loop card was made for.
    std::optional<LiveSongInfo> loopSong;
    std::optional<SetItem> loopItem;
    int loopNumber = 0;
    bool loopRemovable = false;
    bool loopRenames = false;
    QString loopLock;
    QWidget* junction = nullptr;
    std::optional<std::pair<SetItem, SetItem>> junctionPair;
};

struct LiveInspectorContent::GroupBlock {
    QWidget* box = nullptr;
    QToolButton* chevron = nullptr;
    QLabel* name = nullptr;
    LiveRoutingChip* chip = nullptr;
    LiveMuteButton* mute = nullptr;
    QWidget* members = nullptr;
    QVBoxLayout* membersColumn = nullptr;
    std::map<int64_t, LiveMemberRow*> rows;
    LiveTrackInfo track;
};

struct LiveInspectorContent::ReturnRow {
    QWidget* box = nullptr;
    NameField* field = nullptr;
    QToolButton* trash = nullptr;
    LiveReturnInfo info;
};

LiveInspectorContent::LiveInspectorContent(ZelkModel& order, ZelkLiveModel& live, Callbacks callbacks, QWidget* parent)
    : QWidget(parent)
    , m_order(order)
    , m_live(live)
    , m_callbacks(std::move(callbacks))
{
    setObjectName(QStringLiteral("liveInspector"));
    const QColor secondary = TextStyles::secondary(palette());
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    // Header: status, spinner, undo, re-read.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(12, 8, 12, 0);
    m_status = inspectorLabel(QString(), TextStyle::caption, secondary);
    header->addWidget(m_status, 1);
    m_spinner = new QProgressBar;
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
    column->addLayout(header);

    m_savePrompt = new QCheckBox(QStringLiteral("Answer Live's save prompt with Don't Save on Build && Open"));
    m_savePrompt->setFont(TextStyles::font(TextStyle::caption));
    m_savePrompt->setToolTip(QStringLiteral(
        "When the rebuilt set opens, Live asks whether to save the one it has. The set on disk is the one just built, so Tressom presses Don't "
        "Save for you. Anything changed by hand in Live since its last save is lost with it. Needs an up-to-date bridge, see Settings, Live bridge."));
    connect(m_savePrompt, &QCheckBox::toggled, this, [this](bool on) {
        if (on != m_live.answersSavePrompt())
            m_live.setAnswersSavePrompt(on);
    });
    auto* promptRow = new QHBoxLayout;
    promptRow->setContentsMargins(12, 0, 12, 0);
    promptRow->addWidget(m_savePrompt);
    column->addLayout(promptRow);

    const QColor orange(255, 149, 0);
    m_bridgeBanner = new QWidget;
    auto* bridgeRow = new QHBoxLayout(m_bridgeBanner);
    bridgeRow->setContentsMargins(12, 0, 12, 0);
    bridgeRow->setSpacing(10);
    bridgeRow->addWidget(symbolLine(QStringLiteral("exclamationmark.triangle"),
                             QStringLiteral("The TressomBridge in Ableton is older than this Tressom. Update it, then restart Ableton."), orange),
        1);
    m_bridgeBannerButton = new QPushButton(QStringLiteral("Update the bridge"));
    connect(m_bridgeBannerButton, &QPushButton::clicked, this, &LiveInspectorContent::updateBridge);
    bridgeRow->addWidget(m_bridgeBannerButton);
    column->addWidget(m_bridgeBanner);

    m_orderBanner = new QWidget;
    auto* orderRow = new QHBoxLayout(m_orderBanner);
    orderRow->setContentsMargins(12, 0, 12, 0);
    orderRow->setSpacing(10);
    orderRow->addWidget(symbolLine(QStringLiteral("arrow.triangle.2.circlepath"),
                            QStringLiteral("The running order or an arrangement changed. The open set plays the old one until you rebuild."), Qt::red),
        1);
    m_orderBannerButton = new QPushButton(QStringLiteral("Build && Reapply"));
    m_orderBannerButton->setObjectName(QStringLiteral("orderBannerBuild"));
    m_orderBannerButton->setStyleSheet(filledStyle(QStringLiteral("QPushButton#orderBannerBuild"), Qt::red));
    m_orderBannerButton->setToolTip(QStringLiteral("Review, then Build & Open in Ableton with the new running order"));
    connect(m_orderBannerButton, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onBuild)
            m_callbacks.onBuild();
    });
    orderRow->addWidget(m_orderBannerButton);
    m_orderPulse = new Pulsing(m_orderBannerButton, Qt::white);
    column->addWidget(m_orderBanner);

    m_stack = new QStackedWidget;
    column->addWidget(m_stack, 1);

    // The placeholder while no open set can be read.
    m_placeholder = new QWidget;
    auto* place = new QVBoxLayout(m_placeholder);
    place->setContentsMargins(16, 16, 16, 16);
    place->setSpacing(10);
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
    m_install = new QPushButton(QStringLiteral("Install the bridge"));
    m_install->setObjectName(QStringLiteral("installBridge"));
    connect(m_install, &QPushButton::clicked, this, [this] {
        m_live.installBridge();
        refresh();
    });
    place->addWidget(m_install, 0, Qt::AlignHCenter);
    m_update = new QPushButton(QStringLiteral("Update the bridge"));
    m_update->setToolTip(QStringLiteral("Your installed copy differs from the one this version of Tressom ships"));
    connect(m_update, &QPushButton::clicked, this, [this] {
        m_live.installBridge();
        refresh();
    });
    place->addWidget(m_update, 0, Qt::AlignHCenter);
    m_installStatus = inspectorLabel(QString(), TextStyle::caption, secondary);
    m_installStatus->setWordWrap(true);
    m_installStatus->setAlignment(Qt::AlignHCenter);
    m_installStatus->setMaximumWidth(420);
    // Centred at most 420 wide, wrapping as the pane narrows.
    auto* statusRow = new QHBoxLayout;
    statusRow->addStretch(1);
    statusRow->addWidget(m_installStatus, 100);
    statusRow->addStretch(1);
    place->addLayout(statusRow);
    m_refresh = new QPushButton(QStringLiteral("Refresh"));
    connect(m_refresh, &QPushButton::clicked, this, [this] { m_live.readScene(); });
    place->addWidget(m_refresh, 0, Qt::AlignHCenter);
    place->addStretch(1);
    m_stack->addWidget(m_placeholder);

    // While Live opens a built set: its name, never the tracks of the set being closed.
    m_openingPage = new QWidget;
    auto* opening = new QVBoxLayout(m_openingPage);
    opening->setContentsMargins(16, 16, 16, 16);
    opening->addStretch(1);
    m_openingText = inspectorLabel(QString(), TextStyle::body, secondary);
    m_openingText->setAlignment(Qt::AlignHCenter);
    m_openingText->setWordWrap(true);
    opening->addWidget(m_openingText);
    auto* openingBar = new QProgressBar;
    openingBar->setRange(0, 0);
    openingBar->setTextVisible(false);
    openingBar->setFixedSize(120, 6);
    opening->addWidget(openingBar, 0, Qt::AlignHCenter);
    opening->addStretch(1);
    m_stack->addWidget(m_openingPage);

    // The open set.
    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(12, 12, 12, 12);
    list->setSpacing(14);
    m_songsHeading = inspectorLabel(QStringLiteral("SONGS"), TextStyle::caption, secondary, true);
    list->addWidget(m_songsHeading);
    auto* songs = new QWidget;
    m_songsColumn = new QVBoxLayout(songs);
    m_songsColumn->setContentsMargins(0, 0, 0, 0);
    m_songsColumn->setSpacing(14);
    list->addWidget(songs);
    m_groupBlocks = new QWidget;
    m_groupColumn = new QVBoxLayout(m_groupBlocks);
    m_groupColumn->setContentsMargins(0, 0, 0, 0);
    m_groupColumn->setSpacing(14);
    list->addWidget(m_groupBlocks);

    m_pendingBlock = new QWidget;
    m_pendingColumn = new QVBoxLayout(m_pendingBlock);
    m_pendingColumn->setContentsMargins(0, 0, 0, 0);
    m_pendingColumn->setSpacing(8);
    list->addWidget(m_pendingBlock);

    auto* addRow = new QHBoxLayout;
    addRow->setSpacing(6);
    addRow->addWidget(new AddSongButton(m_order));
    addRow->addStretch(1);
    list->addLayout(addRow);

    m_returnsBlock = new QWidget;
    m_returnsColumn = new QVBoxLayout(m_returnsBlock);
    m_returnsColumn->setContentsMargins(0, 0, 0, 0);
    m_returnsColumn->setSpacing(6);
    auto* returnsHeader = new QHBoxLayout;
    returnsHeader->addWidget(inspectorLabel(QStringLiteral("RETURNS"), TextStyle::caption, secondary, true));
    returnsHeader->addStretch(1);
    m_addReturn = new QToolButton;
    m_addReturn->setAutoRaise(true);
    m_addReturn->setText(QStringLiteral("Add"));
    m_addReturn->setFont(TextStyles::font(TextStyle::caption));
    m_addReturn->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_addReturn->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(11, 11), palette().color(QPalette::ButtonText))));
    m_addReturn->setToolTip(QStringLiteral("Add a return track"));
    m_addReturn->setFocusPolicy(Qt::StrongFocus);
    connect(m_addReturn, &QToolButton::clicked, this, [this] { m_live.addReturn(); });
    returnsHeader->addWidget(m_addReturn);
    m_returnsColumn->addLayout(returnsHeader);
    list->addWidget(m_returnsBlock);

    QWidget* info = symbolLine(QStringLiteral("info.circle"),
        QStringLiteral("Key, mute, volume, names, sends and section loops change in Live as you touch them. Adding songs, moving sections and "
                       "transitions change on the next Build & Open."),
        TextStyles::tertiary(palette()), &m_info);
    list->addWidget(info);
    list->addStretch(1);
    m_scroll->setWidget(content);
    m_stack->addWidget(m_scroll);

    // A reading of the set publishes several fields one after the other: one refresh for all.
    connect(&m_live, &ZelkLiveModel::changed, this, &LiveInspectorContent::scheduleRefresh);
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::liveRebuildItemsChanged, &ZelkModel::liveVersionChanged })
        connect(&m_order, signal, this, &LiveInspectorContent::refresh);
    refresh();
}

LiveInspectorContent::~LiveInspectorContent() = default;

void LiveInspectorContent::setComparison(Comparison comparison)
{
    m_comparison = std::move(comparison);
    refresh();
}

QString LiveInspectorContent::titleKey(const QString& name) const { return LiveOrderComparison::liveKey(name, m_aliases); }

std::optional<QUuid> LiveInspectorContent::firstItemIdWithTitle(const QString& key) const
{
    const auto at = LiveOrderComparison::firstWithTitle(m_order.items(), key);
    if (!at)
        return std::nullopt;
    return m_order.items()[*at].id;
}

bool LiveInspectorContent::orderBannerPulsing() const { return m_orderPulse->isActive(); }

void LiveInspectorContent::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    checkBridge();
}

void LiveInspectorContent::checkBridge()
{
    m_live.readScene();
    m_bridgeStale = m_live.bridgeInstalled() ? !BridgeCopy::identical(m_live) : false;
    refresh();
}

void LiveInspectorContent::updateBridge()
{
    m_live.installBridge();
    m_bridgeStale = !BridgeCopy::identical(m_live);
    refresh();
}

void LiveInspectorContent::reread()
{
    if (!m_order.liveRebuildItems().isEmpty() || m_comparison.dirty) {
        m_live.readScene();
        return;
    }
    m_live.readScene(m_order.adoptOpenSetWeakly());
}

void LiveInspectorContent::toggleSongTracks(const QString& id)
{
    if (!m_expanded.remove(id))
        m_expanded.insert(id);
    refresh();
}

void LiveInspectorContent::toggleGroupTrack(const QString& name) { toggleSongTracks(name); }

void LiveInspectorContent::toggleSections(const LiveSongInfo& song)
{
    const QString id = song.identity();
    if (m_sectionsOpen.remove(id)) {
        refresh();
        return;
    }
    m_sectionsOpen.insert(id);
    m_live.readSections(song);
    refresh();
}

void LiveInspectorContent::setSemitones(const LiveSongInfo& song, int64_t semitones)
{
    const QString key = titleKey(song.n);
    const std::optional<double> bpm = m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt;
    m_live.setSongKey(song, semitones, bpm);
    if (m_callbacks.onKeyChanged)
        m_callbacks.onKeyChanged(key, semitones);
}

void LiveInspectorContent::editSong(const LiveSongInfo& song)
{
    if (m_sheet)
        return;
    m_sheet = new LiveSongEditSheet(song, m_live.bridgeIsCurrent(), song.hasGroup(),
        [this, song](const QString& name, bool aup) { applySongEdit(song, name, aup); }, this,
        !m_live.scene() || m_live.scene()->renamesLocators());
    m_sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_sheet, &QDialog::finished, this, [this] { m_sheet = nullptr; });
    m_sheet->open();
}

void LiveInspectorContent::applySongEdit(const LiveSongInfo& song, const QString& name, bool aup)
{
    const QString key = titleKey(song.n);
    if (name != song.n && m_live.bridgeIsCurrent()) {
        const std::optional<QUuid> id = firstItemIdWithTitle(key);
        QPointer<ZelkModel> order(&m_order);
        m_live.renameSong(song, name, std::nullopt, [order, id] {
            if (!order || !id)
                return;
            QSet<QUuid> ids = order->liveRebuildItems();
            ids.insert(*id);
            order->setLiveRebuildItems(ids);
        });
        if (m_callbacks.onSongRenamed)
            m_callbacks.onSongRenamed(key, SetTitles::cleanTitle(name));
    }
    if (song.hasGroup() && aup != song.aup)
        m_live.setTransposeMethod(song, aup, m_callbacks.bpmForTitle ? m_callbacks.bpmForTitle(key) : std::nullopt);
}

void LiveInspectorContent::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        if (m_refreshQueued)
            refresh();
    }, Qt::QueuedConnection);
}

void LiveInspectorContent::refresh()
{
    m_refreshQueued = false;
    m_touched = 0;
    m_aliases = m_live.titleAliases();
    refreshHeader();
    if (m_live.opening().underWay()) {
        m_openingText->setText(QStringLiteral("Opening ") + m_live.opening().file + QStringLiteral("\u2026"));
        m_stack->setCurrentWidget(m_openingPage);
        return;
    }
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
        m_tabsQueued = true;
        QMetaObject::invokeMethod(this, [this] {
            m_tabsQueued = false;
            m_tabsDirty = false;
            orderTabStops();
        }, Qt::QueuedConnection);
    }
    m_touchedTotal += m_touched;
}

void LiveInspectorContent::orderTabStops()
{
    // Rows made after the window join the end of its focus chain; Tab should go down the list
    // as it is shown instead. Only a changed set of stops is chained again.
    std::vector<QPointer<QWidget>> stops;
    stops.reserve(m_tabStops.size());
    collectTabStops(layout(), stops);
    if (stops == m_tabStops)
        return;
    // Pairs already in order are left alone: after the first chaining only new parts move.
    QSet<QWidget*> isStop;
    isStop.reserve(qsizetype(stops.size()));
    for (const QPointer<QWidget>& stop : stops)
        isStop.insert(stop);
    for (size_t k = 1; k < stops.size(); ++k) {
        QWidget* next = stops[k - 1]->nextInFocusChain();
        while (next != stops[k - 1] && !isStop.contains(next))
            next = next->nextInFocusChain();
        if (next != stops[k])
            QWidget::setTabOrder(stops[k - 1], stops[k]);
    }
    m_tabStops = std::move(stops);
}

void LiveInspectorContent::refreshHeader()
{
    // While Live opens a set, what it had before is no longer what it plays: no green, and no
    // banner about the set being closed.
    const bool opening = m_live.opening().underWay();
    const bool connected = m_live.connected() && !opening;
    m_status->setText(m_live.status());
    QPalette p = m_status->palette();
    p.setColor(QPalette::WindowText,
        m_live.statusWarns() ? QColor(255, 149, 0) : connected ? QColor(52, 199, 89) : TextStyles::secondary(palette()));
    m_status->setPalette(p);
    m_spinner->setVisible(m_live.busy());
    // Live's undo would act on whatever set it has while it opens another.
    m_undo->setEnabled(connected);
    const bool waiting = !m_order.liveRebuildItems().isEmpty() || m_comparison.dirty;
    m_reread->setToolTip(waiting ? QStringLiteral("Re-read the open set. The running order keeps the changes waiting on Build & Reapply.")
                                 : QStringLiteral("Re-read the open set"));
    m_savePrompt->setVisible(m_live.connected());
    if (m_savePrompt->isChecked() != m_live.answersSavePrompt()) {
        const QSignalBlocker block(m_savePrompt);
        m_savePrompt->setChecked(m_live.answersSavePrompt());
    }
    m_bridgeBanner->setVisible(connected && m_bridgeStale);
    const bool changed = m_comparison.dirty && connected;
    m_orderBanner->setVisible(changed);
    m_orderPulse->setActive(changed);
}

void LiveInspectorContent::refreshPlaceholder()
{
    QColor accent = accentOf(m_order);
    QColor faint = accent;
    faint.setAlphaF(0.6f);
    m_flame->setPixmap(SymbolIcon::pixmap(QStringLiteral("flame"), QSize(34, 34), faint));
    const bool installed = m_live.bridgeInstalled();
    m_installText->setText(installed
            ? QStringLiteral("The TressomBridge control surface is installed. In Ableton, choose it under Settings, Link, Tempo & MIDI, Control Surface.")
            : QStringLiteral("The TressomBridge control surface isn't in your Ableton User Library yet."));
    m_install->setVisible(!installed);
    m_install->setStyleSheet(filledStyle(QStringLiteral("QPushButton#installBridge"), accent));
    // The copy check reads three small files; the placeholder is refreshed only on the Live
    // model's changes, never per paint.
    m_update->setVisible(installed && !BridgeCopy::identical(m_live));
    m_installStatus->setText(m_live.installStatus());
    m_installStatus->setVisible(!m_live.installStatus().isEmpty());
}

QWidget* LiveInspectorContent::junctionFor(Entry& entry, const std::optional<QUuid>& itemId)
{
    std::optional<std::pair<SetItem, SetItem>> pair;
    const std::vector<SetItem>& items = m_order.items();
    if (itemId && m_callbacks.preview)
        for (size_t k = 0; k + 1 < items.size(); ++k)
            if (items[k].id == *itemId) {
                pair.emplace(items[k], items[k + 1]);
                break;
            }
    if (pair == entry.junctionPair && (entry.junction != nullptr) == pair.has_value())
        return entry.junction;
    retireWidget(entry.junction);
    entry.junction = nullptr;
    entry.junctionPair = pair;
    if (!pair)
        return nullptr;
    TransitionView::Inputs in(pair->first, pair->second);
    in.transition = pair->second.transition;
    const QUuid toId = pair->second.id;
    QPointer<ZelkModel> order(&m_order);
    in.onPick = [order, toId](const SongTransition& chosen) {
        if (!order)
            return;
        std::vector<SetItem> items = order->items();
        for (SetItem& item : items) {
            if (item.id != toId)
                continue;
            if (item.transition == chosen)
                return;
            item.transition = chosen;
            order->setItems(items);
            QSet<QUuid> ids = order->liveRebuildItems();
            ids.insert(toId);
            order->setLiveRebuildItems(ids);
            return;
        }
    };
    in.preview = m_callbacks.preview;
    in.crossfadeAvailable = m_order.ownTemplateHasGroups() ? m_order.templateSharesTracks() : m_order.collapseToOneGroup();
    in.context = m_order.rowContext();
    in.live = true;
    entry.junction = new TransitionView(std::move(in));
    m_tabsDirty = true;
    entry.column->addWidget(entry.junction);
    return entry.junction;
}

void LiveInspectorContent::refreshSongs(const LiveScene& scene, const std::map<QString, std::vector<LiveTrackInfo>>& grouped)
{
    const std::vector<LiveSongInfo> songs = scene.songList();
    m_songsHeading->setVisible(!songs.empty());
    const std::vector<SetItem>& items = m_order.items();
    const QColor accent = accentOf(m_order);
    std::map<QString, std::unique_ptr<Entry>> entries;
    std::vector<QString> order;
    for (size_t i = 0; i < songs.size(); ++i) {
        const LiveSongInfo& song = songs[i];
        const QString id = song.identity();
        if (entries.count(id))
            continue; // one entry per id
        const QString key = titleKey(song.n);
        std::optional<QUuid> itemId;
        std::optional<SetItem> item;
        if (const auto at = LiveOrderComparison::firstWithTitle(items, key)) {
            itemId = items[*at].id;
            item = items[*at];
        }
        std::unique_ptr<Entry> entry;
        if (auto found = m_entries.find(id); found != m_entries.end()) {
            entry = std::move(found->second);
            m_entries.erase(found);
        }
        else {
            entry = std::make_unique<Entry>();
            m_tabsDirty = true;
            entry->box = new QWidget;
            entry->column = new QVBoxLayout(entry->box);
            entry->column->setContentsMargins(0, 0, 0, 0);
            entry->column->setSpacing(6);
        }
        const int number = int(i) + 1;
        // A click-loop song that matches an ordinary item of the order is that song: its row.
        if (song.isClickLoop() && (!item || item->isClickLoop())) {
            retireWidget(entry->row);
            entry->row = nullptr;
            const bool itemLoop = item && item->isClickLoop();
            const bool removable = itemLoop && !m_comparison.removed.contains(key);
            const bool renames = itemLoop && m_live.bridgeIsCurrent() && scene.renamesLocators();
            // Its name and key are its locator's name, which this Live keeps as it is.
            const QString lock = itemLoop && !scene.renamesLocators()
                ? QStringLiteral("This Live can't rename locators: rename the click loop in Live.")
                : QString();
            if (!entry->loop || entry->loopSong != song || entry->loopItem != (itemLoop ? item : std::nullopt) || entry->loopNumber != number
                || entry->loopRemovable != removable || entry->loopRenames != renames || entry->loopLock != lock) {
                retireWidget(entry->loop);
                entry->loopSong = song;
                entry->loopItem = itemLoop ? item : std::nullopt;
                entry->loopNumber = number;
                entry->loopRemovable = removable;
                entry->loopRenames = renames;
                entry->loopLock = lock;
                ClickLoopCard::Binding binding;
                std::function<void(const QString&, const QString&)> onLiveNameKey;
                if (!itemLoop) {
                    // Shown only: a loop made from the song's own name and key.
                    auto loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
                    loop.clickLoopName = song.n;
                    loop.clickLoopKey = song.locatorKey().value_or(QString());
                    const SetItem shown = SetItem::makeClickLoop(loop, QUuid::createUuid());
                    binding.read = [shown] { return shown; };
                    binding.write = [](const SetItem&) {};
                } else {
                    QPointer<ZelkModel> model(&m_order);
                    const QUuid loopId = *itemId;
                    const SetItem fallback = SetItem::makeClickLoop(TemplateSongBuilder::ArrangedSection::makeClickLoop(1), QUuid::createUuid());
                    binding.read = [model, loopId, fallback] {
                        if (model)
                            for (const SetItem& it : model->items())
                                if (it.id == loopId)
                                    return it;
                        return fallback;
                    };
                    binding.write = [model, loopId](const SetItem& changed) {
                        if (!model)
                            return;
                        std::vector<SetItem> all = model->items();
                        for (SetItem& it : all)
                            if (it.id == loopId) {
                                it = changed;
                                model->setItems(all);
                                return;
                            }
                    };
                    if (renames) {
                        QPointer<ZelkLiveModel> live(&m_live);
                        onLiveNameKey = [live, model, song, loopId](const QString& name, const QString& key) {
                            if (!live)
                                return;
                            auto loop = TemplateSongBuilder::ArrangedSection::makeClickLoop(1);
                            loop.clickLoopName = name;
                            live->renameSong(song, ArrangementRenderer::loopName(loop), ArrangementRenderer::clickLoopLabel(key, song.loc), [model, loopId] {
                                if (!model)
                                    return;
                                QSet<QUuid> ids = model->liveRebuildItems();
                                ids.insert(loopId);
                                model->setLiveRebuildItems(ids);
                            });
                        };
                    }
                }
                const LiveSongInfo removing = song;
                entry->loop = new ClickLoopCard(binding, number, removable,
                    [this, removing] {
                        if (m_callbacks.onRemoveSong)
                            m_callbacks.onRemoveSong(removing);
                    },
                    onLiveNameKey, m_order);
                entry->loop->lockName(lock);
                entry->column->insertWidget(0, entry->loop);
                ++m_touched;
                m_tabsDirty = true;
            }
        } else {
            retireWidget(entry->loop);
            entry->loop = nullptr;
            LiveSongRow::Inputs in;
            in.song = song;
            in.number = number;
            in.item = item;
            if (song.hasGroup())
                for (const LiveTrackInfo& track : scene.tracks)
                    if (track.i == song.gi) {
                        in.groupTrack = track;
                        break;
                    }
            if (song.hasGroup() && m_expanded.contains(id))
                if (auto members = grouped.find(song.g); members != grouped.end())
                    in.members = members->second;
            in.returns = scene.returns;
            in.expanded = m_expanded.contains(id);
            in.sectionsOpen = m_sectionsOpen.contains(id);
            if (const auto failure = m_live.laneFailures().find(id); failure != m_live.laneFailures().end())
                in.sectionFailure = failure->second;
            in.removed = m_comparison.removed.contains(key);
            in.unmatched = m_live.unmatched().contains(key);
            if (auto orig = m_live.origKeys().find(song.n); orig != m_live.origKeys().end())
                in.origKeyEntry = orig->second;
            in.version = m_order.liveVersion();
            if (item)
                in.badge = m_order.versionTagColor(item->song);
            if (!entry->row) {
                LiveSongRow::Callbacks cb;
                cb.toggleTracks = [this](const LiveSongInfo& s) { toggleSongTracks(s.identity()); };
                cb.toggleSections = [this](const LiveSongInfo& s) { toggleSections(s); };
                cb.edit = [this](const LiveSongInfo& s) { editSong(s); };
                cb.setSemitones = [this](const LiveSongInfo& s, int64_t semis) { setSemitones(s, semis); };
                cb.groupMute = [this](const LiveTrackInfo& group) { m_live.setMute(group.i, !group.m); };
                cb.remove = [this](const LiveSongInfo& s) {
                    if (m_callbacks.onRemoveSong)
                        m_callbacks.onRemoveSong(s);
                };
                cb.inlineEditor = [this](const LiveSongInfo& s) -> QWidget* { return m_callbacks.inlineEditor ? m_callbacks.inlineEditor(s) : nullptr; };
                QPointer<ZelkLiveModel> live(&m_live);
                cb.members.onMute = [live](int64_t i, bool muted) { if (live) live->setMute(i, muted); };
                cb.members.onDb = [live](int64_t i, double db) { if (live) live->setTrackDecibels(i, db); };
                cb.members.onVolume = [live](int64_t i, double v) {
                    if (!live)
                        return;
                    live->setVolumeLocally(i, v);
                    live->commitVolume(i);
                };
                cb.members.onRename = [live](int64_t i, const QString& name) { if (live) live->renameTrack(i, name); };
                cb.members.onToggleSend = [live](int64_t i, int64_t r) { if (live) live->setSend(i, r); };
                entry->row = new LiveSongRow(in, accent, std::move(cb));
                entry->column->insertWidget(0, entry->row);
                ++m_touched;
                m_tabsDirty = true;
            } else {
                entry->row->setAccent(accent);
                const int parts = entry->row->partsChanged();
                if (entry->row->update(in))
                    ++m_touched;
                if (entry->row->partsChanged() != parts)
                    m_tabsDirty = true;
            }
        }
        junctionFor(*entry, itemId);
        entries[id] = std::move(entry);
        order.push_back(id);
    }
    for (auto& [id, gone] : m_entries) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_entries = std::move(entries);
    if (order != m_entryOrder) {
        for (const QString& id : order)
            m_songsColumn->removeWidget(m_entries[id]->box);
        for (const QString& id : order)
            m_songsColumn->addWidget(m_entries[id]->box);
        m_entryOrder = order;
        m_tabsDirty = true;
    }
}

void LiveInspectorContent::refreshGroupBlocks(const LiveScene& scene, const std::map<QString, std::vector<LiveTrackInfo>>& grouped)
{
    const bool shown = !scene.songList().empty() && scene.hasUngroupedSongs();
    m_groupBlocks->setVisible(shown);
    std::map<QString, std::unique_ptr<GroupBlock>> blocks;
    if (shown) {
        for (const LiveTrackInfo& track : scene.groupTracks()) {
            if (blocks.count(track.n))
                continue;
            std::unique_ptr<GroupBlock> block;
            if (auto found = m_groups.find(track.n); found != m_groups.end()) {
                block = std::move(found->second);
                m_groups.erase(found);
            }
            else {
                block = std::make_unique<GroupBlock>();
                m_tabsDirty = true;
                block->box = new Card(0.06);
                auto* column = new QVBoxLayout(block->box);
                column->setContentsMargins(8, 8, 8, 8);
                column->setSpacing(6);
                auto* head = new QHBoxLayout;
                block->chevron = symbolButton(QStringLiteral("chevron.right"), TextStyles::secondary(palette()), QString());
                const QString name = track.n;
                connect(block->chevron, &QToolButton::clicked, this, [this, name] { toggleGroupTrack(name); });
                head->addWidget(block->chevron);
                head->addWidget(inspectorLabel(QStringLiteral("TRACKS"), TextStyle::caption, TextStyles::secondary(palette()), true));
                block->name = inspectorLabel(track.n, TextStyle::caption, TextStyles::tertiary(palette()));
                head->addWidget(block->name);
                head->addStretch(1);
                block->chip = new LiveRoutingChip(QString());
                head->addWidget(block->chip);
                GroupBlock* raw = block.get();
                block->mute = new LiveMuteButton(track.m, [this, raw] { m_live.setMute(raw->track.i, !raw->track.m); });
                head->addWidget(block->mute);
                column->addLayout(head);
                block->members = new QWidget;
                block->membersColumn = new QVBoxLayout(block->members);
                block->membersColumn->setContentsMargins(22, 0, 0, 0);
                block->membersColumn->setSpacing(6);
                column->addWidget(block->members);
                m_groupColumn->addWidget(block->box);
            }
            block->track = track;
            const bool open = m_expanded.contains(track.n);
            block->chevron->setIcon(QIcon(SymbolIcon::pixmap(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QSize(11, 11),
                TextStyles::secondary(palette()))));
            block->chip->setDest(LiveMemberRow::routingSummary(track, scene.returns));
            block->mute->setMuted(track.m);
            block->members->setVisible(open);
            std::map<int64_t, LiveMemberRow*> rows;
            if (open)
                if (auto members = grouped.find(track.n); members != grouped.end())
                    for (const LiveTrackInfo& member : members->second) {
                        LiveMemberRow* row = nullptr;
                        if (auto f = block->rows.find(member.i); f != block->rows.end()) {
                            row = f->second;
                            block->rows.erase(f);
                            row->setAccent(accentOf(m_order));
                            if (row->update(member, scene.returns))
                                ++m_touched;
                        } else {
                            QPointer<ZelkLiveModel> live(&m_live);
                            LiveMemberRow::Callbacks cb;
                            cb.onMute = [live](int64_t i, bool muted) { if (live) live->setMute(i, muted); };
                            cb.onDb = [live](int64_t i, double db) { if (live) live->setTrackDecibels(i, db); };
                            cb.onVolume = [live](int64_t i, double v) {
                                if (!live)
                                    return;
                                live->setVolumeLocally(i, v);
                                live->commitVolume(i);
                            };
                            cb.onRename = [live](int64_t i, const QString& n) { if (live) live->renameTrack(i, n); };
                            cb.onToggleSend = [live](int64_t i, int64_t r) { if (live) live->setSend(i, r); };
                            row = new LiveMemberRow(member, scene.returns, accentOf(m_order), cb);
                            block->membersColumn->addWidget(row);
                            ++m_touched;
                            m_tabsDirty = true;
                        }
                        rows[member.i] = row;
                    }
            for (auto& [i, gone] : block->rows) {
                retireWidget(gone);
                m_tabsDirty = true;
            }
            block->rows = std::move(rows);
            blocks[track.n] = std::move(block);
        }
    }
    for (auto& [name, gone] : m_groups) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_groups = std::move(blocks);
}

void LiveInspectorContent::refreshPending()
{
    std::vector<std::pair<QUuid, QString>> shown;
    for (const SetItem& item : m_comparison.pending)
        shown.emplace_back(item.id, item.song.title);
    m_pendingBlock->setVisible(!shown.empty());
    if (shown == m_pendingShown)
        return;
    m_pendingShown = shown;
    m_tabsDirty = true;
    delete m_pendingPulse;
    m_pendingPulse = nullptr;
    while (QLayoutItem* old = m_pendingColumn->takeAt(0)) {
        if (old->widget())
            retireWidget(old->widget());
        else if (old->layout()) {
            while (QLayoutItem* inner = old->layout()->takeAt(0)) {
                retireWidget(inner->widget());
                delete inner;
            }
        }
        delete old;
    }
    if (shown.empty())
        return;
    auto* header = new QWidget;
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 0, 0, 0);
    headerRow->addWidget(inspectorLabel(QStringLiteral("NOT IN THE OPEN SET YET"), TextStyle::caption, Qt::red, true));
    headerRow->addStretch(1);
    auto* build = new QPushButton(QStringLiteral("Build && Reapply"));
    build->setObjectName(QStringLiteral("pendingBuild"));
    build->setStyleSheet(filledStyle(QStringLiteral("QPushButton#pendingBuild"), Qt::red));
    connect(build, &QPushButton::clicked, this, [this] {
        if (m_callbacks.onBuild)
            m_callbacks.onBuild();
    });
    headerRow->addWidget(build);
    m_pendingColumn->addWidget(header);
    m_pendingPulse = new Pulsing(build, Qt::white);
    m_pendingPulse->setActive(true);

    for (const SetItem& item : m_comparison.pending) {
        auto* row = new Card(0, true);
        row->setObjectName(QStringLiteral("pendingRow"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* plus = new QLabel;
        plus->setPixmap(SymbolIcon::pixmap(QStringLiteral("plus.circle.fill"), QSize(16, 16), Qt::red));
        line->addWidget(plus);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        QString title = item.song.title;
        texts->addWidget(inspectorLabel(title.replace(QLatin1Char('_'), QLatin1Char('/')), TextStyle::headline, palette().color(QPalette::WindowText)));
        QStringList second;
        if (item.song.artist)
            second << *item.song.artist;
        if (const auto key = item.song.keyLabel())
            second << *key;
        texts->addWidget(inspectorLabel(second.join(QStringLiteral(" \u00B7 ")), TextStyle::caption, TextStyles::secondary(palette())));
        line->addLayout(texts, 1);
        QLabel* added = inspectorLabel(QStringLiteral("added"), TextStyle::caption2, palette().color(QPalette::WindowText));
        added->setStyleSheet(QStringLiteral("QLabel { background: rgba(255,0,0,46); border-radius: 8px; padding: 2px 6px; font-weight: 500; }"));
        line->addWidget(added);
        QToolButton* back = symbolButton(QStringLiteral("xmark.circle.fill"), TextStyles::secondary(palette()), QStringLiteral("Take it back out of the running order"));
        back->setObjectName(QStringLiteral("takeBack"));
        const SetItem taken = item;
        connect(back, &QToolButton::clicked, this, [this, taken] {
            if (m_callbacks.onRemovePending)
                m_callbacks.onRemovePending(taken);
        });
        line->addWidget(back);
        m_pendingColumn->addWidget(row);
    }
}

void LiveInspectorContent::refreshReturns(const LiveScene& scene)
{
    std::map<int64_t, std::unique_ptr<ReturnRow>> rows;
    std::vector<int64_t> order;
    for (const LiveReturnInfo& ret : scene.returns) {
        if (rows.count(ret.i))
            continue;
        std::unique_ptr<ReturnRow> row;
        if (auto found = m_returns.find(ret.i); found != m_returns.end()) {
            row = std::move(found->second);
            m_returns.erase(found);
        }
        else {
            row = std::make_unique<ReturnRow>();
            m_tabsDirty = true;
            row->box = new QWidget;
            auto* line = new QHBoxLayout(row->box);
            line->setContentsMargins(0, 0, 0, 0);
            auto* arrow = new QLabel;
            arrow->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.turn.down.right"), QSize(12, 12), TextStyles::secondary(palette())));
            line->addWidget(arrow);
            const int64_t index = ret.i;
            QPointer<ZelkLiveModel> live(&m_live);
            row->field = new NameField(LiveMemberRow::returnLabel(ret.n), accentOf(m_order), [live, index](const QString& name) {
                if (live)
                    live->renameReturn(index, name);
            });
            line->addWidget(row->field, 1);
            row->trash = symbolButton(QStringLiteral("trash"), TextStyles::secondary(palette()), QStringLiteral("Remove this return track"));
            connect(row->trash, &QToolButton::clicked, this, [live, index] {
                if (live)
                    live->deleteReturn(index);
            });
            line->addWidget(row->trash);
        }
        row->info = ret;
        row->field->setAccent(accentOf(m_order));
        row->field->setName(LiveMemberRow::returnLabel(ret.n));
        rows[ret.i] = std::move(row);
        order.push_back(ret.i);
    }
    for (auto& [i, gone] : m_returns) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_returns = std::move(rows);
    if (order != m_returnOrder) {
        for (int64_t i : order)
            m_returnsColumn->removeWidget(m_returns[i]->box);
        for (int64_t i : order)
            m_returnsColumn->addWidget(m_returns[i]->box);
        m_returnOrder = order;
        m_tabsDirty = true;
    }
}

QWidget* LiveInspectorContent::currentPage() const { return m_stack->currentWidget(); }

std::vector<LiveSongRow*> LiveInspectorContent::songRows() const
{
    std::vector<LiveSongRow*> rows;
    for (const QString& id : m_entryOrder)
        if (auto found = m_entries.find(id); found != m_entries.end() && found->second->row)
            rows.push_back(found->second->row);
    return rows;
}

LiveSongRow* LiveInspectorContent::songRow(const QString& id) const
{
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second->row;
}

QWidget* LiveInspectorContent::songEntry(const QString& id) const
{
    const auto found = m_entries.find(id);
    return found == m_entries.end() ? nullptr : found->second->box;
}

std::vector<NameField*> LiveInspectorContent::returnFields() const
{
    std::vector<NameField*> out;
    for (int64_t i : m_returnOrder)
        out.push_back(m_returns.at(i)->field);
    return out;
}

std::vector<QToolButton*> LiveInspectorContent::returnTrashButtons() const
{
    std::vector<QToolButton*> out;
    for (int64_t i : m_returnOrder)
        out.push_back(m_returns.at(i)->trash);
    return out;
}
