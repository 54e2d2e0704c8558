// Template page: the frame, the template's rows and the Leave out zone.
#include "TemplateMapView.h"

#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "ui/FlowLayout.h"
#include "ui/IndexColor.h"
#include "ui/SymbolIcon.h"
#include "ui/VersionAccent.h"

#include <QCheckBox>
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
    // A row box stays unpainted until a drag is over it, while a dashed box keeps its outline at
    // all times and changes colour instead.
    enum class Look { row, dashed };
    TargetBox(Look look, QWidget* parent = nullptr)
        : TextDropArea(parent)
        , m_look(look)
    {
    }
    // The owner sets both fields directly. Changing lit repaints nothing by itself, so update()
    // has to follow, as targeted() does.
    QColor accent;
    bool lit = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (m_look == Look::row) {
            if (!lit)
                return;
            QColor fill = accent;
            // The fill is a copy, so thinning it to 15 % leaves accent at full strength for the
            // next paint.
            fill.setAlphaF(0.15f);
            p.setPen(Qt::NoPen);
            p.setBrush(fill);
            p.drawRoundedRect(QRectF(rect()), 6, 6);
            return;
        }
        QColor line = lit ? accent : secondary();
        if (!lit)
            line.setAlphaF(0.3f);
        QPen pen(line, 1);
        // Dash lengths count in pen widths: at width 1 this is 4 pixels drawn and 3 left open. A
        // wider pen would stretch the pattern with it.
        pen.setDashPattern({ 4, 3 });
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the whole 1 pixel stroke inside the widget. Along the bare
        // rectangle, half of it would fall outside and be clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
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

QString TemplateMapView::leaveOutKey()
{
    // Row ids and this key share m_targets and m_dropTarget, so the leading null character sets it
    // apart from ordinary id text. The result is nine characters long, the null included, and is
    // meant for comparing, not for showing.
    return QString(QChar(0x0000)) + QStringLiteral("leaveout");
}

// Builds the parts that last as long as the page: header, notice bar, reading view and an empty
// scroll area. The rows come from rebuild(), which replaces the scroll area's content as a whole,
// so pointers to fixed parts stay good while pointers to rows do not.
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
    // A range from 0 to 0 makes the bar a running busy indicator with no percentage.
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
    m_keepNames->setToolTip(QStringLiteral("Numbered locators stay numbered. Off, each section locator is named from the sections lane the "
                                           "way AbleSet shows it, \"> VERSE 1\".")
                                .toHtmlEscaped());
    // The box takes the model's value before toggled is connected, so opening the page does not
    // write the setting back.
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

    // The reading view and the scroll area have the same stretch in the same column. rebuild()
    // shows one and hides the other, and the visible one fills the space below the header.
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
    // A scroll bar that is present at all times keeps the viewport width constant, so chips do not
    // wrap differently when the list grows past the page height.
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    col->addWidget(m_scroll, 1);

    // These signals touch only the header, so they skip the costlier row rebuild. They can share
    // one loop because their member pointers have the same type; a signal with other parameters
    // needs its own connect.
    for (auto signal : { &ZelkModel::templateMapChanged, &ZelkModel::templateSongMapsChanged, &ZelkModel::previewingTemplateChanged,
             &ZelkModel::templateNoticeChanged, &ZelkModel::keepLocatorNamesChanged })
        connect(&m_model, signal, this, &TemplateMapView::updateHeader);
    connect(&m_model, &ZelkModel::templatePreviewChanged, this, &TemplateMapView::scheduleRebuild);
    // Boxes and badges copy the accent colour when they are made, so a new Live version reaches
    // them only through a rebuild.
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &TemplateMapView::scheduleRebuild);
    // Called directly rather than queued, so the reading view or the rows are already chosen when
    // the page first appears.
    rebuild();
}

QColor TemplateMapView::accent() const
{
    return VersionAccent::of(m_model.liveVersion());
}

void TemplateMapView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing asks for a preview. Hiding the page and showing it again keeps the
    // rows it has, and later previews come from changes to the model.
    if (!m_shown) {
        m_shown = true;
        m_model.refreshTemplatePreview();
    }
}

void TemplateMapView::updateHeader()
{
    m_busy->setVisible(m_model.previewingTemplate());
    // Either map alone is enough to offer the reset, since resetAll() clears both.
    m_reset->setVisible(!m_model.templateMap().isEmpty() || !m_model.templateSongMaps().isEmpty());
    m_noticeText->setText(m_model.templateNotice());
    m_notice->setVisible(!m_model.templateNotice().isEmpty());
    // After a change made elsewhere, setChecked fires toggled, which hands the model the value it
    // already holds.
    if (m_keepNames->isChecked() != m_model.keepLocatorNames())
        m_keepNames->setChecked(m_model.keepLocatorNames());
}

void TemplateMapView::resetAll()
{
    // Both maps are emptied before the preview is requested, so that the request comes when no
    // choice is left in either.
    m_model.setTemplateMap({});
    m_model.setTemplateSongMaps({});
    m_model.refreshTemplatePreview();
}

void TemplateMapView::dismissNotice()
{
    m_model.setTemplateNotice(QString());
}

// Keeps at most one target lit. A leave clears the target only if it still names the box being
// left: if B reports its enter before A reports its leave, m_dropTarget is already B and A's late
// leave changes nothing.
void TemplateMapView::targeted(const QString& key, bool over)
{
    if (over)
        m_dropTarget = key;
    else if (m_dropTarget == key)
        m_dropTarget.reset();
    for (auto it = m_targets.constBegin(); it != m_targets.constEnd(); ++it) {
        // The cast is unchecked and relies on rowView() and leaveOutZone() inserting TargetBox
        // objects. Any other TextDropArea in m_targets would make it undefined behaviour.
        auto* box = static_cast<TargetBox*>(it.value());
        // An empty m_dropTarget equals no key, so every box goes dark once the drag has left.
        const bool lit = m_dropTarget == it.key();
        if (box->lit != lit) {
            box->lit = lit;
            box->setProperty("targeted", lit);
            box->update();
        }
    }
}

// Joins a burst of model signals into one rebuild: three changes in one call queue a single timer,
// which runs when control returns to the event loop. The delay also matters for drops, because a
// rebuild deletes the boxes, and one run straight from a signal could delete the box whose drop
// handler is still on the stack.
void TemplateMapView::scheduleRebuild()
{
    if (m_rebuildQueued)
        return;
    m_rebuildQueued = true;
    QTimer::singleShot(0, this, [this] {
        // A direct rebuild() in the meantime has cleared the flag, and the timer then has nothing
        // left to do.
        if (m_rebuildQueued)
            rebuild();
    });
}

// Remakes all rows from the current preview, or falls back to the reading view when there is none.
// Both paths end with refreshed(), after which widgets found earlier through list() must not be
// used.
void TemplateMapView::rebuild()
{
    m_rebuildQueued = false;
    updateHeader();
    const ZelkModel::OptionalPreview& preview = m_model.templatePreview();
    // m_targets holds plain pointers into the old list, so it is emptied before setWidget() below
    // deletes those boxes.
    m_targets.clear();
    m_chips.clear();
    m_sources.clear();
    if (!preview) {
        m_scroll->hide();
        m_reading->show();
        // The old rows stay in the hidden scroll area until the next setWidget() replaces them;
        // list() already reports none.
        m_list = nullptr;
        emit refreshed();
        return;
    }
    // Chips are grouped by row once per preview.
    m_chips = chipsByRow(*preview);
    // Being a set, m_sources holds a source once even when several placements name it.
    for (const ALSMerger::Placement& p : preview->placements)
        m_sources.insert(p.source);
    // Read before the swap, because a new content widget can move the bar.
    const int scrolled = m_scroll->verticalScrollBar()->value();
    auto* list = new QWidget;
    list->setObjectName(QStringLiteral("rows"));
    auto* col = new QVBoxLayout(list);
    col->setContentsMargins(12, 12, 12, 12);
    col->setSpacing(2);
    for (const auto& row : preview->rows)
        col->addWidget(rowView(row));
    col->addSpacing(14);
    col->addWidget(leaveOutZone());
    col->addStretch(1);
    m_list = list;
    // The scroll area takes ownership of the list and deletes the previous one. The list has its
    // layout by now, which QScrollArea requires for sizing it.
    m_scroll->setWidget(list);
    // The bar clamps the value to its range, so an old offset past the end of a shorter list stops
    // at the bottom.
    m_scroll->verticalScrollBar()->setValue(scrolled);
    m_reading->hide();
    m_scroll->show();
    // New boxes start unlit. If a drag is still over the page, this lights the box that has the
    // same key; a key whose row is gone matches none.
    if (m_dropTarget)
        targeted(*m_dropTarget, true);
    emit refreshed();
}

// Builds one row as an outer widget that carries the indent and a TargetBox inside it. A row at
// depth 2 starts 40 pixels in, and since the margin lies outside the box, the highlight and the
// drop area start there too.
QWidget* TemplateMapView::rowView(const ALSMerger::TemplatePreview::Row& row)
{
    auto* outer = new QWidget;
    auto* indent = new QHBoxLayout(outer);
    indent->setContentsMargins(int(row.depth) * 20, 0, 0, 0);
    auto* box = new TargetBox(TargetBox::Look::row);
    box->accent = accent();
    box->setObjectName(QStringLiteral("row:") + row.id);
    box->setProperty("indent", int(row.depth) * 20);
    indent->addWidget(box);
    m_targets.insert(row.id, box);
    const bool group = row.kind == QStringLiteral("GroupTrack");
    const std::vector<Chip> chips = rowChips(row.id);
    // rowPayload() gives nothing for a row without chips. Such a row can't be dragged but still
    // takes drops.
    box->payload = rowPayload(row, chips);
    box->onHover = [this, id = row.id](bool over) { targeted(id, over); };
    // The row is captured by copy, because the preview it came from may be replaced while this box
    // still exists. A reference would then dangle.
    box->onDrop = [this, row, group](const QString& text) { return dropOnRow({ text }, row, group); };

    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(8, 4, 8, 4);
    col->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    QColor bar = LiveColors::indexColor(row.color);
    // A negative colour index gets the secondary colour at 30 % in place of what indexColor()
    // returned.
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
        // HexArgb writes the alpha into the style sheet: at 0.18 the colour text starts with #2e.
        // Plain name() would drop it and paint the badge solid.
        added->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 5px; }").arg(fill.name(QColor::HexArgb)));
        added->setToolTip(QStringLiteral("Not in your template: a song brings it, and the set adds it here"));
        header->addWidget(added);
    }
    header->addStretch(1);
    col->addLayout(header);
    // Without chips no flow box is made, so the row is only as tall as its header.
    if (!chips.empty()) {
        auto* flowBox = new QWidget;
        flowBox->setObjectName(QStringLiteral("chips"));
        auto* flow = new FlowLayout(flowBox, 4, 4);
        flow->setContentsMargins(30, 0, 0, 0);
        for (const Chip& c : chips)
            flow->addWidget(chipCell(c));
        col->addWidget(flowBox);
    }
    return outer;
}

// Builds the drop zone below the rows. It is registered under leaveOutKey(), so targeted() lights
// it by the same path as a row. It gets no payload, so the zone itself can't be dragged, only what
// is in it.
QWidget* TemplateMapView::leaveOutZone()
{
    auto* zone = new TargetBox(TargetBox::Look::dashed);
    zone->accent = accent();
    zone->setObjectName(QStringLiteral("leaveOut"));
    m_targets.insert(leaveOutKey(), zone);
    zone->onHover = [this](bool over) { targeted(leaveOutKey(), over); };
    zone->onDrop = [this](const QString& text) { return dropOnLeaveOut({ text }); };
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
    const std::vector<Chip> chips = leftOutChips();
    // The hint stands in for the chips only while nothing is left out; the first chip replaces it
    // at the next rebuild.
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
    return zone;
}
