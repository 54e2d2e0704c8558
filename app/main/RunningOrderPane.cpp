/*
 * Lets the user arrange the songs of a set, drop in new ones, reopen recent sets and go on to the
 * review. The model holds the state: its signals run follow(), which rereads it and sets the pane
 * to match, choosing between the list, the empty hint and the Live inspector. Within follow() the
 * comparison with the open Live set comes before the review button, which is styled from its
 * result. Drops reach the pane through an event filter and share one drop index with the list. The
 * Recent menu is rebuilt at each opening from a filter kept in the user defaults.
 */
#include "RunningOrderPane.h"

#include "StatusLine.h"

#include "settings/SettingsView.h"

#include "runningorder/AddSongButton.h"
#include "common/MergeSameTracksToggle.h"
#include "common/Indicators.h"
#include "runningorder/RunningOrderList.h"
#include "runningorder/TransitionPreviewPlayer.h"
#include "livemode/FireGlow.h"
#include "livemode/LiveInlineEditor.h"
#include "livemode/LiveInspectorContent.h"
#include "livemode/LiveModeButton.h"
#include "livemode/LiveOrderComparison.h"
#include "live/ZelkLiveModel.h"
#include "foundation/UserDefaults.h"
#include "model/ZelkModel.h"
#include "ui/ElidingLabel.h"
#include "ui/MenuText.h"
#include "ui/RenderPulse.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"
#include "ui/VisualFocusOrder.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The filter of the Recent menu is stored in two parts: the name of its window and, used only when
// that name is "custom", the earliest date in the seconds Draft::referenceSeconds gives.
const QString windowKey = QStringLiteral("recentsWindow");
const QString cutoffKey = QStringLiteral("recentsCustomCutoff");

// The text is taken as plain, so markup characters in it show as typed. The colour is derived from
// the label's own palette.
QLabel* secondaryLabel(const QString& text, TextStyle style, bool tertiary = false)
{
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setFont(TextStyles::font(style));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, tertiary ? TextStyles::tertiary(p) : TextStyles::secondary(p));
    label->setPalette(p);
    return label;
}

} // namespace

// The sheet only lays out its calendar and buttons. Whoever opens it connects them, as
// openCustomCutoff does, and no date after `today` can be chosen.
CutoffSheet::CutoffSheet(const QDate& start, const QDate& today, const QColor& accent, QWidget* parent)
    : QDialog(parent)
    , m_calendar(new QCalendarWidget)
    , m_cancel(new QPushButton(QStringLiteral("Cancel")))
    , m_apply(new QPushButton(QStringLiteral("Apply")))
{
    setModal(true);
    setFixedWidth(340);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    auto* heading = new QLabel(QStringLiteral("Show recent sets on or after"));
    heading->setFont(TextStyles::font(TextStyle::headline));
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    m_calendar->setMaximumDate(today);
    m_calendar->setSelectedDate(start);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    column->addWidget(m_calendar);
    auto* row = new QHBoxLayout;
    row->addWidget(m_cancel);
    row->addStretch(1);
    m_apply->setDefault(true);
    // The text colour follows the accent's lightness to stay readable: an accent of lightness 0.7
    // gets black text, one of 0.5 gets white.
    m_apply->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border-radius: 5px; padding: 4px 14px; }")
                               .arg(accent.name(), accent.lightnessF() > 0.6 ? QStringLiteral("black") : QStringLiteral("white")));
    row->addWidget(m_apply);
    column->addLayout(row);
}

RunningOrderPane::RunningOrderPane(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_now([] { return QDateTime::currentDateTime(); })
    , m_preview(TransitionPreviewPlayer::create(this))
    , m_dropIndex(new DropIndex(this))
    , m_customDate(QDateTime::currentDateTime())
    , m_cardLabelCache(std::make_shared<QHash<QUrl, QStringList>>())
{
    setObjectName(QStringLiteral("runningOrderPane"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(buildHeader());
    column->addWidget(plainDivider());
    column->addWidget(buildOrderArea(), 1);
    column->addWidget(plainDivider());
    column->addLayout(buildFooter());
    // The header, the order area and the footer have to exist by now, because follow() writes to
    // widgets in all three.
    connectModel();
    // The starting songs are noted so that followItems has something to compare with: a first
    // change that leaves the songs alone then schedules no pass.
    m_songURLs = songURLs();
    m_glow = new FireGlow(m_model, this);
    follow();
}

// The set's name (or the set open in Live) and the count.
QHBoxLayout* RunningOrderPane::buildHeader()
{
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    QFont titleFont = TextStyles::font(TextStyle::title2);
    titleFont.setWeight(QFont::DemiBold);
    m_name = new QLineEdit(m_model.setName());
    m_name->setPlaceholderText(QStringLiteral("Name this set\u2026"));
    m_name->setAccessibleName(QStringLiteral("Set name"));
    m_name->setFrame(false);
    m_name->setFont(titleFont);
    m_name->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    // textEdited comes only from typing, not from setText, so a name that follow() writes into the
    // field is not sent back to the model.
    connect(m_name, &QLineEdit::textEdited, &m_model, [this](const QString& text) { m_model.setSetName(text); });
    header->addWidget(m_name, 1);
    // The flame and the title share the row with the name field; follow() shows either the field
    // or these two, depending on Live mode.
    m_liveFlame = new QLabel;
    header->addWidget(m_liveFlame, 0, Qt::AlignVCenter);
    m_liveTitle = new QLabel;
    m_liveTitle->setFont(titleFont);
    m_liveTitle->setTextFormat(Qt::RichText);
    header->addWidget(m_liveTitle, 1);
    m_count = secondaryLabel(QString(), TextStyle::subheadline);
    header->addWidget(m_count, 0, Qt::AlignBaseline);
    m_liveButton = new LiveModeButton(m_model, m_model.liveModel());
    header->addWidget(m_liveButton, 0, Qt::AlignVCenter);
    return header;
}

// The list, the empty hint or the Live inspector; drops land anywhere in it.
QWidget* RunningOrderPane::buildOrderArea()
{
    m_orderArea = new QWidget;
    m_orderArea->setObjectName(QStringLiteral("orderArea"));
    m_orderArea->setAcceptDrops(true);
    // Drags, drops and resizes of the area are handled in eventFilter, so it can stay a plain
    // QWidget.
    m_orderArea->installEventFilter(this);
    auto* area = new QVBoxLayout(m_orderArea);
    area->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget;
    area->addWidget(m_stack);
    m_list = new RunningOrderList(m_model, m_preview, true, m_dropIndex);
    m_stack->addWidget(m_list);
    m_stack->addWidget(buildEmptyHint());
    m_stack->addWidget(buildInspector());
    // The line belongs to the area but not to its layout: it lies over the current page, and
    // followDropIndex sets its place by hand.
    m_bottomLine = new InsertionLine(m_model, m_orderArea);
    m_bottomLine->hide();
    return m_orderArea;
}

QWidget* RunningOrderPane::buildEmptyHint()
{
    m_empty = new QWidget;
    auto* hint = new QVBoxLayout(m_empty);
    hint->setSpacing(8);
    hint->addStretch(1);
    hint->addWidget(secondaryLabel(QStringLiteral("Drag songs here from your library, or click +."), TextStyle::body), 0, Qt::AlignHCenter);
    hint->addWidget(secondaryLabel(QStringLiteral("Drag rows to reorder once they're in."), TextStyle::subheadline, true), 0, Qt::AlignHCenter);
    hint->addSpacing(6);
    hint->addWidget(new AddSongButton(m_model), 0, Qt::AlignHCenter);
    hint->addStretch(1);
    return m_empty;
}

QWidget* RunningOrderPane::buildInspector()
{
    m_inspector = new QWidget;
    auto* inspector = new QVBoxLayout(m_inspector);
    inspector->setContentsMargins(0, 0, 0, 0);
    m_inspectorText = secondaryLabel(QString(), TextStyle::body);
    m_inspectorText->setWordWrap(true);
    m_inspectorText->setAlignment(Qt::AlignCenter);
    // With a Live model the inspector fills the page and the sentence is hidden for good; without
    // one the sentence is the whole page.
    if (ZelkLiveModel* live = m_model.liveModel()) {
        m_liveInspector = buildLiveInspector(live);
        inspector->addWidget(m_liveInspector, 1);
        m_inspectorText->hide();
        // One comparison per reading of the set, not one per field it publishes.
        connect(live, &ZelkLiveModel::changed, this, [this] {
            if (m_liveFollowQueued)
                return;
            // However many changes arrive before the event loop runs again, the flag lets only the
            // first queue a call: five signals in a row give one follow(). It is cleared before
            // that follow(), so a change raised during it queues another.
            m_liveFollowQueued = true;
            QMetaObject::invokeMethod(this, [this] {
                m_liveFollowQueued = false;
                follow();
            }, Qt::QueuedConnection);
        });
    }
    inspector->addWidget(m_inspectorText, 1);
    return m_inspector;
}

// The inspector's edits of the running order act on the first item of a title.
LiveInspectorContent* RunningOrderPane::buildLiveInspector(ZelkLiveModel* live)
{
    LiveInspectorContent::Callbacks cb;
    cb.bpmForTitle = [this](const QString& key) { return LiveOrderComparison::bpmForTitle(m_model.items(), key); };
    cb.onRemoveSong = [this, live](const LiveSongInfo& song) {
        // The edits below work on a copy of the items and hand the whole copy back through
        // setItems. When no item has the title, nothing is handed back and the model stays as it
        // was.
        std::vector<SetItem> items = m_model.items();
        // A song from Live carries a name and not an item id, so its key is worked out from the
        // name and the title aliases before the running order is searched.
        if (const auto at = LiveOrderComparison::firstWithTitle(items, LiveOrderComparison::liveKey(song.n, live->titleAliases()))) {
            items.erase(items.begin() + std::ptrdiff_t(*at));
            m_model.setItems(items);
        }
    };
    // A pending song is itself an item of the running order, so its id names it exactly and no
    // search by title is needed.
    cb.onRemovePending = [this](const SetItem& item) { m_model.removeItem(item.id); };
    cb.onKeyChanged = [this](const QString& key, int64_t semitones) {
        std::vector<SetItem> items = m_model.items();
        if (const auto at = LiveOrderComparison::firstWithTitle(items, key)) {
            // The new value replaces the stored one and is not added to it: an item at 2 that is
            // given -1 ends at -1, not at 1.
            items[*at].transpose = semitones;
            m_model.setItems(items);
        }
    };
    cb.onSongRenamed = [this](const QString& key, const QString& name) {
        std::vector<SetItem> items = m_model.items();
        if (const auto at = LiveOrderComparison::firstWithTitle(items, key)) {
            items[*at].titleOverride = name;
            m_model.setItems(items);
        }
    };
    // Each editor made here is given the same shared cache, so labels found for one are at hand
    // for the next.
    cb.inlineEditor = [this, live](const LiveSongInfo& song) { return LiveInlineEditor::make(m_model, *live, song, m_cardLabelCache); };
    cb.onBuild = [this] { openSetUp(); };
    cb.preview = m_preview;
    return new LiveInspectorContent(m_model, *live, std::move(cb));
}

// The merge switch, the status line and the build row.
QVBoxLayout* RunningOrderPane::buildFooter()
{
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->setSpacing(8);
    m_merge = new MergeSameTracksToggle(m_model);
    footer->addWidget(m_merge);
    m_status = new StatusLine;
    m_status->textView()->setFont(TextStyles::font(TextStyle::caption));
    QPalette statusPalette = m_status->palette();
    statusPalette.setColor(QPalette::WindowText, TextStyles::secondary(statusPalette));
    m_status->textView()->setPalette(statusPalette);
    m_status->detailsButton()->setFont(TextStyles::font(TextStyle::caption));
    footer->addWidget(m_status);
    footer->addLayout(buildBuildRow());
    return footer;
}

QHBoxLayout* RunningOrderPane::buildBuildRow()
{
    auto* buildRow = new QHBoxLayout;
    buildRow->setSpacing(10);
    m_recent = new QToolButton;
    m_recent->setText(QStringLiteral("Recent"));
    m_recent->setAccessibleName(QStringLiteral("Recent sets"));
    m_recent->setFixedWidth(120);
    m_recent->setPopupMode(QToolButton::InstantPopup);
    m_recentsMenu = new QMenu(m_recent);
    m_recent->setMenu(m_recentsMenu);
    // The menu is filled just before it opens, so its list, its cutoff and the current time are
    // those of that moment.
    connect(m_recentsMenu, &QMenu::aboutToShow, this, &RunningOrderPane::buildRecentsMenu);
    buildRow->addWidget(m_recent);
    buildRow->addStretch(1);
    m_projectFolder = new QCheckBox(QStringLiteral("Project folder"));
    // toggled also fires when code changes the box, which is why follow() blocks the box's signals
    // while it sets it.
    connect(m_projectFolder, &QCheckBox::toggled, &m_model, [this](bool on) { m_model.setAsProject(on); });
    buildRow->addWidget(m_projectFolder);
    buildRow->addWidget(buildWorkingIndicator());
    m_review = new QPushButton(QStringLiteral("Review"));
    m_review->setObjectName(QStringLiteral("reviewButton"));
    m_review->setDefault(true);
    m_review->setAutoDefault(true);
    connect(m_review, &QPushButton::clicked, this, &RunningOrderPane::openSetUp);
    buildRow->addWidget(m_review);
    m_reviewPulse = new Pulsing(m_review, Qt::white);
    m_settings = new QToolButton;
    m_settings->setAutoRaise(true);
    m_settings->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("gearshape.fill"), QSize(16, 16), TextStyles::secondary(palette()))));
    m_settings->setToolTip(QStringLiteral("Click & Guide settings"));
    m_settings->setAccessibleName(QStringLiteral("Click & Guide settings"));
    connect(m_settings, &QToolButton::clicked, this, [this] {
        m_settingsSheet = SettingsView::present(m_model, window());
    });
    buildRow->addWidget(m_settings);
    return buildRow;
}

QWidget* RunningOrderPane::buildWorkingIndicator()
{
    m_working = new QWidget;
    auto* working = new QHBoxLayout(m_working);
    working->setContentsMargins(0, 0, 0, 0);
    working->setSpacing(6);
    auto* spinner = new QProgressBar;
    // A range from 0 to 0 makes the bar a busy indicator with no amount of progress.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(40, 8);
    working->addWidget(spinner);
    m_workingText = secondaryLabel(QString(), TextStyle::caption);
    working->addWidget(m_workingText);
    return m_working;
}

void RunningOrderPane::connectModel()
{
    // These signals share one signature, so a braced list can hold them. A single slot serves them
    // all because follow() rereads the model and does not need to know what changed.
    for (auto signal : { &ZelkModel::itemsChanged, &ZelkModel::setNameChanged, &ZelkModel::statusChanged,
             &ZelkModel::statusNotesChanged, &ZelkModel::asProjectChanged,
             &ZelkModel::mergingChanged, &ZelkModel::preparingReturnsChanged, &ZelkModel::controlIssueChanged,
             &ZelkModel::liveVersionChanged, &ZelkModel::liveModeChanged, &ZelkModel::liveRebuildItemsChanged })
        connect(&m_model, signal, this, &RunningOrderPane::follow);
    // This second connection is for the songs alone: itemsChanged also comes for edits within an
    // item, and followItems tells the two apart.
    connect(&m_model, &ZelkModel::itemsChanged, this, &RunningOrderPane::followItems);
    connect(m_dropIndex, &DropIndex::changed, this, &RunningOrderPane::followDropIndex);
}

RunningOrderPane::~RunningOrderPane() = default;

QColor RunningOrderPane::liveAccent(LiveVersion version) { return LiveModeButton::accent(version); }

QList<QUrl> RunningOrderPane::songURLs() const
{
    QList<QUrl> urls;
    for (const SetItem& item : m_model.songItems())
        urls.append(item.song.id);
    return urls;
}

bool RunningOrderPane::focusNextPrevChild(bool next)
{
    // Inside the main window its content orders Tab for the whole window; alone (a window of its
    // own) the pane does it in the same reading order.
    if (!isWindow())
        return QWidget::focusNextPrevChild(next);
    // When the reading order has no step to offer, Qt's own focus chain takes over.
    return VisualFocusOrder::step(this, next) || QWidget::focusNextPrevChild(next);
}

void RunningOrderPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A widget is shown again each time it returns to view; the pass is scheduled only for the
    // first.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // A timer of zero runs once the event loop is reached again, so the pass is scheduled after
    // this show event is done. With the pane as its context it is dropped if the pane goes first.
    QTimer::singleShot(0, this, [this] { m_model.scheduleControlIssuePass(); });
}

void RunningOrderPane::followItems()
{
    const QList<QUrl> urls = songURLs();
    // The comparison covers order and repeats as well: moving a song or adding it twice schedules
    // a pass, while a new transpose or title leaves the addresses equal and does not.
    if (urls == m_songURLs)
        return;
    m_songURLs = urls;
    m_model.scheduleControlIssuePass();
}

void RunningOrderPane::follow()
{
    const bool live = m_model.liveMode();
    const size_t count = m_model.items().size();
    // setText moves the cursor to the end, so the field is written only when it differs; otherwise
    // typing in the middle of a name would lose its place, since each letter comes back as
    // setNameChanged.
    if (m_name->text() != m_model.setName())
        m_name->setText(m_model.setName());
    m_name->setVisible(!live);
    m_liveTitle->setVisible(live);
    m_liveFlame->setVisible(live);
    if (live) {
        // The open set's name once a scene is read: its file name, else its name, else "Untitled".
        QString title = QStringLiteral("Live");
        // When there is a Live model its scene alone decides, and m_model.live() is asked only
        // without one. Until a scene is read, or when that second source has no path, the title
        // stays "Live".
        if (const ZelkLiveModel* liveModel = m_model.liveModel()) {
            if (const auto& scene = liveModel->scene())
                title = scene->displayName();
        } else if (const auto scene = m_model.live().scene()) {
            if (scene->path)
                title = QFileInfo(*scene->path).fileName();
        }
        // The title and its flame take the accent of the chosen Live version.
        const QColor accent = liveAccent(m_model.liveVersion());
        // The flame is a square as high as the font's ascent, so it grows with the title beside
        // it.
        const int side = QFontMetrics(m_liveTitle->font()).ascent();
        m_liveFlame->setPixmap(SymbolIcon::pixmap(QStringLiteral("flame.fill"), QSize(side, side), accent));
        // The title label reads its text as markup, so the name is escaped: a set called "A<B"
        // shows just so and does not open a tag.
        m_liveTitle->setText(QStringLiteral("<span style=\"color:%1\">%2</span>").arg(accent.name(), title.toHtmlEscaped()));
        // Only a model without a Live link (a test's) shows this instead of the inspector.
        m_inspectorText->setText(QStringLiteral("Live mode on \u201C") + title + QStringLiteral("\u201D."));
    }
    m_count->setText(QStringLiteral("%1 songs").arg(count));
    m_count->setVisible(count > 0);
    // Live mode comes before the count: the inspector shows even for an empty running order.
    // Outside it, one item is enough for the list, and none gives the hint.
    m_stack->setCurrentWidget(live ? m_inspector : count > 0 ? static_cast<QWidget*>(m_list) : m_empty);
    // This has to run before followReview, which takes the button's tint, text colour and pulse
    // from the m_orderDiffers set here.
    followLive();
    m_merge->setVisible(!live && count >= 2);
    // The line shows the first few build notes; its tooltip and details list them all.
    m_status->setStatus(m_model.status(), m_model.statusNotes());
    m_status->setVisible(!m_model.status().isEmpty());
    if (m_projectFolder->isChecked() != m_model.asProject()) {
        // Without the blocker the box would report the change as a click and write the value back
        // to the model it came from.
        const QSignalBlocker block(m_projectFolder);
        m_projectFolder->setChecked(m_model.asProject());
    }
    followReview();
}

QString RunningOrderPane::workingText() const { return m_workingText->text(); }

// The first case that holds decides: a control issue gives red in either mode, then Live mode
// gives the accent or the grey by whether the order differs, and outside Live mode the accent of
// the chosen version is used.
QColor RunningOrderPane::reviewTint() const
{
    if (m_model.controlIssue())
        return QColor(Qt::red);
    if (m_model.liveMode() && m_orderDiffers)
        return liveAccent(m_model.liveVersion());
    if (m_model.liveMode()) {
        // Grey and still while the order matches the open set.
        QColor grey = TextStyles::secondary(palette());
        grey.setAlphaF(0.25);
        return grey;
    }
    return VersionAccent::of(m_model.liveVersion());
}

QColor RunningOrderPane::reviewForeground() const
{
    // These conditions are those that lead reviewTint to its grey, and the two have to change
    // together: white would hardly show on a faint grey, while the other tints carry white.
    if (m_model.liveMode() && !m_model.controlIssue() && !m_orderDiffers)
        return palette().color(QPalette::WindowText);
    return Qt::white;
}

bool RunningOrderPane::reviewPulsing() const { return m_reviewPulse->isActive(); }

void RunningOrderPane::followReview()
{
    // While either kind of work runs, the spinner and its text take the place of the review
    // button, so the review cannot be opened from here.
    const bool busy = m_model.merging() || m_model.preparingReturns();
    m_working->setVisible(busy);
    // When both run at once, preparing the returns is the one named.
    m_workingText->setText(m_model.preparingReturns() ? QStringLiteral("Preparing returns\u2026") : QStringLiteral("Working\u2026"));
    m_review->setVisible(!busy);
    const bool empty = m_model.items().empty();
    const bool issue = m_model.controlIssue();
    m_review->setEnabled(!empty);
    // The empty icon matters: it takes the warning sign away again once the issue is solved.
    m_review->setIcon(issue ? QIcon(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(13, 13), Qt::white)) : QIcon());
    if (issue)
        m_review->setToolTip(QStringLiteral("Control lanes need attention: some won't merge. Open the review."));
    else if (m_model.liveMode())
        m_review->setToolTip(QStringLiteral("Returns, control tracks and transitions, then Build & Open in Ableton."));
    else
        m_review->setToolTip(QStringLiteral("Returns, control tracks and transitions, then Build."));
    const QColor tint = reviewTint();
    // Colours are written with their alpha in front, since the grey tint is translucent: an
    // opacity of 0.25 becomes "#40" before the six colour digits. A plain name() would leave the
    // alpha out and paint it solid.
    m_review->setStyleSheet(QStringLiteral("QPushButton#reviewButton { background: %1; color: %2; border-radius: 6px; padding: 5px 14px; }"
                                           "QPushButton#reviewButton:disabled { color: %3; }")
                                .arg(tint.name(QColor::HexArgb), reviewForeground().name(QColor::HexArgb), TextStyles::tertiary(palette()).name(QColor::HexArgb)));
    // Live mode pulses only while the order differs from the open set.
    m_reviewPulse->setActive(!busy && !empty && (!m_model.liveMode() || m_orderDiffers));
}

void RunningOrderPane::followLive()
{
    ZelkLiveModel* live = m_model.liveModel();
    LiveOrderComparison::State state;
    state.liveMode = m_model.liveMode();
    // The state holds pointers, so these two empty values stand in when there is no Live model.
    // They must live as long as the state is used, to the end of this method.
    const std::optional<LiveScene> none;
    const QSet<QString> noNames;
    state.connected = live && live->connected();
    state.scene = live ? &live->scene() : &none;
    state.items = &m_model.items();
    state.liveRebuildItems = &m_model.liveRebuildItems();
    state.unmatched = live ? &live->unmatched() : &noNames;
    if (live && state.liveMode)
        state.aliases = live->titleAliases();
    m_orderDiffers = LiveOrderComparison::dirty(state);
    // Outside Live mode the inspector is sent nothing; follow() runs on liveModeChanged, so it
    // gets a new comparison when the mode is entered.
    if (m_liveInspector && state.liveMode)
        m_liveInspector->setComparison({ m_orderDiffers, LiveOrderComparison::pending(state), LiveOrderComparison::removed(state) });
    if (m_glow)
        m_glow->setActive(state.liveMode);
}

void RunningOrderPane::followDropIndex()
{
    const std::optional<int> at = m_dropIndex->value();
    // A drop index names the place before an item, so the number of items stands for the place
    // after the last: with 5 items, 5 is the bottom and 4 is still above the last one.
    const bool bottom = at && *at == int(m_model.items().size());
    // The line serves the hint and the inspector; while the list is the current page it stays
    // hidden.
    m_bottomLine->setVisible(bottom && m_stack->currentWidget() != m_list);
    if (bottom) {
        const int h = m_bottomLine->sizeHint().height();
        m_bottomLine->setGeometry(12, m_orderArea->height() - 4 - h, std::max(0, m_orderArea->width() - 24), h);
        m_bottomLine->raise();
    }
}

bool RunningOrderPane::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_orderArea) {
        switch (event->type()) {
        case QEvent::DragEnter: {
            auto* drag = static_cast<QDragEnterEvent*>(event);
            // Qt sends moves and the drop only to a widget that accepted the enter, so a drag
            // without text ends its business with the area here.
            if (drag->mimeData()->hasText()) {
                drag->acceptProposedAction();
                paneDropTargeted(true);
            }
            return true;
        }
        case QEvent::DragMove: {
            auto* drag = static_cast<QDragMoveEvent*>(event);
            if (drag->mimeData()->hasText())
                drag->acceptProposedAction();
            return true;
        }
        case QEvent::DragLeave:
            paneDropTargeted(false);
            return true;
        case QEvent::Drop: {
            auto* drop = static_cast<QDropEvent*>(event);
            // A drop without text gives an empty list; dropOnPane then takes nothing but still
            // clears the drop index.
            const QStringList texts = drop->mimeData()->hasText() ? QStringList { drop->mimeData()->text() } : QStringList {};
            if (dropOnPane(texts))
                drop->acceptProposedAction();
            else
                drop->ignore();
            return true;
        }
        case QEvent::Resize:
            // No layout holds the bottom line, so it is placed again for the new size. The event
            // then goes on to the area, whose own layout needs it too.
            followDropIndex();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool RunningOrderPane::dropOnPane(const QStringList& texts)
{
    bool taken = false;
    for (const QString& text : texts) {
        // Each text is first offered as an item's payload for the end of the order, and only if
        // that is refused as a song. The size is read anew for each text, so a second one goes
        // after the first.
        if (m_model.dropItemPayload(text, int64_t(m_model.items().size())))
            taken = true;
        else if (m_model.insertDroppedSong(text))
            taken = true;
    }
    // A drop is not followed by a leave event, so the index is cleared here, whether or not
    // anything was taken.
    m_dropIndex->set(std::nullopt);
    return taken;
}

void RunningOrderPane::paneDropTargeted(bool inside)
{
    // The pane stands only for the place at the end. Entering sets it when no place is chosen yet,
    // and leaving takes back that place alone: with 5 items an index of 5 is cleared, but a 2 set
    // elsewhere stays.
    const int count = int(m_model.items().size());
    if (inside) {
        if (!m_dropIndex->value())
            m_dropIndex->set(count);
    } else if (m_dropIndex->value() == count) {
        m_dropIndex->set(std::nullopt);
    }
}

void RunningOrderPane::openSetUp()
{
    // Without a function set for opening windows the request does nothing.
    if (m_openWindow)
        m_openWindow(QStringLiteral("setupReview"));
}

// ---- Recent sets

QString RunningOrderPane::recentsWindowRaw() const { return m_model.defaults().stringValue(windowKey).value_or(QStringLiteral("all")); }

// With nothing stored this is 0, which recentsCutoff takes as no date chosen.
double RunningOrderPane::recentsCustomCutoff() const { return m_model.defaults().doubleValue(cutoffKey).value_or(0); }

// No value means no limit. That is the result for "all", for a name not known here, and for
// "custom" while no date above 0 is stored.
std::optional<QDateTime> RunningOrderPane::recentsCutoff(const QDateTime& now, const QString& window, double customCutoff)
{
    // The steps back are calendar steps in local time and not fixed numbers of days: a month
    // before 31 March is the last day of February, 28 or 29.
    const QDateTime local = now.toLocalTime();
    if (window == QStringLiteral("week"))
        return local.addDays(-7);
    if (window == QStringLiteral("month"))
        return local.addMonths(-1);
    if (window == QStringLiteral("year"))
        return local.addYears(-1);
    if (window == QStringLiteral("custom") && customCutoff > 0)
        return Draft::fromReferenceSeconds(customCutoff);
    return std::nullopt;
}

QString RunningOrderPane::abbreviatedDate(const QDateTime& date) { return QLocale().toString(date.toLocalTime().date(), QStringLiteral("MMM d, yyyy")); }

QString RunningOrderPane::recentsWindowLabel(const QString& window, const std::optional<QDateTime>& cutoff)
{
    if (window == QStringLiteral("week"))
        return QStringLiteral("Past week");
    if (window == QStringLiteral("month"))
        return QStringLiteral("Past month");
    if (window == QStringLiteral("year"))
        return QStringLiteral("Past year");
    // The cutoff is used for this window alone; without one the label invites a choice and names
    // no date.
    if (window == QStringLiteral("custom"))
        return cutoff ? QStringLiteral("Since ") + abbreviatedDate(*cutoff) : QStringLiteral("Custom\u2026");
    return QStringLiteral("All time");
}

// The clock is a function asked at each call, so the cutoff moves on while the pane stays open.
std::optional<QDateTime> RunningOrderPane::recentsCutoff() const { return recentsCutoff(m_now(), recentsWindowRaw(), recentsCustomCutoff()); }

QString RunningOrderPane::recentsWindowLabel() const { return recentsWindowLabel(recentsWindowRaw(), recentsCutoff()); }

// A draft named "Sunday" with 1 entry and no date gives "Sunday, 1 song"; with 3 entries saved on
// 5 March 2024 it gives "Sunday, 3 songs", a middle dot and "Mar 5, 2024".
QString RunningOrderPane::recentRowTitle(const Draft& draft)
{
    const size_t n = draft.entries.size();
    QString title = (draft.setName.isEmpty() ? QStringLiteral("Untitled") : draft.setName) + QStringLiteral(", ") + QString::number(n)
        + QStringLiteral(" song") + (n == 1 ? QString() : QStringLiteral("s"));
    if (draft.savedAt)
        title += QStringLiteral(" \u00B7 ") + abbreviatedDate(*draft.savedAt);
    return title;
}

void RunningOrderPane::buildRecentsMenu()
{
    QMenu* menu = m_recentsMenu;
    // The menu object is reused for each opening, so the old entries have to go first or they
    // would pile up.
    menu->clear();
    QAction* open = menu->addAction(QStringLiteral("Open a Set\u2026"));
    open->setToolTip(QStringLiteral("Open a set Tressom built, even on a computer that didn't build it"));
    connect(open, &QAction::triggered, this, [this] { m_model.openSet(); });
    QAction* import = menu->addAction(QStringLiteral("Import a Transfer\u2026"));
    import->setToolTip(QStringLiteral("Bring in a zip made with Transfer: its songs join your library and the set opens here"));
    connect(import, &QAction::triggered, this, [this] { m_model.importTransfer(); });
    // A QMenu does not show its actions' tooltips unless told to.
    menu->setToolTipsVisible(true);
    menu->addSeparator();

    const std::optional<QDateTime> cutoff = recentsCutoff();
    bool any = false;
    for (const Draft& draft : m_model.recents()) {
        // Under a cutoff a draft with no date is left out, since it cannot be shown to be recent
        // enough; one saved exactly at the cutoff stays. Without a cutoff all are listed.
        if (cutoff && (!draft.savedAt || *draft.savedAt < *cutoff))
            continue;
        any = true;
        QAction* row = menu->addAction(MenuText::shownAsIs(recentRowTitle(draft)));
        // The draft is captured by value: the click comes after this loop, when the list it was
        // read from may have changed.
        connect(row, &QAction::triggered, this, [this, draft] { m_model.openDraft(draft); });
    }
    // An empty list has two causes, told apart here: no recent sets at all, or none within the
    // window, which for "month" reads "None in past month".
    if (!any) {
        const QString text = m_model.recents().empty() ? QStringLiteral("No recent sets") : QStringLiteral("None in ") + recentsWindowLabel().toLower();
        menu->addAction(text)->setEnabled(false);
    }
    if (!m_model.hasCreatedSet())
        return;
    menu->addSeparator();
    QMenu* show = menu->addMenu(QStringLiteral("Show: ") + recentsWindowLabel());
    const QString stored = recentsWindowRaw();
    const QIcon check(SymbolIcon::pixmap(QStringLiteral("checkmark"), QSize(14, 14), palette().color(QPalette::WindowText)));
    // The first of each pair is stored and must be a name recentsCutoff knows; "all" matches none
    // of its cases and so sets no limit. The second is only shown.
    const std::pair<const char*, const char*> windows[] = { { "week", "Past week" }, { "month", "Past month" }, { "year", "Past year" }, { "all", "All time" } };
    for (const auto& [value, title] : windows) {
        QAction* choice = show->addAction(QString::fromLatin1(title));
        const QString raw = QString::fromLatin1(value);
        choice->setProperty("marked", raw == stored);
        if (raw == stored)
            choice->setIcon(check);
        connect(choice, &QAction::triggered, this, [this, raw] { setRecentsWindow(raw); });
    }
    show->addSeparator();
    QAction* custom = show->addAction(QStringLiteral("Custom date\u2026"));
    custom->setProperty("marked", stored == QStringLiteral("custom"));
    if (stored == QStringLiteral("custom"))
        custom->setIcon(check);
    connect(custom, &QAction::triggered, this, &RunningOrderPane::openCustomCutoff);
}

// Storing the name is enough: the menu reads it when it is next built.
void RunningOrderPane::setRecentsWindow(const QString& window) { m_model.defaults().setString(windowKey, window); }

void RunningOrderPane::openCustomCutoff()
{
    const QDateTime now = m_now();
    // The calendar opens on the limit in force: with "week" on 15 March it starts at 8 March, and
    // with no limit at today.
    m_customDate = recentsCutoff().value_or(now);
    auto* sheet = new CutoffSheet(m_customDate.toLocalTime().date(), now.toLocalTime().date(), VersionAccent::of(m_model.liveVersion()), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_cutoffSheet = sheet;
    // Only the day comes from the calendar, and the time of day is kept: from 8 March 14:30,
    // choosing the 2nd gives 2 March 14:30. The sheet set its starting date before this
    // connection, so opening it changes nothing.
    connect(sheet->calendar(), &QCalendarWidget::selectionChanged, this, [this, sheet] {
        m_customDate = QDateTime(sheet->calendar()->selectedDate(), m_customDate.toLocalTime().time());
    });
    connect(sheet->cancelButton(), &QPushButton::clicked, this, &RunningOrderPane::cancelCutoff);
    connect(sheet->applyButton(), &QPushButton::clicked, this, &RunningOrderPane::applyCutoff);
    // open() returns at once, so the outcome arrives through the two buttons connected above.
    sheet->open();
}

void RunningOrderPane::applyCutoff()
{
    // The date and the name are stored together, as "custom" filters nothing without a date.
    // recentsCutoff turns the seconds back with fromReferenceSeconds.
    m_model.defaults().setDouble(cutoffKey, Draft::referenceSeconds(m_customDate));
    m_model.defaults().setString(windowKey, QStringLiteral("custom"));
    if (m_cutoffSheet)
        m_cutoffSheet->close();
}

void RunningOrderPane::cancelCutoff()
{
    // The chosen day was kept only in m_customDate, so closing without storing leaves the filter
    // as it was; the next opening sets that member anew.
    if (m_cutoffSheet)
        m_cutoffSheet->close();
}
