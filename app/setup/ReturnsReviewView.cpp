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

namespace {

// A menu button's label: the name cut at its tail, room, then the trailing parts; the parts take
// no clicks, the button under them does.
ElidingLabel* buttonLabel(QToolButton* button, const QString& nameObject, const QString& text, TextStyle style, int spacing,
                          std::initializer_list<QWidget*> trailing)
{
    auto* label = new QHBoxLayout(button);
    label->setContentsMargins(6, 2, 6, 2);
    label->setSpacing(spacing);
    auto* name = new ElidingLabel;
    name->setObjectName(nameObject);
    name->setFont(TextStyles::font(style));
    name->setText(text);
    name->setMinimumWidth(0);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->addWidget(name, 1);
    label->addSpacing(2);
    for (QWidget* part : trailing) {
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
        label->addWidget(part);
    }
    button->setMinimumHeight(label->sizeHint().height());
    return name;
}

QIcon symbol(const QString& name, const QColor& color, int size = 12)
{
    return QIcon(SymbolIcon::pixmap(name, QSize(size, size), color));
}

// A song header's lead: its chevron in a frame 10 wide, then a dot 9 by 9 in the song's colour.
QIcon songHeaderLead(const QString& chevron, const QColor& chevronColor, const QColor& songColor)
{
    const int width = 10 + 6 + 9;
    QPixmap pixmap(width * 2, 10 * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawPixmap(QRectF(0.5, 0.5, 9, 9), SymbolIcon::pixmap(chevron, QSize(9, 9), chevronColor), QRectF());
    painter.setPen(Qt::NoPen);
    painter.setBrush(songColor);
    painter.drawEllipse(QRectF(16, 0.5, 9, 9));
    return QIcon(pixmap);
}

QIcon dotIcon(const QColor& color, int size = 8)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawEllipse(QRectF(0, 0, size, size));
    return QIcon(pixmap);
}

QString rgba(const QColor& color, double alpha)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(alpha);
}

} // namespace

// ---- RouteDot

RouteDot::RouteDot(int diameter, QColor fill, bool ringed, QWidget* parent)
    : QAbstractButton(parent)
    , m_diameter(diameter)
    , m_fill(std::move(fill))
    , m_ringed(ringed)
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::NoFocus);
}

QSize RouteDot::sizeHint() const { return QSize(m_diameter + 2, m_diameter + 2); }

void RouteDot::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlphaF(0.3f);
    painter.setPen(m_ringed ? QPen(ring, 1) : Qt::NoPen);
    if (hasFocus())
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.setBrush(m_fill);
    painter.drawEllipse(QRectF(1, 1, m_diameter, m_diameter));
}

// ---- ColorSwatch

ColorSwatch::ColorSwatch(int64_t color, Border border, QColor accent, QWidget* parent)
    : QAbstractButton(parent)
    , m_color(color)
    , m_border(border)
    , m_accent(std::move(accent))
{
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    if (border == Border::shared) {
        m_pulse = new PulsingBorder(QColor(255, 149, 0), this);
        m_pulse->setGeometry(2, 2, 13, 13);
    }
}

bool ColorSwatch::isPulsing() const { return m_pulse && m_pulse->pulse()->spec().active; }

QSize ColorSwatch::sizeHint() const { return QSize(17, 17); }

void ColorSwatch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(2, 2, 13, 13);
    painter.setPen(Qt::NoPen);
    painter.setBrush(AbletonPalette::color(int(m_color)));
    painter.drawRoundedRect(square, 3, 3);
    QColor line;
    double width = 1;
    switch (m_border) {
    case Border::shared:
        // Drawn by the pulsing border over the square.
        line = Qt::transparent;
        width = 2;
        break;
    case Border::differs:
        line = m_accent;
        width = 2;
        break;
    case Border::faint:
        line = palette().color(QPalette::WindowText);
        line.setAlphaF(0.25f);
        break;
    }
    painter.setPen(QPen(line, width));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(square.adjusted(width / 2, width / 2, -width / 2, -width / 2), 3, 3);
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRoundedRect(QRectF(0.5, 0.5, 16, 16), 4, 4);
    }
}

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
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    // The usual room between buttons; the window's style would set them edge to edge.
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(SetupPageParts::label(QStringLiteral("Returns"), TextStyle::title2, false, QFont::Bold));
    m_intro->setWordWrap(true);
    titles->addWidget(m_intro);
    header->addLayout(titles, 1);
    m_trackRules->setToolTip(QStringLiteral("The names, groups, order and colors this app remembers between sets, and your default returns for "
                                            "each place you play"));
    m_applyRules = new QToolButton;
    m_applyRules->setObjectName(QStringLiteral("applyReturnRules"));
    auto* placesMenu = new QMenu(m_applyRules);
    placesMenu->setObjectName(QStringLiteral("applyRulesMenu"));
    connect(m_applyRules, &QToolButton::clicked, this, &ReturnsReviewView::applyActivePlace);
    header->addWidget(m_applyRules, 0, Qt::AlignTop);
    for (auto signal : { &ZelkModel::returnDefaultsChanged, &ZelkModel::activeReturnDefaultIDChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::refreshApplyRules);
    header->addWidget(m_trackRules, 0, Qt::AlignTop);
    connect(m_trackRules, &QPushButton::clicked, this, &ReturnsReviewView::openTrackRules);
    column->addLayout(header);
    column->addWidget(plainDivider());

    // Output row.
    auto* outputs = new QHBoxLayout;
    outputs->setContentsMargins(16, 8, 16, 8);
    outputs->setSpacing(6);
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
    column->addLayout(outputs);
    column->addWidget(plainDivider());
    for (QComboBox* picker : { m_clickPicker, m_guidePicker })
        connect(picker, &QComboBox::activated, this, [this, picker](int index) {
            const auto output = AudioOutput::fromRawValue(picker->itemData(index).toString());
            if (!output)
                return;
            if (picker == m_clickPicker)
                m_review.setClickOutput(*output);
            else
                m_review.setGuideOutput(*output);
        });

    // Working area: preparing, routing or empty.
    auto* preparing = new QVBoxLayout(m_preparing);
    preparing->addStretch(1);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setFixedSize(120, 8);
    preparing->addWidget(spinner, 0, Qt::AlignHCenter);
    auto* preparingText = SetupPageParts::label(QStringLiteral("Preparing returns\u2026"), TextStyle::callout, true);
    preparing->addWidget(preparingText, 0, Qt::AlignHCenter);
    preparing->addStretch(1);
    column->addWidget(m_preparing, 1);

    // The routing row: the left column scrolls on its own beside the final returns, and the
    // line layer lies over both.
    auto* columns = new QHBoxLayout(m_routing);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    m_leftScroll = new QScrollArea;
    m_leftScroll->setObjectName(QStringLiteral("leftColumnScroll"));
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
    m_rightColumn->setContentsMargins(0, 24, 24, 24);
    m_rightColumn->setSpacing(10);
    m_rightScroll->setWidget(right);
    columns->addWidget(m_leftScroll, 3);
    columns->addWidget(m_rightScroll, 2);
    m_canvas = new RoutingCanvas(m_dots, [this] { return RouteLines::lines(m_review, m_collapsed, m_focused); }, m_routing);
    m_canvas->setObjectName(QStringLiteral("routingCanvas"));
    m_canvas->watchScrollArea(m_leftScroll);
    m_canvas->watchScrollArea(m_rightScroll);
    column->addWidget(m_routing, 1);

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
    column->addWidget(m_empty, 1);

    column->addWidget(plainDivider());
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setContentsMargins(16, 6, 16, 6);
    summaryRow->addWidget(m_summary);
    summaryRow->addStretch(1);
    column->addLayout(summaryRow);

    for (auto signal : { &ZelkModel::familyOrderPrefChanged, &ZelkModel::trackGroupAssignChanged, &ZelkModel::trackOrderChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::scheduleRefresh);
    for (auto signal : { &ZelkModel::finalReturnsChanged, &ZelkModel::songReturnRowsChanged, &ZelkModel::songTrackRowsChanged,
             &ZelkModel::preparingReturnsChanged, &ZelkModel::collapseToOneGroupChanged, &ZelkModel::setBaseChanged,
             &ZelkModel::ownTemplateInfoChanged, &ZelkModel::clickOutputChanged, &ZelkModel::guideOutputChanged,
             &ZelkModel::outputCountChanged, &ZelkModel::trackColorsChanged, &ZelkModel::nameColorDefaultChanged,
             &ZelkModel::noShiftByNameChanged, &ZelkModel::trackMergeChanged, &ZelkModel::keepSeparateChanged, &ZelkModel::itemsChanged,
             &ZelkModel::liveVersionChanged, &ZelkModel::stemsOutputChanged })
        connect(&m_model, signal, this, &ReturnsReviewView::scheduleRefresh);
    refreshNow();
}

ReturnsReviewView::~ReturnsReviewView()
{
    closePopover();
    m_model.rememberReturnPlan();
}

QString ReturnsReviewView::introText(bool ownTemplateHasGroups, bool collapseToOneGroup)
{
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
    if (m_typing)
        return;
    // Many lists change in one step of the model: the page is redrawn once after them.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QTimer::singleShot(0, this, [this] {
        if (m_refreshQueued)
            refreshNow();
    });
}

void ReturnsReviewView::refreshNow()
{
    m_refreshQueued = false;
    refreshFrame();
    rebuildRouting();
    if (m_pendingTransition) {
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
    if (Motion::reduceMotion() || !m_routing->isVisible())
        return;
    // A transition still running ends here: the picture of before is the rows as they are.
    if (m_transition) {
        delete m_transition;
        m_canvas->setLinesOpacity(1);
    }
    m_pendingTransition = PendingTransition { m_leftScroll->viewport()->grab(), style };
}

void ReturnsReviewView::dropPendingTransitionLater()
{
    // Queued after the rebuild a change schedules; a change that changed nothing leaves the
    // picture unused.
    QTimer::singleShot(0, this, [this] { m_pendingTransition.reset(); });
}

QVariantAnimation* ReturnsReviewView::dropMarkMotion(const QString& name) const
{
    TrackDropTarget* target = m_categoryRows.value(name);
    return target ? target->findChild<QVariantAnimation*>(QStringLiteral("dropMarkMotion")) : nullptr;
}

void ReturnsReviewView::refreshFrame()
{
    m_intro->setText(introText(m_model.ownTemplateHasGroups(), m_model.collapseToOneGroup()));
    for (QComboBox* picker : { m_clickPicker, m_guidePicker }) {
        const QSignalBlocker quiet(picker);
        picker->clear();
        const AudioOutput current = picker == m_clickPicker ? m_model.clickOutput() : m_model.guideOutput();
        for (const AudioOutput& output : m_review.outputPickerChoices()) {
            picker->addItem(output.label(), output.rawValue());
            if (output == current)
                picker->setCurrentIndex(picker->count() - 1);
        }
    }
    const bool preparing = m_model.preparingReturns();
    refreshApplyRules();
    m_preparing->setVisible(preparing);
    m_routing->setVisible(!preparing && !m_model.finalReturns().empty());
    m_empty->setVisible(!preparing && m_model.finalReturns().empty());
    // Without returns the build plays every group to the stems output.
    m_emptyText->setText(QStringLiteral("These songs have no return tracks: every song plays through its groups straight to ")
        + m_model.stemsOutput().label() + QLatin1Char('.'));
    m_summary->setText(QString::number(m_model.songReturnRows().size()) + QStringLiteral(" song returns \u2192 ")
        + QString::number(m_model.finalReturns().size()) + QStringLiteral(" final"));
}

void ReturnsReviewView::clearRows()
{
    for (QVBoxLayout* layout : { m_leftColumn, m_rightColumn })
        while (QLayoutItem* item = layout->takeAt(0)) {
            if (QWidget* w = item->widget())
                delete w;
            delete item;
        }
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
    clearRows();
    if (m_model.preparingReturns() || m_model.finalReturns().empty())
        return;
    const QHash<int64_t, QSet<QString>> usage = m_review.colorUsage();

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
    m_leftColumn->addStretch(1);

    m_rightColumn->addWidget(SetupPageParts::label(QStringLiteral("Returns"), TextStyle::headline));
    const auto finals = m_model.finalReturns();
    for (size_t i = 0; i < finals.size(); ++i)
        m_rightColumn->addWidget(finalReturnRow(finals[i], int(i)));
    m_rightColumn->addWidget(addReturnControl());
    m_rightColumn->addStretch(1);
    m_canvas->raise();
    m_canvas->linesChanged();
}

void ReturnsReviewView::toggleSongCollapsed(int64_t songIndex)
{
    prepareTransition({ 1, 1, Motion::move().easing, 180 });
    if (m_collapsed.contains(songIndex))
        m_collapsed.remove(songIndex);
    else
        m_collapsed.insert(songIndex);
    scheduleRefresh();
}

void ReturnsReviewView::focusSong(std::optional<int64_t> songIndex)
{
    // The focused song grows in from 0.85 while the overview grows away towards 1.12; going
    // back, the overview settles from 1.12 while the song shrinks to 0.85.
    const Motion::Curve curve = Motion::move();
    const auto showsFocused = [this](const std::optional<int64_t>& song) {
        return song && !m_model.collapseToOneGroup()
            && std::any_of(m_model.songReturnRows().begin(), m_model.songReturnRows().end(),
                [&song](const auto& row) { return row.songIndex == *song; });
    };
    if (showsFocused(songIndex) != showsFocused(m_focused) || (songIndex && m_focused && *songIndex != *m_focused))
        prepareTransition(songIndex ? SnapshotTransition::Style { 1.12, 0.85, curve.easing, curve.milliseconds }
                                    : SnapshotTransition::Style { 0.85, 1.12, curve.easing, curve.milliseconds });
    m_focused = songIndex;
    scheduleRefresh();
}

QWidget* ReturnsReviewView::songBlock(const ReturnsReview::SongEntry& entry)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);
    const QColor color = m_review.songColor(entry.songIndex);
    const bool collapsed = m_collapsed.contains(entry.songIndex);

    auto* headerRow = new QHBoxLayout;
    auto* header = new QToolButton;
    header->setObjectName(QStringLiteral("songHeader"));
    header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header->setIcon(songHeaderLead(collapsed ? QStringLiteral("chevron.right") : QStringLiteral("chevron.down"), secondary(), color));
    header->setIconSize(QSize(25, 10));
    QString text = entry.title;
    if (collapsed)
        if (const auto summary = m_review.songFinalsSummary(entry.songIndex))
            text += QStringLiteral("   ") + *summary;
    header->setText(text);
    header->setFixedWidth(200);
    header->setStyleSheet(QStringLiteral("QToolButton#songHeader { text-align: left; border: 1px solid %1; border-radius: 5px; background: %2; "
                                         "padding: 2px 6px; }")
                              .arg(rgba(color, 0.4), rgba(color, collapsed ? 0.14 : 0.09)));
    const int64_t song = entry.songIndex;
    connect(header, &QToolButton::clicked, this, [this, song] { toggleSongCollapsed(song); });
    m_songHeaders.insert(song, header);
    headerRow->addWidget(header);
    if (collapsed) {
        auto* dot = new RouteDot(8, color, false);
        headerRow->addWidget(dot);
        registerDot(ReturnsReview::songAnchorID(song), dot);
    }
    headerRow->addStretch(1);
    layout->addLayout(headerRow);
    if (collapsed)
        return block;

    for (const auto& row : m_review.shownReturnRows(song))
        layout->addWidget(songReturnRow(row, color));
    const int tracks = int(m_review.songTrackRowsOfSong(song).size());
    if (tracks > 0) {
        auto* routeRow = new QHBoxLayout;
        auto* route = new QToolButton;
        route->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        route->setAutoRaise(true);
        route->setIcon(symbol(QStringLiteral("slider.horizontal.3"), secondary(), 9));
        route->setText(ReturnsReview::routeTracksText(tracks));
        route->setFont(TextStyles::font(TextStyle::caption2));
        connect(route, &QToolButton::clicked, this, [this, song] { focusSong(song); });
        m_routeButtons.insert(song, route);
        routeRow->addSpacing(14);
        routeRow->addWidget(route);
        auto* arrow = new QLabel;
        arrow->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.up.forward"), QSize(8, 8), secondary()));
        routeRow->addWidget(arrow);
        auto* dot = new RouteDot(8, secondary(), false);
        routeRow->addWidget(dot);
        registerDot(ReturnsReview::routeAnchorID(song), dot);
        routeRow->addStretch(1);
        layout->addLayout(routeRow);
    }
    return block;
}

QWidget* ReturnsReviewView::songReturnRow(const ReturnsReview::SongReturnRow& row, const QColor& songColor)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(14, 0, 0, 0);
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("songReturn"));
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAccessibleName(row.name + QStringLiteral(" ") + row.outputLabel);
    menuButton->setToolTip(row.name + QStringLiteral(" \u00B7 ") + row.outputLabel);
    menuButton->setFixedWidth(176);
    // Its label: the name, the output and a down chevron.
    auto* output = SetupPageParts::label(row.outputLabel, TextStyle::caption2, true);
    output->setObjectName(QStringLiteral("songReturnOutput"));
    auto* chevron = SetupPageParts::symbol(QStringLiteral("chevron.down"), 9, secondary());
    buttonLabel(menuButton, QStringLiteral("songReturnName"), row.name, TextStyle::callout, 2, { output, chevron })->setMaximumWidth(176);
    menuButton->setStyleSheet(QStringLiteral("QToolButton#songReturn { text-align: left; border: none; border-radius: 4px; background: %1; "
                                             "padding: 2px 6px; } QToolButton#songReturn::menu-indicator { image: none; }")
                                  .arg(rgba(songColor, 0.1)));
    auto* menu = new QMenu(menuButton);
    const QUuid rowID = row.id;
    connect(menu, &QMenu::aboutToShow, this, [this, menu, rowID] {
        menu->clear();
        const auto current = m_review.songReturnRow(rowID);
        if (!current)
            return;
        menu->addSection(QStringLiteral("Final return"));
        for (const auto& final : m_model.finalReturns()) {
            QAction* action = menu->addAction(MenuText::shownAsIs(m_review.finalReturnTitle(final)));
            action->setCheckable(true);
            action->setChecked(final.id == current->finalID);
            const QUuid finalID = final.id;
            connect(action, &QAction::triggered, this, [this, rowID, finalID] { m_review.setSongReturnFinal(rowID, finalID); });
        }
    });
    menuButton->setMenu(menu);
    m_songReturnMenus.insert(row.id, menuButton);
    layout->addWidget(menuButton);
    auto* dot = new RouteDot(8, songColor, false);
    layout->addWidget(dot);
    registerDot(ReturnsReview::anchorID(row.id), dot);
    layout->addStretch(1);
    return holder;
}

QWidget* ReturnsReviewView::focusedSongList(int64_t songIndex)
{
    auto* head = new QWidget;
    auto* layout = new QHBoxLayout(head);
    layout->setContentsMargins(0, 0, 0, 4);
    layout->setSpacing(8);
    m_back = new QToolButton;
    m_back->setText(QStringLiteral("All returns"));
    m_back->setFont(TextStyles::font(TextStyle::callout));
    m_back->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_back->setIcon(symbol(QStringLiteral("chevron.left"), secondary(), 9));
    m_back->setAutoRaise(true);
    // The overview comes back collapsed as it was left.
    connect(m_back, &QToolButton::clicked, this, [this] { focusSong(std::nullopt); });
    layout->addWidget(m_back);
    auto* dot = new RouteDot(10, m_review.songColor(songIndex), false);
    layout->addWidget(dot);
    auto* title = SetupPageParts::label(focusedSongTitle(songIndex), TextStyle::headline);
    title->setObjectName(QStringLiteral("focusedSongTitle"));
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(SetupPageParts::label(QStringLiteral("in the song's order \u00b7 route each track"), TextStyle::caption, true));
    return head;
}

QAbstractButton* ReturnsReviewView::noShiftButton(bool on, bool enabled, const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setText(QStringLiteral("No shift"));
    button->setFont(TextStyles::font(TextStyle::caption2));
    const QColor tint = on ? accent() : secondary();
    button->setIcon(symbol(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), tint, 11));
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, tint);
    button->setPalette(p);
    button->setCheckable(true);
    button->setChecked(on);
    button->setEnabled(enabled);
    button->setToolTip(tooltip);
    return button;
}

ColorSwatch* ReturnsReviewView::makeSwatch(const QString& name, const QHash<int64_t, QSet<QString>>& usage)
{
    const int64_t color = m_review.trackColor(name);
    ColorSwatch::Border border = ColorSwatch::Border::faint;
    if (m_review.sharesColor(name, usage))
        border = ColorSwatch::Border::shared;
    else if (color != m_review.defaultColor(name))
        border = ColorSwatch::Border::differs;
    auto* swatch = new ColorSwatch(color, border, accent());
    swatch->setToolTip(m_review.swatchTooltip(name, usage));
    connect(swatch, &ColorSwatch::clicked, this, [this, name] { openColorPicker(name); });
    m_swatches.insert(name, swatch);
    return swatch;
}

QWidget* ReturnsReviewView::trackRow(const ReturnsReview::SongTrackRow& row, const QHash<int64_t, QSet<QString>>& usage)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(14, 0, 0, 0);
    layout->setSpacing(6);
    const ReturnsReview::RouteSummary summary = m_review.routeSummary(row);
    const QColor routeColor = summary.color.value_or(secondary());

    auto* chip = new QToolButton;
    chip->setObjectName(QStringLiteral("routeChip"));
    chip->setPopupMode(QToolButton::InstantPopup);
    const QString trackName = ZelkModel::normalTrackName(row.trackName);
    chip->setAccessibleName(trackName + QStringLiteral(" ") + summary.text);
    chip->setToolTip(ReturnsReview::statusText(row));
    chip->setFixedWidth(176);
    // Its label: the name, the route's dot and text and a down chevron.
    auto* dotMark = new QLabel;
    dotMark->setPixmap(dotIcon(routeColor, 6).pixmap(6, 6));
    auto* route = SetupPageParts::label(summary.text, TextStyle::caption2, true);
    route->setObjectName(QStringLiteral("routeChipRoute"));
    auto* chevron = SetupPageParts::symbol(QStringLiteral("chevron.down"), 8, secondary());
    chevron->setObjectName(QStringLiteral("routeChipChevron"));
    buttonLabel(chip, QStringLiteral("routeChipName"), trackName, TextStyle::caption, 4, { dotMark, route, chevron });
    const bool plain = row.isDefaultRouting();
    chip->setProperty("orange", !plain);
    chip->setStyleSheet(QStringLiteral("QToolButton#routeChip { text-align: left; border: none; border-radius: 4px; background: %1; padding: 2px 6px; }"
                                       "QToolButton#routeChip::menu-indicator { image: none; }")
                            .arg(plain ? rgba(secondary(), 0.06) : QStringLiteral("rgba(255,149,0,0.12)")));
    auto* menu = new QMenu(chip);
    const QUuid rowID = row.id;
    connect(menu, &QMenu::aboutToShow, this, [this, menu, rowID] { fillTrackMenu(menu, rowID); });
    chip->setMenu(menu);
    m_chips.insert(row.id, chip);
    layout->addWidget(chip);

    QAbstractButton* noShift = noShiftButton(row.nameSaysNoShift() || row.noShift, !row.nameSaysNoShift(), ReturnsReview::noShiftTooltip(row));
    connect(noShift, &QAbstractButton::clicked, this, [this, rowID] { m_review.toggleRowNoShift(rowID); });
    m_rowNoShift.insert(row.id, noShift);
    layout->addWidget(noShift);
    layout->addWidget(makeSwatch(row.trackName, usage));
    auto* dot = new RouteDot(8, routeColor, false);
    layout->addWidget(dot);
    registerDot(ReturnsReview::anchorID(row.id), dot);
    layout->addStretch(1);
    return holder;
}

void ReturnsReviewView::fillTrackMenu(QMenu* menu, const QUuid& rowID)
{
    menu->clear();
    const auto row = m_review.trackRow(rowID);
    if (!row)
        return;
    for (const auto& ret : m_review.songsWithReturns()) {
        if (ret.songIndex != row->songIndex)
            continue;
        for (const auto& songReturn : ret.rows) {
            QAction* action = menu->addAction(MenuText::shownAsIs(ReturnsReview::returnShownName(songReturn.name)));
            action->setCheckable(true);
            action->setChecked(!row->redirectFinalID && !row->direct && row->returnLocal == songReturn.localIndex);
            const int64_t local = songReturn.localIndex;
            connect(action, &QAction::triggered, this, [this, rowID, local] { m_review.rideSongReturn(rowID, local); });
        }
    }
    menu->addSeparator();
    QMenu* skip = menu->addMenu(QStringLiteral("Skip \u2192 send straight to\u2026"));
    for (const auto& final : m_model.finalReturns()) {
        QAction* action = skip->addAction(MenuText::shownAsIs(m_review.finalReturnTitle(final)));
        action->setCheckable(true);
        action->setChecked(row->redirectFinalID == final.id);
        const QUuid finalID = final.id;
        connect(action, &QAction::triggered, this, [this, rowID, finalID] { m_review.redirectRow(rowID, finalID); });
    }
    skip->addSeparator();
    connect(skip->addAction(QStringLiteral("New return\u2026")), &QAction::triggered, this, [this, rowID] { m_review.routeRowToNewReturn(rowID); });
    for (const auto& [text, choice] : { std::pair { QStringLiteral("Song group"), ReturnsReview::Direct::songGroup },
             std::pair { QStringLiteral("Nothing"), ReturnsReview::Direct::nothing } }) {
        QAction* action = menu->addAction(text);
        action->setCheckable(true);
        action->setChecked(!row->redirectFinalID && row->direct == choice);
        const auto direct = choice;
        connect(action, &QAction::triggered, this, [this, rowID, direct] { m_review.setRowNoReturn(rowID, direct); });
    }
    QMenu* outputs = menu->addMenu(QStringLiteral("Send to output\u2026"));
    std::optional<QString> redirectedTarget;
    if (row->redirectFinalID)
        for (const auto& final : m_model.finalReturns())
            if (final.id == *row->redirectFinalID)
                redirectedTarget = final.output;
    for (const auto& choice : m_review.outputChoices()) {
        QAction* action = outputs->addAction(choice.label);
        action->setCheckable(true);
        action->setChecked(redirectedTarget == choice.target);
        connect(action, &QAction::triggered, this, [this, rowID, choice] { m_review.sendRowToOutput(rowID, choice); });
    }
}

QWidget* ReturnsReviewView::mergedTrackRow(const ReturnsReview::SongTrackRow& row, const QHash<int64_t, QSet<QString>>& usage)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    const QString name = row.trackName;
    // Dragged by its name as shown; the category panel fills its menu with the same moves.
    auto* handle = new DragHandle(name);
    handle->setToolTip(QStringLiteral("Drag to reorder"));
    handle->setAccessibleName(QStringLiteral("Move ") + name);
    layout->addWidget(handle);
    layout->addWidget(makeSwatch(name, usage));
    auto* title = SetupPageParts::label(name, TextStyle::caption);
    layout->addWidget(title, 1);

    const bool on = m_review.mergedNoShiftOn(row);
    const bool enabled = m_review.mergedNoShiftEnabled(row);
    QAbstractButton* noShift = noShiftButton(on, enabled,
        enabled ? QStringLiteral("Keep this track's pitch when the song is transposed") : ReturnsReview::noShiftTooltip(row));
    connect(noShift, &QAbstractButton::clicked, this, [this, row] { m_review.toggleMergedNoShift(row); });
    m_mergedNoShift.insert(name, noShift);
    layout->addWidget(noShift);
    layout->addSpacing(16);

    const auto effective = m_review.effectiveFinalID(row);
    const QColor color = (effective ? m_review.finalReturnColorByID(effective) : std::nullopt).value_or(secondary());
    auto* dot = new RouteDot(11, color, true);
    dot->setFocusPolicy(Qt::StrongFocus);
    dot->setToolTip(QStringLiteral("Choose this track's output"));
    connect(dot, &RouteDot::clicked, this, [this, name] { openOutputMenu(name); });
    m_outputDots.insert(name, dot);
    layout->addWidget(dot);
    registerDot(ReturnsReview::trackRowID(name), dot);
    return holder;
}

void ReturnsReviewView::closePopover()
{
    if (m_popover) {
        PagePopover* popover = m_popover;
        m_popover = nullptr;
        popover->disconnect(this);
        popover->close();
    }
    m_outputMenuFor.reset();
    m_colorPickerFor.reset();
}

void ReturnsReviewView::openOutputMenu(const QString& name)
{
    closePopover();
    RouteDot* dot = m_outputDots.value(name);
    if (!dot)
        return;
    m_outputMenuFor = name;
    PagePopover::openHeld(dot, QStringLiteral("outputMenu"), m_popover, this, [this, &name](PagePopover* popover) { fillOutputPopover(popover, name); },
        [this] { m_outputMenuFor.reset(); });
}

void ReturnsReviewView::fillOutputPopover(PagePopover* popover, const QString& name)
{
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(10, 10, 10, 10);
    column->setSpacing(4);
    column->addWidget(SetupPageParts::label(QStringLiteral("Output"), TextStyle::caption, false, QFont::DemiBold));
    std::optional<ReturnsReview::SongTrackRow> representative;
    for (const auto& row : m_review.mergedTrackRows())
        if (row.trackName == name)
            representative = row;
    const auto effective = representative ? m_review.effectiveFinalID(*representative) : std::nullopt;
    const auto choose = [this](std::function<void()> action) {
        return [this, action] {
            // The choice closes the menu first: its rows are about to be drawn anew.
            closePopover();
            action();
        };
    };
    const auto addButton = [&](const QIcon& icon, const QString& text, bool checked, const QString& tooltip, std::function<void()> action) {
        auto* button = new QPushButton(icon, MenuText::shownAsIs(text));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("text-align: left; padding: 2px 4px;"));
        button->setCheckable(true);
        button->setChecked(checked);
        if (checked)
            button->setText(MenuText::shownAsIs(text) + QStringLiteral("  \u2713"));
        button->setToolTip(tooltip);
        button->setProperty("choice", text);
        connect(button, &QPushButton::clicked, this, choose(std::move(action)));
        column->addWidget(button);
        return button;
    };
    for (const auto& final : m_model.finalReturns()) {
        const QUuid id = final.id;
        addButton(dotIcon(m_review.finalReturnColor(id)), m_review.finalReturnTitle(final), effective == id, QString(),
            [this, name, id] { m_review.redirectTracksNamed(name, id); });
    }
    for (const auto& [text, choice, tip] :
        { std::tuple { QStringLiteral("Song group"), ReturnsReview::Direct::songGroup,
              QStringLiteral("No return: into the song's group, which plays out to Main") },
            std::tuple { QStringLiteral("Nothing"), ReturnsReview::Direct::nothing, QStringLiteral("No return: in the set, silent") } }) {
        const auto direct = choice;
        const bool checked = representative && !representative->redirectFinalID && representative->direct == direct;
        addButton(QIcon(), text, checked, tip, [this, name, direct] { m_review.setNoReturnForTracksNamed(name, direct); });
    }
    column->addWidget(plainDivider());
    addButton(QIcon(), QStringLiteral("New return\u2026"), false, QString(), [this, name] { m_review.routeTracksToNewReturn(name); });
    auto* send = new QPushButton(QStringLiteral("Send to output\u2026"));
    send->setFlat(true);
    send->setProperty("choice", send->text());
    auto* outputs = new QMenu(send);
    for (const auto& choice : m_review.outputChoices()) {
        const auto picked = choice;
        connect(outputs->addAction(choice.label), &QAction::triggered, this, choose([this, name, picked] { m_review.sendTracksToOutput(name, picked); }));
    }
    send->setMenu(outputs);
    column->addWidget(send);
}

void ReturnsReviewView::openColorPicker(const QString& name)
{
    closePopover();
    ColorSwatch* swatch = m_swatches.value(name);
    if (!swatch)
        return;
    m_colorPickerFor = name;
    PagePopover::openHeld(swatch, QStringLiteral("colorPopover"), m_popover, this, [this, &name](PagePopover* popover) { fillColorPopover(popover, name); },
        [this] { m_colorPickerFor.reset(); });
}

void ReturnsReviewView::fillColorPopover(PagePopover* popover, const QString& name)
{
    const QString shown = ZelkModel::normalTrackName(name);
    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(SetupPageParts::label(QStringLiteral("Track color, ") + shown, TextStyle::caption, false, QFont::DemiBold));
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    QList<QToolButton*> cells;
    const auto outline = [this, name, cells = &cells] {
        const int64_t current = m_review.trackColor(name);
        for (int i = 0; i < cells->size(); ++i) {
            const QColor fill = AbletonPalette::color(i);
            const bool on = i == current;
            (*cells)[i]->setChecked(on);
            (*cells)[i]->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 3px; border: %2 solid %3; }")
                                           .arg(fill.name(), on ? QStringLiteral("2px") : QStringLiteral("0.5px"),
                                               on ? palette().color(QPalette::WindowText).name() : rgba(secondary(), 0.25)));
        }
    };
    for (int i = 0; i < AbletonPalette::hexColors().size(); ++i) {
        auto* cell = new QToolButton;
        cell->setFixedSize(19, 19);
        cell->setCheckable(true);
        cell->setAccessibleName(QString::number(i));
        cell->setProperty("colorIndex", i);
        grid->addWidget(cell, i / 14, i % 14);
        cells << cell;
    }
    for (QToolButton* cell : cells) {
        const int index = cell->property("colorIndex").toInt();
        connect(cell, &QToolButton::clicked, popover, [this, name, cell, popover, index] {
            m_review.setTrackColor(name, index);
            // The popover stays: only the outlines move.
            const auto found = popover->findChildren<QToolButton*>();
            const int64_t current = m_review.trackColor(name);
            for (QToolButton* other : found) {
                if (!other->property("colorIndex").isValid())
                    continue;
                const int i = other->property("colorIndex").toInt();
                const bool on = i == current;
                other->setChecked(on);
                other->setStyleSheet(QStringLiteral("QToolButton { background: %1; border-radius: 3px; border: %2 solid %3; }")
                                         .arg(AbletonPalette::color(i).name(), on ? QStringLiteral("2px") : QStringLiteral("0.5px"),
                                             on ? palette().color(QPalette::WindowText).name() : rgba(secondary(), 0.25)));
            }
            cell->setFocus();
        });
    }
    outline();
    column->addLayout(grid);
    column->addWidget(plainDivider());
    auto* makeDefault = new QPushButton(QStringLiteral("Make default for \u201C") + MenuText::shownAsIs(shown) + QStringLiteral("\u201D"));
    makeDefault->setObjectName(QStringLiteral("makeDefault"));
    makeDefault->setFont(TextStyles::font(TextStyle::caption));
    connect(makeDefault, &QPushButton::clicked, this, [this, name] { m_review.makeColorDefault(name); });
    column->addWidget(makeDefault, 0, Qt::AlignLeft);
    auto* reset = new QPushButton(QStringLiteral("Reset to default"));
    reset->setObjectName(QStringLiteral("resetColor"));
    reset->setFont(TextStyles::font(TextStyle::caption));
    connect(reset, &QPushButton::clicked, this, [this, name] { m_review.resetTrackColor(name); });
    column->addWidget(reset, 0, Qt::AlignLeft);
}

QWidget* ReturnsReviewView::finalReturnRow(const ReturnsReview::FinalReturn& final, int)
{
    const QUuid id = final.id;
    const QColor color = m_review.finalReturnColor(id);
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    const bool inUse = m_review.finalReturnInUse(id);
    const auto was = m_finalInUse.constFind(id);
    const bool changed = was != m_finalInUse.constEnd() && *was != inUse;
    m_finalInUse.insert(id, inUse);
    // An unused final return stands aside, faded.
    constexpr double asideShift = 30;
    constexpr double asideOpacity = 0.4;
    layout->setContentsMargins(inUse ? 0 : int(asideShift), 0, 0, 0);
    auto* dot = new RouteDot(8, color, false);
    layout->addWidget(dot);
    registerDot(ReturnsReview::anchorID(id), dot);

    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("finalCard"));
    card->setStyleSheet(QStringLiteral("QFrame#finalCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(rgba(color, 0.1), rgba(color, 0.5)));
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(6, 4, 6, 4);
    auto* letter = new QLabel(m_review.finalReturnLetter(id));
    QFont mono = TextStyles::monospaced(double(TextStyles::font(TextStyle::callout).pixelSize()));
    mono.setBold(true);
    letter->setFont(mono);
    QPalette p = letter->palette();
    p.setColor(QPalette::WindowText, color);
    letter->setPalette(p);
    letter->setMinimumWidth(18);
    letter->setToolTip(QStringLiteral("Ableton labels returns A/B/C by position automatically: it isn't part of the name."));
    m_finalLetters.insert(id, letter);
    row->addWidget(letter);

    auto* name = new QLineEdit(final.name);
    name->setPlaceholderText(QStringLiteral("Return name"));
    // 140 wide where there is room; it gives way first, so a narrow window cuts nothing.
    name->setMinimumWidth(80);
    name->setMaximumWidth(140);
    name->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(name, &QLineEdit::textEdited, this, [this, id](const QString& text) {
        // Written as typed; the rows stay, so the field keeps the keyboard.
        m_typing = true;
        m_review.setFinalReturnName(id, text);
        m_typing = false;
    });
    FieldStart::keep(name);
    m_finalNames.insert(id, name);
    row->addWidget(name);

    auto* output = new QComboBox;
    output->setFixedWidth(120);
    for (const auto& choice : m_review.outputChoices()) {
        output->addItem(choice.label, choice.target);
        if (choice.target == final.output)
            output->setCurrentIndex(output->count() - 1);
    }
    connect(output, &QComboBox::activated, this, [this, id, output](int index) { m_review.setFinalReturnOutput(id, output->itemData(index).toString()); });
    m_finalOutputs.insert(id, output);
    row->addWidget(output);

    if (final.hasDevice) {
        auto* warning = new QLabel;
        warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(12, 12), QColor(255, 149, 0)));
        warning->setToolTip(QStringLiteral("A song's return here carries an FX device: the first one is kept."));
        m_finalWarnings.insert(id, warning);
        row->addWidget(warning);
    }
    auto* remove = new QToolButton;
    remove->setAutoRaise(true);
    remove->setIcon(symbol(QStringLiteral("trash"), secondary(), 12));
    remove->setEnabled(m_review.songReturnCount(id) == 0);
    remove->setToolTip(m_review.removeTooltip(id));
    connect(remove, &QToolButton::clicked, this, [this, id] { m_review.removeFinalReturn(id); });
    m_finalRemoves.insert(id, remove);
    row->addWidget(remove);
    layout->addWidget(card);
    layout->addStretch(1);
    if (!inUse || (changed && !Motion::reduceMotion())) {
        auto* faded = new QGraphicsOpacityEffect(holder);
        faded->setOpacity(asideOpacity);
        holder->setGraphicsEffect(faded);
    }
    if (changed && !Motion::reduceMotion()) {
        // Coming into use it slides back and brightens; going out of use, the other way.
        const Motion::Curve curve = Motion::move();
        auto* motion = new QVariantAnimation(holder);
        motion->setObjectName(QStringLiteral("finalReturnMotion"));
        motion->setDuration(curve.milliseconds);
        motion->setEasingCurve(curve.easing);
        motion->setStartValue(inUse ? 0.0 : 1.0);
        motion->setEndValue(inUse ? 1.0 : 0.0);
        auto* faded = static_cast<QGraphicsOpacityEffect*>(holder->graphicsEffect());
        const auto place = [layout, faded](double used) {
            layout->setContentsMargins(int(std::lround(asideShift * (1 - used))), 0, 0, 0);
            faded->setOpacity(asideOpacity + (1 - asideOpacity) * used);
        };
        place(inUse ? 0.0 : 1.0);
        connect(motion, &QVariantAnimation::valueChanged, holder, [place](const QVariant& value) { place(value.toDouble()); });
        connect(motion, &QVariantAnimation::finished, holder, [holder, inUse] {
            if (inUse)
                holder->setGraphicsEffect(nullptr);
        });
        m_finalMotions.insert(id, motion);
        motion->start();
    }
    return holder;
}

void ReturnsReviewView::openTrackRules()
{
    if (m_trackRulesSheet) {
        m_trackRulesSheet->raise();
        return;
    }
    auto* sheet = new RememberedDefaultsView(m_model, this);
    sheet->setObjectName(QStringLiteral("trackRulesSheet"));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    m_trackRulesSheet = sheet;
    sheet->open();
}

// ---- Apply Return Rules

QString ReturnsReviewView::applyRulesTitle() const
{
    const auto active = m_model.activeReturnDefault();
    if (!active || m_model.returnDefaults().size() < 2)
        return QStringLiteral("Apply Return Rules");
    return QStringLiteral("Apply Return Rules: ") + active->name;
}

void ReturnsReviewView::refreshApplyRules()
{
    // Not on an own template with groups: its groups decide where the tracks go.
    m_applyRules->setVisible(!m_model.ownTemplateHasGroups());
    // While the returns are prepared an apply would be written over the rows being replaced.
    m_applyRules->setEnabled(!m_model.preparingReturns());
    const auto active = m_model.activeReturnDefault();
    m_applyRules->setText(MenuText::shownAsIs(applyRulesTitle()));
    auto* menu = m_applyRules->findChild<QMenu*>(QStringLiteral("applyRulesMenu"));
    menu->clear();
    if (!active) {
        // A plain button that leads to where places are added.
        m_applyRules->setMenu(nullptr);
        m_applyRules->setPopupMode(QToolButton::DelayedPopup);
        m_applyRules->setToolTip(QStringLiteral("Add a place you play in Track Rules first"));
        return;
    }
    m_applyRules->setMenu(menu);
    m_applyRules->setPopupMode(QToolButton::MenuButtonPopup);
    m_applyRules->setToolTip(QStringLiteral("Replace these returns with ") + active->name
        + QStringLiteral("'s and send each track to its return. The arrow picks another place."));
    for (const auto& place : m_model.returnDefaults()) {
        QAction* item = menu->addAction(MenuText::shownAsIs(place.name), this, [this, id = place.id] {
            for (const auto& p : m_model.returnDefaults())
                if (p.id == id && !m_model.preparingReturns()) {
                    m_model.applyReturnDefault(p);
                    return;
                }
        });
        if (place.id == active->id)
            item->setIcon(symbol(QStringLiteral("checkmark"), palette().color(QPalette::WindowText)));
    }
}

void ReturnsReviewView::applyActivePlace()
{
    const auto active = m_model.activeReturnDefault();
    if (!active) {
        openTrackRules();
        return;
    }
    if (m_model.preparingReturns())
        return;
    m_model.applyReturnDefault(*active);
}
