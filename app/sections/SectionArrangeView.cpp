/*
 * Builds the section arrangement editor and keeps its widgets in step with the draft and the load
 * state. The constructor creates the widgets once and refreshes them; loading starts when the view
 * is shown. Changes to members reach the screen through refresh(), which picks one of three pages
 * and then updates the timeline, header and footer. Inline mode has no header or footer, so their
 * widgets stay unset there and the refresh code checks for that. openSheet() puts the same view
 * into a dialog whose closing is routed through the view's done().
 */
#include "SectionArrangeView.h"

#include "ui/DefaultsNotifier.h"

#include "card/AddOns.h"
#include "model/ZelkModel.h"
#include "render/RenderPlan.h"
#include "songbuilder/BuilderUtilities.h"
#include "ui/FocusRing.h"
#include "ui/HoverInfo.h"
#include "ui/MenuText.h"
#include "ui/ResizableSheet.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/arrangement/ArrangementColors.h"
#include "ui/arrangement/SheetParts.h"

#include <QCheckBox>
#include <QDialog>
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

using SheetParts::label;

namespace {

// A plain HLine frame takes its colour from the tint, here the secondary colour at a quarter
// opacity.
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

// Draws at double resolution: 16 by 16 pixels at ratio 2 make an 8 by 8 dot, the fixed size of
// m_dot. The ratio has to be set before the painter starts, so that the 8 unit ellipse fills the
// whole pixmap.
QPixmap dotPixmap(const QColor& color)
{
    QPixmap pixmap(QSize(16, 16));
    pixmap.setDevicePixelRatio(2);
    // A new pixmap has undefined content, so the corners around the circle must be cleared first.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawEllipse(QRectF(0, 0, 8, 8));
    return pixmap;
}

// The editor's sheet. Escape and the window's close button both reject a dialog; here they go
// through Done instead, which closes at once when nothing is unsaved and else offers to save.
class EditorSheet final : public QDialog {
public:
    using QDialog::QDialog;
    // Runs instead of a reject. While it is unset, the dialog rejects in the usual way.
    std::function<void()> onDone;
    // Closes for good (Done, "Don't Save", a save from the offer).
    void closeNow()
    {
        // Set before accept(), so a reject arriving from here on really closes and doesn't run
        // onDone a second time.
        m_closing = true;
        accept();
    }
    // Leaves the dialog open after calling onDone; the handler decides, and closes it with
    // closeNow().
    void reject() override
    {
        if (m_closing || !onDone)
            QDialog::reject();
        else
            onDone();
    }

private:
    // Goes to true once and is not set back, as the dialog isn't meant to be reused after closing.
    bool m_closing = false;
};

} // namespace

// ---- The view ---------------------------------------------------------------------------------

SectionArrangeView::SectionArrangeView(ZelkModel& model, Inputs inputs, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_inputs(std::move(inputs))
    , m_peaks(std::make_shared<const std::vector<float>>())
{
    // A caller may supply its own source of stems; otherwise they are looked up from the set's
    // path.
    if (!m_inputs.stems)
        m_inputs.stems = [](const QString& setPath) { return TemplateSongBuilder::songStems(setPath); };
    // Must come before the connections and the first refresh(), which uses m_body and the reread
    // widgets without null checks.
    build();
    connect(&m_model, &ZelkModel::itemsChanged, this, &SectionArrangeView::bindingsChanged);
    // The accent colour is derived from the Live version, so a new version needs a full repaint of
    // the state.
    connect(&m_model, &ZelkModel::liveVersionChanged, this, &SectionArrangeView::refresh);
    // The AbleSet add-on switch of the settings takes effect at once.
    connect(&DefaultsNotifier::instance(), &DefaultsNotifier::defaultsChanged, this, [this](const QString& key) {
        // The notifier reports other settings as well; only this key changes what the editor
        // shows.
        if (key == AddOns::ableSetKey)
            refresh();
    });
    refresh();
}

SectionArrangeView::~SectionArrangeView() = default;

// Read from the model at each call, so it isn't cached and follows a changed Live version at the
// next refresh.
QColor SectionArrangeView::accent() const
{
    return ArrangementColors::accent(m_model.liveVersion());
}

// Also read afresh each time. Whether the draft itself goes via AbleSet is a separate question,
// and several places need both to be true.
bool SectionArrangeView::ableSetAddOn() const
{
    return AddOns::ableSet();
}

// Loading waits until the view is shown, so building it stays cheap. Show events can come more
// than once, and load() is called for each of them.
void SectionArrangeView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    load();
}

// The order matters: connectTimeline() needs the timeline that buildEditingPage() creates, so it
// comes last.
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
    // The order of these three calls fixes the indexes refresh() selects: 0 progress, 1 editing, 2
    // empty.
    m_body->addWidget(buildProgressPage());
    m_body->addWidget(buildEditingPage());
    m_body->addWidget(buildEmptyPage());
    column->addWidget(m_body, 1);
    if (!m_inputs.inlineMode) {
        column->addWidget(tintedDivider());
        column->addWidget(buildFooter());
        setMinimumSize(820, 520);
    } else {
        // Inline the view sits among other content, so its height is held between 230 and 300; as
        // a sheet it only has a minimum.
        setMinimumHeight(230);
        setMaximumHeight(300);
    }
    connectTimeline();
}

// Page 0: before the load.
QWidget* SectionArrangeView::buildProgressPage()
{
    auto* progressPage = new QWidget;
    auto* progressLayout = new QVBoxLayout(progressPage);
    auto* progress = new QProgressBar;
    // A range of 0 to 0 turns the bar into a busy indicator, as no progress value is known.
    progress->setRange(0, 0);
    progress->setMaximumWidth(160);
    progressLayout->addWidget(progress, 0, Qt::AlignCenter);
    return progressPage;
}

// Page 1: the editing area.
QWidget* SectionArrangeView::buildEditingPage()
{
    auto* editing = new QWidget;
    auto* editingLayout = new QVBoxLayout(editing);
    editingLayout->setContentsMargins(0, 8, 0, 0);
    editingLayout->setSpacing(8);
    editingLayout->addWidget(buildModeRow());
    // Both widgets go into the same grid cell, so they overlap instead of sharing the space.
    auto* layer = new QWidget;
    auto* layerGrid = new QGridLayout(layer);
    layerGrid->setContentsMargins(0, 0, 0, 0);
    m_loadingPanel = buildLoadingPanel();
    m_timeline = new ArrangementTimeline;
    layerGrid->addWidget(m_loadingPanel, 0, 0, Qt::AlignCenter);
    layerGrid->addWidget(m_timeline, 0, 0);
    // The panel lies under the cards.
    m_timeline->raise();
    editingLayout->addWidget(layer, 1);
    return editing;
}

// Shown by refresh() only while audio is loading and no peaks have arrived yet.
QWidget* SectionArrangeView::buildLoadingPanel()
{
    auto* panel = new QWidget;
    // The style sheet selects by this name, which keeps the background and rounded corners off the
    // child label and bar.
    panel->setObjectName(QStringLiteral("loadingPanel"));
    auto* panelLayout = new QVBoxLayout(panel);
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
    panel->setStyleSheet(QStringLiteral("#loadingPanel { background: rgba(%1,%2,%3,%4); border-radius: 8px; }")
                             .arg(fill.red()).arg(fill.green()).arg(fill.blue()).arg(fill.alphaF()));
    return panel;
}

// Page 2: the empty state.
QWidget* SectionArrangeView::buildEmptyPage()
{
    auto* empty = new QWidget;
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setSpacing(10);
    emptyLayout->addStretch(1);
    auto* icon = new QLabel;
    icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up.slash"), QSize(34, 34), SheetParts::tertiary()));
    emptyLayout->addWidget(icon, 0, Qt::AlignCenter);
    // Starts empty; refresh() fills in the load error or the note that there is no section map.
    m_emptyText = label(QString(), int(TextStyle::body), SheetParts::secondary(), true);
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setContentsMargins(40, 0, 40, 0);
    emptyLayout->addWidget(m_emptyText);
    // Every empty state has a way on: the card is built again from the set.
    m_rereadButton = new QPushButton(rereadText());
    // Push buttons in a dialog are auto-default, so without this Enter could trigger the reread
    // while the button has focus.
    m_rereadButton->setAutoDefault(false);
    connect(m_rereadButton, &QPushButton::clicked, this, &SectionArrangeView::rereadSong);
    emptyLayout->addWidget(m_rereadButton, 0, Qt::AlignCenter);
    m_rereadNote = label(QString(), int(TextStyle::caption), SheetParts::secondary(), true);
    m_rereadNote->setAlignment(Qt::AlignCenter);
    m_rereadNote->setContentsMargins(40, 0, 40, 0);
    // Lets the user select and copy the result of a reread.
    m_rereadNote->setTextInteractionFlags(Qt::TextSelectableByMouse);
    emptyLayout->addWidget(m_rereadNote);
    emptyLayout->addStretch(1);
    return empty;
}

// The timeline's cards act through the editor's edits; each card's menu is filled as it opens.
void SectionArrangeView::connectTimeline()
{
    ArrangementTimeline::Callbacks callbacks;
    callbacks.onAdd = [this](int64_t i) { add(i); };
    callbacks.onRemove = [this](int64_t i) { remove(i); };
    callbacks.onLoop = [this](int64_t i) { toggleLoop(i); };
    callbacks.onSetLoop = [this](int64_t i, int64_t n) { setLoop(i, n); };
    callbacks.onLoopCustom = [this](int64_t i) { customLoop(i); };
    callbacks.onSeam = [this](int64_t i) { seam(i); };
    callbacks.onPlay = [](int64_t) {};
    callbacks.menu = [this](int64_t i, QToolButton* button) {
        // The button owns the menu, so both go away together when the timeline drops the card.
        auto* menu = new QMenu(button);
        connect(menu, &QMenu::aboutToShow, this, [this, i, menu] { fillCardMenu(i, menu); });
        button->setMenu(menu);
        // Buttons are stored by card index and gaps are filled with null. With 2 entries, a button
        // for index 4 grows the list to 5 and leaves 2 and 3 null, so readers must check.
        if (size_t(i) >= m_menuButtons.size())
            m_menuButtons.resize(size_t(i) + 1, nullptr);
        m_menuButtons[size_t(i)] = button;
    };
    m_timeline->setCallbacks(std::move(callbacks));
}

// Used outside inline mode only. It creates m_arrangementsButton, m_nameField and m_savedOn.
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
    // Filling on opening means the menu shows the arrangements and the name as they are at that
    // moment.
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillArrangementsMenu(menu); });
    nameRow->addWidget(m_arrangementsButton);
    m_nameField = new QLineEdit;
    m_nameField->setPlaceholderText(QStringLiteral("Name this arrangement"));
    m_nameField->setFixedWidth(190);
    m_nameField->setAccessibleName(QStringLiteral("Arrangement name"));
    // textEdited fires for typing but not for setText(), so setting the field from code doesn't
    // come back here. The refresh is needed because the Save button's text and state depend on the
    // name.
    connect(m_nameField, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_name = text;
        refreshHeaderAndFooter();
    });
    nameRow->addWidget(m_nameField);
    right->addLayout(nameRow);
    m_savedOn = label(QStringLiteral("Saved on ") + m_inputs.song.title + QStringLiteral(" · used by any set"), int(TextStyle::caption2),
        SheetParts::tertiary());
    m_savedOn->setMaximumWidth(290);
    // The text is measured in the label's own font and cut to the same 290 pixels as its maximum
    // width. Cutting in the middle keeps both the opening words and the closing remark readable.
    m_savedOn->setText(QFontMetrics(m_savedOn->font()).elidedText(m_savedOn->text(), Qt::ElideMiddle, 290));
    right->addWidget(m_savedOn, 0, Qt::AlignRight);
    row->addLayout(right);
    return header;
}

// The saved arrangements to load or delete, filled as the menu opens.
void SectionArrangeView::fillArrangementsMenu(QMenu* menu)
{
    // The same menu is refilled at every opening, so old entries would pile up without this.
    menu->clear();
    connect(menu->addAction(QStringLiteral("Song as built")), &QAction::triggered, this, &SectionArrangeView::songAsBuilt);
    if (!m_saved.empty()) {
        menu->addSeparator();
        menu->addSection(QStringLiteral("Saved on this song"));
        for (const NamedArrangement& a : m_saved) {
            // The tick marks the entry whose name equals the current one.
            const QString title = (a.name == m_name ? QStringLiteral("\u2713 ") : QString()) + MenuText::shownAsIs(a.name);
            // Copied for the lambda, because the loop's reference into m_saved may no longer be
            // valid when the action is triggered.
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
    // A name of nothing but spaces counts as none, so there is nothing to duplicate.
    if (!trimmedName(m_name).isEmpty()) {
        menu->addSeparator();
        connect(menu->addAction(QStringLiteral("Duplicate as a new name")), &QAction::triggered, this, &SectionArrangeView::duplicateName);
    }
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
    // Always two lines high, so a status that wraps doesn't push the timeline down. A line spacing
    // of 15 gives 34 pixels.
    m_statusText->setFixedHeight(QFontMetrics(m_statusText->font()).lineSpacing() * 2 + 4);
    m_statusText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_statusText->setMinimumWidth(300);
    m_statusText->setMaximumWidth(560);
    row->addWidget(m_statusText);
    m_ableSetSwitch = new QCheckBox(QStringLiteral("AbleSet"));
    m_ableSetSwitch->setFont(TextStyles::font(TextStyle::caption));
    // clicked reports user action only; a setChecked() from refresh() doesn't emit it, so showing
    // the state can't change the draft.
    connect(m_ableSetSwitch, &QCheckBox::clicked, this, &SectionArrangeView::setViaAbleSetSwitch);
    auto* hover = new HoverInfo(m_ableSetSwitch,
        HoverInfoContent { QStringLiteral("AbleSet"), QStringLiteral("forward.end"), ArrangementColors::ableSetBlue(), ableSetHelp(m_inputs.inlineMode) },
        0, HoverEdge::bottom);
    m_ableSetHover = hover;
    // The card shows on keyboard focus too.
    hover->setShowsOnFocus(true);
    row->addWidget(m_ableSetSwitch);
    // Spinner and text share one widget, so refresh() can show or hide them together.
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
    // The slider counts whole percent: 40 to 300 becomes a zoom of 0.4 to 3.0, and 100 is 1.0. The
    // start value is set before the connect, because this row is built before the timeline exists
    // and must not call setZoom() yet.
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

// Its labels stay empty until refreshHeaderAndFooter() runs, which takes a missing m_summary as
// the sign that there is no footer.
QWidget* SectionArrangeView::buildFooter()
{
    auto* footer = new QWidget;
    auto* column = new QVBoxLayout(footer);
    column->setContentsMargins(16, 10, 16, 10);
    column->setSpacing(6);
    auto* summaryRow = new QHBoxLayout;
    summaryRow->setSpacing(10);
    m_summary = new QLabel;
    // Rich text means that whatever is put in must be HTML-escaped first, here and in the
    // warnings.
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
    // Reset and Save give up auto-default, so that Enter keeps going to Done, the default button.
    m_resetButton->setAutoDefault(false);
    connect(m_resetButton, &QPushButton::clicked, this, &SectionArrangeView::resetToDefault);
    buttons->addWidget(m_resetButton);
    buttons->addStretch(1);
    m_saveButton = new QPushButton(QStringLiteral("Save for later"));
    m_saveButton->setAutoDefault(false);
    // The lambda drops the checked argument of clicked, so it isn't passed on to
    // saveArrangement().
    connect(m_saveButton, &QPushButton::clicked, this, [this] { saveArrangement(); });
    buttons->addWidget(m_saveButton);
    m_doneButton = new QPushButton(QStringLiteral("Done"));
    m_doneButton->setDefault(true);
    connect(m_doneButton, &QPushButton::clicked, this, &SectionArrangeView::done);
    buttons->addWidget(m_doneButton);
    column->addLayout(buttons);
    return footer;
}

// ---- Showing the state ------------------------------------------------------------------------

SectionArrangeView::Status SectionArrangeView::currentStatus() const
{
    // Without a draft the result is a default Status, so callers needn't test for one first.
    if (!m_draft)
        return {};
    return ableSetStatus(*m_draft, m_inputs.inlineMode, m_inputs.liveBaseline, ableSetAddOn());
}

// Brings all widgets into line with the members and is meant to be called after any of them
// changes. It only reads the state, so repeated calls do no harm beyond the work.
void SectionArrangeView::refresh()
{
    // A load error wins over a draft: with both present the empty page is shown, with the error as
    // its text.
    if (!m_loaded) {
        m_body->setCurrentIndex(0);
    } else if (m_draft && m_loadError.isEmpty()) {
        m_body->setCurrentIndex(1);
    } else {
        m_body->setCurrentIndex(2);
        m_emptyText->setText(m_loadError.isEmpty() ? QStringLiteral("This song has no section map.") : m_loadError);
    }
    m_rereadButton->setEnabled(!m_rereading);
    // While a reread runs, its progress text hides the result of the previous one.
    const QString note = m_rereading ? QStringLiteral("Reading the song\u2026") : m_rereadResult;
    m_rereadNote->setText(note);
    m_rereadNote->setVisible(!note.isEmpty());
    if (m_draft) {
        const Status status = currentStatus();
        // Any dot that is neither blue nor orange gets the secondary text colour at 60 percent of
        // its own opacity.
        const QColor dot = status.dot == Dot::blue ? ArrangementColors::ableSetBlue()
            : status.dot == Dot::orange          ? ArrangementColors::orange()
                                                 : [&] {
                                                       QColor c = TextStyles::secondary(palette());
                                                       c.setAlphaF(c.alphaF() * 0.6f);
                                                       return c;
                                                   }();
        m_dot->setPixmap(dotPixmap(dot));
        m_statusText->setText(status.text);
        // The label holds only two lines, so the tooltip carries the full text.
        m_statusText->setToolTip(status.text);
        m_ableSetSwitch->setVisible(ableSetAddOn());
        // Keeps the checkbox quiet while it is set to match the draft; the change here comes from
        // the state, not from the user.
        const QSignalBlocker block(m_ableSetSwitch);
        m_ableSetSwitch->setChecked(m_draft->viaAbleSet());
    }
    m_drawingNote->setVisible(m_loadingAudio);
    // m_peaks starts as an empty vector rather than a null pointer, so it can be dereferenced
    // before anything is loaded.
    m_loadingPanel->setVisible(m_loadingAudio && m_peaks->empty());
    refreshTimeline();
    refreshHeaderAndFooter();
}

// Hands the timeline a complete new set of values instead of single changes. When nothing valid is
// loaded it returns early, and the timeline keeps its last values on a page that isn't shown.
void SectionArrangeView::refreshTimeline()
{
    if (!m_timeline || !m_draft || !m_loaded || !m_loadError.isEmpty())
        return;
    ArrangementTimeline::Values v;
    // A copy, so later edits to m_draft don't alter what the timeline is showing until the next
    // refresh.
    v.draft = std::make_shared<const ArrangementDraft>(*m_draft);
    v.peaks = m_peaks;
    v.duration = m_audioDuration;
    v.tempo = m_tempo;
    v.zoom = m_zoom;
    v.addingAt = m_addingAt;
    // Left unset unless a trim is in progress, in which case it carries the card's index with the
    // head and tail values.
    if (m_trimming)
        v.pendingTrim = ArrangementTimeline::PendingTrim { *m_trimming, m_trimHead, m_trimTail };
    v.accent = accent();
    const bool addOn = ableSetAddOn();
    // Loops need both the add-on and a draft that goes via AbleSet; either one alone isn't enough.
    v.loopsEnabled = addOn && m_draft->viaAbleSet();
    v.visibleCount = visibleCount(m_inputs.inlineMode, m_inputs.liveSectionCount, m_draft->sections());
    for (int64_t p : currentStatus().tints)
        v.liveTints[p] = ArrangementColors::ableSetBlue();
    // Only sections that need a jump before them get an entry, holding their crossfade. If just
    // section 2 of four needs one, the map has the single key 2.
    for (int64_t i = 0; i < int64_t(m_draft->sections().size()); ++i)
        if (m_draft->needsJumpBefore(i, addOn))
            v.splices[i] = m_draft->sections()[size_t(i)].crossfade;
    m_timeline->setValues(v);
}

// The header part runs first and on its own check. The missing m_summary then ends the method in
// inline mode, before any footer widget is touched.
void SectionArrangeView::refreshHeaderAndFooter()
{
    if (m_arrangementsButton)
        m_arrangementsButton->setText(m_saved.empty() ? QStringLiteral("Arrangements") : QStringLiteral("%1 saved").arg(m_saved.size()));
    if (!m_summary)
        return;
    // The same condition that puts the editing page up, so the footer shows figures only when the
    // cards are visible.
    const bool live = m_loaded && m_draft && m_loadError.isEmpty();
    if (live) {
        const QStringList parts = barSummary(*m_draft);
        const QColor secondary = SheetParts::secondary();
        const QColor tertiary = SheetParts::tertiary();
        auto css = [](const QColor& c) { return QStringLiteral("rgba(%1,%2,%3,%4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF()); };
        QString html = QStringLiteral("<b>%1</b>").arg(parts[0].toHtmlEscaped());
        // Walks through the parts after the bold first one. If the draft's bars differ from the
        // map's, part 1 is in the accent colour, part 2 secondary and part 3 tertiary; if they are
        // equal, part 1 is secondary and part 2 tertiary. barSummary() must therefore add its
        // extra part under the same condition.
        int at = 1;
        if (m_draft->totalBars() != m_draft->mapTotalBars())
            html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(accent().name(), parts[at++].toHtmlEscaped());
        html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(css(secondary), parts[at++].toHtmlEscaped());
        if (at < parts.size())
            html += QStringLiteral("&nbsp;&nbsp;<span style='font-size:small; color:%1'>%2</span>").arg(css(tertiary), parts[at].toHtmlEscaped());
        m_summary->setText(html);
        // Gives screen readers the plain words instead of the HTML.
        m_summary->setAccessibleName(parts.join(QLatin1Char(' ')));
        QStringList warnings;
        // An empty plan leaves the list empty, which hides the warnings label below.
        if (const auto plan = m_draft->plan(ArrangementRenderer::buildSharedPlan)) {
            // Shows at most the first three, so five warnings don't squeeze the timeline.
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
    // live comes first because it implies a draft, which makes the dereference after it valid.
    m_resetButton->setEnabled(live && !m_draft->isDefault());
    const bool update = isUpdate();
    m_saveButton->setText(update ? QStringLiteral("Update \u201c") + trimmedName(m_name) + QStringLiteral("\u201d") : QStringLiteral("Save for later"));
    // isUpdate() changes only the wording; whether the button can be pressed is up to canSave().
    m_saveButton->setEnabled(canSave());
    m_saveButton->setToolTip(canSave() ? QStringLiteral("Keep this arrangement on the song so any set can use it") : QStringLiteral("Name it to keep it for later"));
}

// ---- Presenting ---------------------------------------------------------------------------------

QDialog* SectionArrangeView::openSheet(ZelkModel& model, const QUuid& itemId, QWidget* parent, ClickLoopSheet::ChartHooks charts)
{
    // An item that is no longer in the model gives a null result, which the caller has to check.
    const auto found = std::find_if(model.items().begin(), model.items().end(), [&](const SetItem& item) { return item.id == itemId; });
    if (found == model.items().end())
        return nullptr;
    auto* sheet = new EditorSheet(parent);
    // The dialog deletes itself on closing, so the caller shouldn't hold a plain pointer past
    // that. It is only prepared here; showing it is left to the caller.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(Qt::WindowModal);
    sheet->setWindowTitle(QStringLiteral("Sections"));
    auto* layout = new QVBoxLayout(sheet);
    layout->setContentsMargins(0, 0, 0, 0);
    Inputs inputs(found->song);
    inputs.bindings = itemBindings(model, itemId);
    inputs.charts = std::move(charts);
    // The view gets closeNow() as its way to close for good, going around the reject hook. The
    // guard covers a call that arrives after the dialog is deleted.
    QPointer<EditorSheet> guarded(sheet);
    inputs.dismiss = [guarded] {
        if (guarded)
            guarded->closeNow();
    };
    auto* view = new SectionArrangeView(model, std::move(inputs), sheet);
    // The other direction: Escape or the close button reaches reject(), then onDone, then the
    // view's done(). The guard makes this do nothing once the view is gone.
    QPointer<SectionArrangeView> editor(view);
    sheet->onDone = [editor] {
        if (editor)
            editor->done();
    };
    layout->addWidget(view);
    new FocusRing(sheet);
    sheet->resize(1180, 680);
    // The same minimum that build() sets on the view outside inline mode; keep the two in step.
    ResizableSheet::attach(sheet, QStringLiteral("sectionArrange"), QSize(820, 520));
    return sheet;
}
