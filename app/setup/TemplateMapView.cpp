// Template page: the frame, the template's rows and the Leave out zone.
#include "TemplateMapView.h"

#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "ui/FlowLayout.h"
#include "ui/IndexColor.h"
#include "ui/SymbolIcon.h"
#include "ui/VersionAccent.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using SetupPageParts::secondary;

namespace {

// A drop target drawn as a rounded box: accent-tinted while a drag is over it, or dashed.
class TargetBox : public TextDropArea {
public:
    // A row paints only its focus mark while nothing hovers; the dashed look draws its outline at
    // all times.
    enum class Look { row, dashed };
    TargetBox(Look look, QWidget* parent = nullptr)
        : TextDropArea(parent)
        , m_look(look)
    {
    }
    // Both fields are set from outside without a repaint, so whoever changes them calls update()
    // when the box is already on show, as targeted() does.
    QColor accent;
    bool lit = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_look == Look::row) {
            if (lit) {
                QColor fill = accent;
                fill.setAlphaF(0.15f);
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(QRectF(rect()), 6, 6);
            }
            paintFocus(p);
            return;
        }
        QColor line = lit ? accent : secondary();
        if (!lit)
            line.setAlphaF(0.3f);
        // Dash lengths count in pen widths, so at width 1 these are 4 pixels drawn and 3 left
        // open.
        QPen pen(line, 1);
        pen.setDashPattern({ 4, 3 });
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
        paintFocus(p);
    }

private:
    Look m_look;
};

// The colour bar of a row.
class ColorBar : public QWidget {
public:
    ColorBar(const QColor& color, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_color(color)
    {
        setFixedSize(4, 16);
    }
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color);
        p.drawRoundedRect(QRectF(rect()), 2, 2);
    }

private:
    QColor m_color;
};

} // namespace

// The leading null character keeps this key apart from ordinary row ids, with which it shares
// m_targets and m_dropTarget.
QString TemplateMapView::leaveOutKey()
{
    return QString(QChar(0x0000)) + QStringLiteral("leaveout");
}

// Builds the fixed frame: header, notice, reading panel and scroll area. The rows come from
// rebuild(), called last because it and updateHeader() use the widgets made before it.
TemplateMapView::TemplateMapView(ZelkModel& model, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
{
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new QWidget;
    auto* hcol = new QVBoxLayout(header);
    hcol->setContentsMargins(16, 16, 16, 16);
    hcol->setSpacing(4);
    auto* title = new QHBoxLayout;
    title->addWidget(SetupPageParts::text(QStringLiteral("Template"), 17, QFont::Bold));
    auto* busy = new QProgressBar;
    // An empty range turns the bar into a busy indicator without a percentage.
    busy->setRange(0, 0);
    busy->setFixedWidth(40);
    busy->setTextVisible(false);
    m_busy = busy;
    m_busy->setObjectName(QStringLiteral("previewing"));
    title->addWidget(m_busy);
    title->addStretch(1);
    m_reset = new QPushButton(QStringLiteral("Reset All"));
    m_reset->setObjectName(QStringLiteral("resetAll"));
    m_reset->setToolTip(QStringLiteral("Forget every choice on this page and match everything by name again"));
    connect(m_reset, &QPushButton::clicked, this, &TemplateMapView::resetAll);
    title->addWidget(m_reset);
    hcol->addLayout(title);
    QLabel* explain = SetupPageParts::text(
        QStringLiteral("Your template, top to bottom, the way the set will have it. Under each track are the song tracks that play through it, "
                       "with the songs they come from. Drag a row or a chip onto another track to play it there, onto a group to put it in "
                       "that group, or onto Leave out. Click a chip to split it by song and move just one song's. Two parts of the same song "
                       "can't share a track, so a move that would stack them goes back, and this page says why. Lanes at the top level, "
                       "like SONG and TEMPO, merge by name as always."),
        9, QFont::Normal, secondary());
    explain->setWordWrap(true);
    hcol->addWidget(explain);
    m_keepNames = new QCheckBox(QStringLiteral("Keep the songs' locator names"));
    m_keepNames->setObjectName(QStringLiteral("keepLocatorNames"));
    // The text holds a ">" and is escaped so that it can't be taken for markup.
    m_keepNames->setToolTip(QStringLiteral("Numbered locators stay numbered. Off, each section locator is named from the sections lane the "
                                           "way AbleSet shows it, \"> VERSE 1\".")
                                .toHtmlEscaped());
    // The box is set before its signal is connected, so showing the stored value doesn't write it
    // back to the model.
    m_keepNames->setChecked(m_model.keepLocatorNames());
    connect(m_keepNames, &QCheckBox::toggled, this, [this](bool on) { m_model.setKeepLocatorNames(on); });
    hcol->addSpacing(4);
    hcol->addWidget(m_keepNames);
    col->addWidget(header);

    m_notice = new QWidget;
    m_notice->setObjectName(QStringLiteral("notice"));
    auto* nrow = new QHBoxLayout(m_notice);
    nrow->setContentsMargins(16, 0, 16, 10);
    nrow->setSpacing(8);
    nrow->addWidget(SetupPageParts::symbol(QStringLiteral("arrow.uturn.backward.circle.fill"), 14, QColor(0xff, 0x95, 0x00)), 0, Qt::AlignTop);
    m_noticeText = SetupPageParts::text(QString(), 9);
    m_noticeText->setObjectName(QStringLiteral("noticeText"));
    m_noticeText->setWordWrap(true);
    nrow->addWidget(m_noticeText, 1);
    auto* close = new QToolButton;
    close->setObjectName(QStringLiteral("closeNotice"));
    close->setAutoRaise(true);
    close->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("xmark"), QSize(10, 10), secondary())));
    connect(close, &QToolButton::clicked, this, &TemplateMapView::dismissNotice);
    nrow->addWidget(close, 0, Qt::AlignTop);
    col->addWidget(m_notice);
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    col->addWidget(line);

    // This panel and the scroll area share the remaining space; rebuild() shows one and hides the
    // other.
    m_reading = new QWidget;
    m_reading->setObjectName(QStringLiteral("reading"));
    auto* rcol = new QVBoxLayout(m_reading);
    rcol->setSpacing(8);
    rcol->addStretch(1);
    auto* spinner = new QProgressBar;
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(160);
    spinner->setTextVisible(false);
    rcol->addWidget(spinner, 0, Qt::AlignHCenter);
    rcol->addWidget(SetupPageParts::text(QStringLiteral("Reading your template and songs…"), 9, QFont::Normal, secondary()), 0, Qt::AlignHCenter);
    rcol->addStretch(1);
    col->addWidget(m_reading, 1);

    m_scroll = new QScrollArea;
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    // With the bar always on, the viewport's width doesn't depend on whether the rows overflow, so
    // chips don't wrap anew when rows are made and the list grows.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(m_scroll, 1);

    // These signals touch the header only. A changed choice reaches the rows later, through the
    // new preview.
    for (auto signal : { &ZelkModel::templateMapChanged, &ZelkModel::templateSongMapsChanged, &ZelkModel::previewingTemplateChanged,
             &ZelkModel::templateNoticeChanged, &ZelkModel::keepLocatorNamesChanged })
        connect(&m_model, signal, this, &TemplateMapView::updateHeader);
    connect(&m_model, &ZelkModel::templatePreviewChanged, this, &TemplateMapView::scheduleRebuild);
    // The accent colours every row: all are made again.
    connect(&m_model, &ZelkModel::liveVersionChanged, this, [this] {
        // The accent isn't part of the row or chip comparison, so without these two flags
        // unchanged rows and the Leave out zone would keep the old colour.
        m_remakeAll = true;
        m_leaveOutMade = false;
        scheduleRebuild();
    });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TemplateMapView::scheduleVisibleRows);
    // A taller viewport uncovers rows without any scrolling, so its resizes are watched as well.
    m_scroll->viewport()->installEventFilter(this);
    // Called directly, so the page already shows either the rows or the reading panel when the
    // constructor returns.
    rebuild();
}

QColor TemplateMapView::accent() const
{
    return VersionAccent::of(m_model.liveVersion());
}

void TemplateMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first show asks for a preview; hiding the page and showing it again keeps the one
    // it has.
    if (!m_shown) {
        m_shown = true;
        m_model.refreshTemplatePreview();
    }
}

void TemplateMapView::updateHeader()
{
    m_busy->setVisible(m_model.previewingTemplate());
    // Choices live in two maps, for all songs and for single songs; the button appears as soon as
    // either holds something.
    m_reset->setVisible(!m_model.templateMap().isEmpty() || !m_model.templateSongMaps().isEmpty());
    m_noticeText->setText(m_model.templateNotice());
    m_notice->setVisible(!m_model.templateNotice().isEmpty());
    if (m_keepNames->isChecked() != m_model.keepLocatorNames())
        m_keepNames->setChecked(m_model.keepLocatorNames());
}

// Both maps are emptied before the refresh, so the new preview starts from no choices at all.
void TemplateMapView::resetAll()
{
    m_model.setTemplateMap({});
    m_model.setTemplateSongMaps({});
    m_model.refreshTemplatePreview();
}

void TemplateMapView::dismissNotice()
{
    m_model.setTemplateNotice(QString());
}

// Keeps at most one target lit. A leave counts only if its key is still the current one: when the
// enter of row B arrives before the leave of row A, the late leave must not put B out.
void TemplateMapView::targeted(const QString& key, bool over)
{
    if (over)
        m_dropTarget = key;
    else if (m_dropTarget == key)
        m_dropTarget.reset();
    // Every box is compared with the current key, which also puts out the previous target. Only
    // boxes whose state differs are repainted.
    for (auto it = m_targets.constBegin(); it != m_targets.constEnd(); ++it) {
        // The cast holds because only the Leave out zone and the row boxes are put into m_targets,
        // and both are TargetBox.
        auto* box = static_cast<TargetBox*>(it.value());
        const bool lit = m_dropTarget == it.key();
        if (box->lit != lit) {
            box->lit = lit;
            box->setProperty("targeted", lit);
            box->update();
        }
    }
}

// Gathers requests into one rebuild when control returns to the event loop, so several changes in
// a row cost a single pass and a click handler finishes before its widget is replaced.
void TemplateMapView::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime clears the flag, which makes this queued call do
        // nothing.
        if (m_rebuildQueued)
            rebuild();
    });
}

// Lists the ids of the split chips in chip order. Comparing this list with the one last shown
// reveals a split or a join, which leaves the chips themselves equal.
QStringList TemplateMapView::expandedOf(const std::vector<Chip>& chips) const
{
    QStringList out;
    for (const Chip& c : chips)
        if (isExpanded(c))
            out << c.id();
    return out;
}

// Brings the page in line with the model's current preview. Without one it drops the rows and
// shows the reading panel; with one it regroups the chips, matches rows by id, removes those that
// are gone, puts the rest in order and then fills the ones near the viewport. Both ways end with
// refreshed().
void TemplateMapView::rebuild()
{
    m_rebuildQueued = false;
    updateHeader();
    const ZelkModel::OptionalPreview& preview = m_model.templatePreview();
    if (!preview) {
        // The tables point at widgets inside the list, so they are emptied before the list is
        // discarded.
        m_targets.clear();
        m_chips.clear();
        m_sources.clear();
        m_rows.clear();
        m_rowOrder.clear();
        m_leaveOut = nullptr;
        m_leaveOutMade = false;
        if (m_list) {
            // Takes the list back from the scroll area, which owns it, before it is discarded.
            m_scroll->takeWidget();
            SetupPageParts::discard(m_list);
        }
        m_list = nullptr;
        m_listLayout = nullptr;
        m_scroll->hide();
        m_reading->show();
        emit refreshed();
        return;
    }
    // Chips are grouped by row once per preview.
    m_chips = chipsByRow(*preview);
    // Collected over all placements, including those left out, so a chip in the Leave out zone can
    // be dragged back to a row.
    m_sources.clear();
    for (const ALSMerger::Placement& p : preview->placements)
        m_sources.insert(p.source);
    // The list and its Leave out zone are made once and then kept until a preview goes missing.
    if (!m_list) {
        m_list = new QWidget;
        m_list->setObjectName(QStringLiteral("rows"));
        m_listLayout = new QVBoxLayout(m_list);
        m_listLayout->setContentsMargins(12, 12, 12, 12);
        m_listLayout->setSpacing(2);
        m_listLayout->addSpacing(14);
        auto* zone = new TargetBox(TargetBox::Look::dashed);
        zone->setObjectName(QStringLiteral("leaveOut"));
        m_targets.insert(leaveOutKey(), zone);
        zone->onHover = [this](bool over) { targeted(leaveOutKey(), over); };
        zone->onDrop = [this](const QString& text) { return dropOnLeaveOut({ text }); };
        m_leaveOut = zone;
        m_listLayout->addWidget(zone);
        m_listLayout->addStretch(1);
        m_scroll->setWidget(m_list);
        // The zone is new and empty, so updateLeaveOut() has to fill it even if the chips equal
        // those last shown.
        m_leaveOutMade = false;
    }

    // Rows are kept by id: one whose row and chips are the same stays as it is; the others are
    // made again when they are in view.
    QSet<QString> kept;
    QList<QWidget*> order;
    m_rowOrder.clear();
    m_rowOrder.reserve(preview->rows.size());
    for (const auto& row : preview->rows) {
        auto it = m_rows.find(row.id);
        if (it == m_rows.end()) {
            RowWidgets made;
            made.outer = new QWidget;
            made.outer->setObjectName(QStringLiteral("rowSlot:") + row.id);
            auto* indent = new QHBoxLayout(made.outer);
            indent->setContentsMargins(int(row.depth) * 20, 0, 0, 0);
            it = m_rows.insert(row.id, made);
        }
        RowWidgets& w = *it;
        std::vector<Chip> chips = rowChips(row.id);
        QStringList expanded = expandedOf(chips);
        // Has to be worked out before the assignments below, which overwrite the state it compares
        // with.
        const bool changed = m_remakeAll || w.row != row || w.chips != chips || w.expanded != expanded;
        w.row = row;
        w.chips = std::move(chips);
        w.expanded = std::move(expanded);
        if (w.box) {
            if (changed)
                fillRow(w);
        } else {
            // A stand-in about the height of the row it stands for.
            w.outer->setFixedHeight(w.chips.empty() ? 28 : 28 + 24 * int((w.chips.size() + 3) / 4));
        }
        kept.insert(row.id);
        order << w.outer;
        m_rowOrder.push_back(row.id);
    }
    for (auto it = m_rows.begin(); it != m_rows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        // The target entry goes first, since the box it points at is discarded along with the
        // outer slot.
        m_targets.remove(it.key());
        SetupPageParts::discard(it->outer);
        it = m_rows.erase(it);
    }
    m_remakeAll = false;
    SetupPageParts::placeInOrder(m_listLayout, order);
    updateLeaveOut();
    m_reading->hide();
    m_scroll->show();
    buildVisibleRows();
    // A drag can hover while the page is rebuilt; naming the target again lights its box if that
    // was made anew.
    if (m_dropTarget)
        targeted(*m_dropTarget, true);
    emit refreshed();
}

// Makes a row's box on the first call and only replaces its contents on later ones. It reads the
// row, chips and split state from w, so rebuild() must have stored them there before.
void TemplateMapView::fillRow(RowWidgets& w)
{
    const auto& row = w.row;
    const bool group = row.kind == QStringLiteral("GroupTrack");
    auto* box = static_cast<TargetBox*>(w.box);
    if (!box) {
        box = new TargetBox(TargetBox::Look::row);
        box->setObjectName(QStringLiteral("row:") + row.id);
        box->setFocusPolicy(Qt::StrongFocus);
        const QString id = row.id;
        box->onHover = [this, id](bool over) { targeted(id, over); };
        box->onDrop = [this, id](const QString& text) {
            // The row is looked up by id at the time of the drop. The box outlives several
            // previews, so a captured row could be stale; if the row is gone the drop is refused.
            auto it = m_rows.constFind(id);
            return it != m_rows.constEnd() && dropOnRow({ text }, it->row, it->row.kind == QStringLiteral("GroupTrack"));
        };
        box->dropTargets = [this, box, id] { return dropChoices(*box->payload, id); };
        auto* boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(0, 0, 0, 0);
        w.box = box;
        m_targets.insert(row.id, box);
    } else {
        // Made again in place: the box (a drop target that may hold the keyboard) stays.
        SetupPageParts::clearLayout(box->layout());
    }
    box->accent = accent();
    box->setProperty("indent", int(row.depth) * 20);
    // Set again at each fill, because a kept row can change its depth: depth 2 indents by 40
    // pixels.
    w.outer->layout()->setContentsMargins(int(row.depth) * 20, 0, 0, 0);
    const std::vector<Chip>& chips = w.chips;
    // Renewed with the chips; a row left without any gets an empty payload.
    box->payload = rowPayload(row, chips);

    // Made whole before it joins the shown list: its parts are shown with it, not one by one.
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(8, 4, 8, 4);
    col->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QColor bar = LiveColors::indexColor(row.color);
    // A negative index means no colour, so the bar falls back to a faint neutral one.
    if (row.color < 0) {
        bar = secondary();
        bar.setAlphaF(0.3f);
    }
    auto* colorBar = new ColorBar(bar);
    colorBar->setObjectName(QStringLiteral("colorBar"));
    colorBar->setProperty("color", bar);
    header->addWidget(colorBar);
    auto* icon = SetupPageParts::symbol(SetupPageParts::kindSymbol(row.kind), 12, secondary());
    icon->setFixedWidth(16);
    header->addWidget(icon);
    QLabel* name = SetupPageParts::text(row.name, 11, group ? QFont::DemiBold : QFont::Normal);
    name->setObjectName(QStringLiteral("rowName"));
    header->addWidget(name);
    if (!row.fromTemplate) {
        QLabel* added = SetupPageParts::text(QStringLiteral("added"), 8, QFont::DemiBold);
        added->setObjectName(QStringLiteral("added"));
        QColor fill = accent();
        fill.setAlphaF(0.18f);
        // The colour is written with its alpha, as #AARRGGBB; the plain form would lose the 18
        // percent tint and paint the badge solid.
        added->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 5px; }").arg(fill.name(QColor::HexArgb)));
        added->setToolTip(QStringLiteral("Not in your template: a song brings it, and the set adds it here"));
        header->addWidget(added);
    }
    header->addStretch(1);
    col->addLayout(header);
    if (!chips.empty()) {
        auto* flowBox = new QWidget;
        flowBox->setObjectName(QStringLiteral("chips"));
        auto* flow = new FlowLayout(flowBox, 4, 4);
        flow->setContentsMargins(30, 0, 0, 0);
        for (const Chip& c : chips)
            flow->addWidget(chipCell(c));
        col->addWidget(flowBox);
    }
    box->layout()->addWidget(content);
    if (!box->parentWidget()) {
        w.outer->setMinimumHeight(0);
        w.outer->setMaximumHeight(QWIDGETSIZE_MAX);
        w.outer->layout()->addWidget(box);
    }
}

bool TemplateMapView::rowBuilt(const QString& rowId) const
{
    auto it = m_rows.constFind(rowId);
    return it != m_rows.constEnd() && it->box;
}

void TemplateMapView::scheduleVisibleRows()
{
    if (m_visibleQueued)
        return;
    m_visibleQueued = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before the pass, so that scrolling or resizing caused by the new rows can queue
        // another one.
        m_visibleQueued = false;
        buildVisibleRows();
    });
}

void TemplateMapView::buildVisibleRows()
{
    if (!m_list)
        return;
    // Positions are summed from the rows' heights (made rows' own, stand-ins' fixed), so this
    // needs no layout pass; a viewport's height of margin on each side is made ahead.
    const int view = std::max(m_scroll->viewport()->height(), 200);
    // With a viewport of 500 and the bar at 1000, rows between 500 and 2000 are made. The floor of
    // 200 keeps the range useful while the viewport is still tiny.
    const int top = m_scroll->verticalScrollBar()->value() - view;
    const int bottom = m_scroll->verticalScrollBar()->value() + 2 * view;
    int y = m_listLayout->contentsMargins().top();
    const int spacing = m_listLayout->spacing();
    for (const QString& id : m_rowOrder) {
        auto it = m_rows.find(id);
        if (it == m_rows.end())
            continue;
        RowWidgets& w = *it;
        // A row counts as soon as any part of it reaches into the range, so one that starts above
        // the top edge and ends below it is made too.
        if (!w.box && y <= bottom && y + w.outer->minimumHeight() >= top)
            fillRow(w);
        const int h = w.box ? (w.outer->height() > 1 && w.outer->testAttribute(Qt::WA_WState_Visible) ? w.outer->height()
                                                                                                       : w.outer->sizeHint().height())
                            : w.outer->minimumHeight();
        y += h + spacing;
        // Rows follow from top to bottom, so everything after this one lies below the range as
        // well.
        if (y > bottom)
            break;
    }
}

bool TemplateMapView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        scheduleVisibleRows();
    // The resize is only observed; the viewport still handles it.
    return QWidget::eventFilter(watched, event);
}

// Refills the zone only when its chips or their split state changed, or when m_leaveOutMade was
// cleared to force it. The zone widget itself stays, so its entry in m_targets remains valid.
void TemplateMapView::updateLeaveOut()
{
    auto* zone = static_cast<TargetBox*>(m_leaveOut);
    const std::vector<Chip> chips = leftOutChips();
    const QStringList expanded = expandedOf(chips);
    if (m_leaveOutMade && chips == m_leaveOutShown && expanded == m_leaveOutExpanded)
        return;
    m_leaveOutMade = true;
    m_leaveOutShown = chips;
    m_leaveOutExpanded = expanded;
    zone->accent = accent();
    // A widget accepts a new layout only when it has none, so the old one has to be deleted at
    // once. Its items are cleared first, because deleting a layout leaves its widgets behind.
    if (QLayout* old = zone->layout()) {
        SetupPageParts::clearLayout(old);
        delete old;
    }
    auto* col = new QVBoxLayout(zone);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(6);
    auto* label = new QHBoxLayout;
    label->setSpacing(6);
    label->addWidget(SetupPageParts::symbol(QStringLiteral("tray"), 12, secondary()));
    label->addWidget(SetupPageParts::text(QStringLiteral("Leave out"), 11, QFont::DemiBold));
    label->addWidget(SetupPageParts::text(QStringLiteral("not in the set"), 9, QFont::Normal, secondary()));
    label->addStretch(1);
    col->addLayout(label);
    // An empty zone explains itself with a hint; otherwise the same chip cells as in the rows are
    // shown, and can be split, dragged and reverted alike.
    if (chips.empty()) {
        QLabel* hint = SetupPageParts::text(QStringLiteral("Drop a song track or group here to leave it out of the set."), 9, QFont::Normal,
            SetupPageParts::tertiary());
        hint->setObjectName(QStringLiteral("leaveOutHint"));
        col->addWidget(hint);
    } else {
        auto* flowBox = new QWidget;
        flowBox->setObjectName(QStringLiteral("chips"));
        auto* flow = new FlowLayout(flowBox, 4, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const Chip& c : chips)
            flow->addWidget(chipCell(c));
        col->addWidget(flowBox);
    }
}
