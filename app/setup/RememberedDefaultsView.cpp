/*
 * Builds a fixed-size dialog that lists remembered track names by category and lets the user move,
 * recolour, add and remove them. The model holds the data: actions write to it, its change signals
 * queue one rebuild, and the rebuild replaces the sections with new ones made from the model.
 * Folded categories, the half-typed name and the open state of the name lists live in the view,
 * since they have to outlast a rebuild. Track moves and folding grab a picture of the old content
 * first, and the next rebuild animates from it.
 */
#include "RememberedDefaultsView.h"

#include "PagePopover.h"
#include "ReturnPickers.h"
#include "ReturnPlaceMenu.h"
#include "ReturnPlaceSection.h"
#include "SetupPageParts.h"
#include "TrackDropTarget.h"
#include "foundation/Text.h"
#include "merger/SongReaders.h"
#include "model/ZelkModel.h"
#include "ui/AbletonPalette.h"
#include "ui/MenuText.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QAbstractButton>
#include <QFrame>
#include <QGridLayout>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A name dropped on a row or a header eases into its new place; a category moves at once.
const SnapshotTransition::Style trackMove { 1, 1, QEasingCurve::OutCubic, 120 };
constexpr int paletteColumns = 14;
constexpr int cellSize = 19;

// The line takes the palette's text colour at alpha 0.15 times the opacity. The 0.5 used under
// track rows gives 0.075, half the strength of the line under a category header.
QFrame* fadedDivider(double opacity = 1)
{
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    if (opacity < 1) {
        QPalette p = line->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.15 * opacity);
        p.setColor(QPalette::WindowText, c);
        line->setPalette(p);
    } else {
        QPalette p = line->palette();
        QColor c = p.color(QPalette::WindowText);
        c.setAlphaF(0.15);
        p.setColor(QPalette::WindowText, c);
        line->setPalette(p);
    }
    return line;
}

QToolButton* iconButton(const QString& symbol, const QString& tooltip, const QColor& color)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(QIcon(SymbolIcon::pixmap(symbol, QSize(12, 12), color)));
    b->setToolTip(tooltip);
    // The button shows only an icon, so the tooltip doubles as the name a screen reader announces.
    b->setAccessibleName(tooltip);
    return b;
}

// The 14 by 14 colour square of a name's row.
class NameSwatch : public QAbstractButton {
public:
    NameSwatch(int64_t color, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_color(color)
    {
        // The widget is 18 wide for a square of 14, which leaves 2 pixels on each side for the
        // focus ring.
        setFixedSize(18, 18);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF square(2, 2, 14, 14);
        p.setBrush(AbletonPalette::color(int(m_color)));
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.25);
        p.setPen(QPen(edge, 1));
        // The pen is centred on its path, so an inset of half its width keeps the edge inside the
        // square: the path runs from 2.5 to 15.5 and the stroke covers 2 to 16.
        p.drawRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette().color(QPalette::Highlight), 1));
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        }
    }

private:
    int64_t m_color;
};

// One cell of the palette grid: its colour, outlined when it is the row's colour, dotted when
// another name uses it.
class PaletteCell : public QAbstractButton {
public:
    PaletteCell(int index, bool current, bool used, QWidget* parent = nullptr)
        : QAbstractButton(parent)
        , m_index(index)
        , m_current(current)
        , m_used(used)
    {
        setFixedSize(cellSize, cellSize);
        setCursor(Qt::PointingHandCursor);
    }
    bool used() const { return m_used; }
    bool current() const { return m_current; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor fill = AbletonPalette::color(m_index);
        const QRectF square(0, 0, cellSize, cellSize);
        p.setBrush(fill);
        // The outline is 2 wide, so an inset of 1 puts it at 0 to 2 and the cell's border clips
        // nothing. The thin 0.5 edge of the other cells needs an inset of only 0.25.
        if (m_current) {
            p.setPen(QPen(palette().color(QPalette::WindowText), 2));
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 3, 3);
        } else {
            QColor edge = TextStyles::secondary(palette());
            edge.setAlphaF(0.25);
            p.setPen(QPen(edge, 0.5));
            p.drawRoundedRect(square.adjusted(0.25, 0.25, -0.25, -0.25), 3, 3);
        }
        if (m_used) {
            p.setBrush(palette().color(QPalette::WindowText));
            p.setPen(QPen(fill, 0.5));
            // The dot sits 1.5 from the right and bottom edges: in a cell of 19 it spans 13.5 to
            // 17.5 both ways.
            p.drawEllipse(QRectF(cellSize - 1.5 - 4, cellSize - 1.5 - 4, 4, 4));
        }
        // Drawn last because it follows the same inset path as the current cell's outline, so
        // there the ring lies over the outline instead of under it.
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
            p.drawRoundedRect(square.adjusted(1, 1, -1, -1), 3, 3);
        }
    }

private:
    int m_index;
    bool m_current;
    bool m_used;
};

// A field whose Return is its own: it adds the name instead of pressing the sheet's "Done".
class AddNameField : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        // The base class handles the key first, which sends returnPressed and so commits the name.
        // It leaves Return unaccepted, though, and the event would travel up to the dialog;
        // accepting it afterwards ends it here.
        QLineEdit::keyPressEvent(event);
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            event->accept();
    }
};

// A category's disclosure: one button, clickable over its whole area, whose label is a row of
// the chevron, the title and the count, each in its own style.
class DisclosureButton : public QAbstractButton {
public:
    // The layout set on the button gives it its size and the child labels paint the content, so
    // paintEvent adds nothing but the focus ring.
    DisclosureButton(bool open, const QString& title, int64_t count)
    {
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(2, 1, 2, 1);
        row->setSpacing(6);
        const QColor tertiary = TextStyles::tertiary(palette());
        QPixmap chevron = SymbolIcon::pixmap(QStringLiteral("chevron.right"), QSize(8, 8), tertiary);
        // The symbol points right while the category is closed; a quarter turn clockwise makes it
        // point down.
        if (open)
            chevron = chevron.transformed(QTransform().rotate(90));
        auto* glyph = new QLabel;
        glyph->setPixmap(chevron);
        auto* name = TextStyles::plainLabel(title, TextStyle::caption2, TextStyles::secondary(palette()), QFont::Bold);
        // categoryTitleLabel and categoryCountLabel find the two labels by these object names, so
        // a new name here has to be made there as well.
        name->setObjectName(QStringLiteral("categoryTitle"));
        auto* number = TextStyles::plainLabel(QString::number(count), TextStyle::caption2, tertiary);
        number->setObjectName(QStringLiteral("categoryCount"));
        for (QLabel* part : { glyph, name, number }) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
            row->addWidget(part);
        }
        setAccessibleName(title + QLatin1Char(' ') + QString::number(count));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1));
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    }
};

} // namespace

// Lays out what lasts as long as the dialog: the header, the instructions and the place section.
// m_sections starts empty and is the one layout that rebuild empties and refills, so a widget
// added to it anywhere else would be gone at the next change.
RememberedDefaultsView::RememberedDefaultsView(ZelkModel& model, QWidget* parent)
    : QDialog(parent)
    , m_model(model)
    , m_done(new QPushButton(QStringLiteral("Done")))
    , m_content(new QWidget)
    , m_sections(new QVBoxLayout)
{
    setWindowTitle(QStringLiteral("Track Rules"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(720, 660);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 16, 16, 16);
    // Its own spacing: a row inside the column would take the column's 0 and its buttons touch.
    header->setSpacing(8);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    titles->addWidget(SetupPageParts::label(QStringLiteral("Track Rules"), TextStyle::title2, false, QFont::Bold));
    auto* line = SetupPageParts::label(QStringLiteral("What Tressom remembers between sets. These follow the track NAME, so they apply to any set with a "
                                      "track called that."),
        TextStyle::caption, true);
    line->setWordWrap(true);
    titles->addWidget(line);
    header->addLayout(titles, 1);
    m_placeMenu = new ReturnPlaceMenu(m_model);
    header->addWidget(m_placeMenu, 0, Qt::AlignTop);
    // Return presses this button unless the focused widget takes the key first. That is why the
    // name field accepts Return itself and the buttons beside it switch autoDefault off.
    m_done->setDefault(true);
    m_done->setAutoDefault(true);
    connect(m_done, &QPushButton::clicked, this, &QDialog::accept);
    header->addWidget(m_done, 0, Qt::AlignTop);
    column->addLayout(header);
    column->addWidget(fadedDivider());

    auto* scroll = new QScrollArea;
    m_scroll = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // A bar that is always there keeps the viewport equally wide whether categories are folded or
    // open, so rows do not shift sideways and the picture taken before a change lines up with the
    // content after it.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* inner = new QVBoxLayout(m_content);
    inner->setContentsMargins(16, 16, 16, 16);
    inner->setSpacing(16);
    auto* instructions = SetupPageParts::label(QStringLiteral("Every track merges into its category. Drag a track by its handle onto another track or a "
                                              "category header to move it, drag a category header onto another to move the whole group, "
                                              "click a color to change it, and right-click a track to remove it. New tracks join the list "
                                              "as you build sets."),
        TextStyle::caption, true);
    instructions->setWordWrap(true);
    inner->addWidget(instructions);
    m_placeSection = new ReturnPlaceSection(m_model);
    inner->addWidget(m_placeSection);
    m_sections->setContentsMargins(0, 0, 0, 0);
    m_sections->setSpacing(16);
    inner->addLayout(m_sections);
    inner->addStretch(1);
    scroll->setWidget(m_content);
    column->addWidget(scroll, 1);

    // The braced list works only while these signals share one member pointer type; a signal with
    // other parameters needs a connect of its own.
    for (auto signal : { &ZelkModel::trackOrderChanged, &ZelkModel::familyOrderPrefChanged, &ZelkModel::trackGroupAssignChanged,
             &ZelkModel::memberOrderPrefChanged, &ZelkModel::nameColorDefaultChanged, &ZelkModel::keepSeparateChanged,
             &ZelkModel::noShiftByNameChanged })
        connect(&m_model, signal, this, &RememberedDefaultsView::scheduleRefresh);
    // Called directly, as no row exists yet whose handler could be running, and the content is in
    // place before the dialog is first shown.
    rebuild();
}

QString RememberedDefaultsView::displayName(const QString& name)
{
    // Empty parts are skipped, so each piece has a first character to raise and runs of spaces
    // shrink to one: "lead  vox" becomes "Lead Vox". The rest of each word is left alone, so "my
    // FX" becomes "My FX". The result is for display only; lookups and drag payloads use the name
    // as stored.
    QStringList pieces = name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (QString& piece : pieces)
        piece[0] = piece.at(0).toUpper();
    return pieces.join(QLatin1Char(' '));
}

QString RememberedDefaultsView::categoryTitle(const QString& category)
{
    // Only the shown text is swapped; the model's own value stays the key in the hashes and
    // payloads.
    return category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category;
}

QStringList RememberedDefaultsView::listedCategories() const
{
    QStringList out = m_model.familyOrderPref();
    // Removing before appending puts the ungrouped category last and exactly once, whether or not
    // the stored order holds it. A stored order of Drums, ungrouped, Bass is listed as Drums,
    // Bass, ungrouped.
    out.removeAll(ZelkModel::ungrouped());
    out.append(ZelkModel::ungrouped());
    return out;
}

QStringList RememberedDefaultsView::tracksInCategory(const QString& category) const
{
    QStringList out;
    // There is one order for all tracks, and a category shows its share of it. Two rows can be
    // neighbours here while names from other categories stand between them in trackOrder.
    for (const QString& name : m_model.trackOrder())
        if (m_model.category(name) == category)
            out.append(name);
    return out;
}

// ---- Actions

QLabel* RememberedDefaultsView::categoryTitleLabel(const QString& category) const
{
    // value() gives null for a category that the last rebuild did not list, and the caller then
    // gets null as well. The label belongs to the current rebuild, so a pointer to it must not be
    // kept past the next one.
    QAbstractButton* button = m_collapseButtons.value(category);
    return button ? button->findChild<QLabel*>(QStringLiteral("categoryTitle")) : nullptr;
}

QLabel* RememberedDefaultsView::categoryCountLabel(const QString& category) const
{
    QAbstractButton* button = m_collapseButtons.value(category);
    return button ? button->findChild<QLabel*>(QStringLiteral("categoryCount")) : nullptr;
}

// Must run before the change it is for, while the viewport still shows the old rows. With reduced
// motion, or while the dialog is hidden, no picture is taken and rebuild swaps the content at
// once. A transition still running is deleted before the grab, and a picture not yet used is
// replaced.
void RememberedDefaultsView::prepareTransition(const SnapshotTransition::Style& style)
{
    if (Motion::reduceMotion() || !isVisible())
        return;
    if (m_transition)
        delete m_transition;
    m_pendingTransition.emplace(m_scroll->viewport()->grab(), style);
}

// Call this after the model change. Called before it, the reset could be queued ahead of the
// rebuild, which would then find no picture to animate from.
void RememberedDefaultsView::dropPendingTransitionLater()
{
    // Queued after the rebuild a change schedules: a change that changed nothing leaves the
    // picture unused.
    QTimer::singleShot(0, this, [this] { m_pendingTransition.reset(); });
}

void RememberedDefaultsView::toggleCollapsed(const QString& category)
{
    // The names open and close in an ease-in-out of 0.15 s.
    prepareTransition({ 1, 1, Motion::move().easing, 150 });
    // remove() reports false when the category was not in the set, and only then is it inserted,
    // so each call flips the state.
    if (!m_collapsed.remove(category))
        m_collapsed.insert(category);
    // Folding is known to the view alone, so no model signal follows and the refresh has to be
    // requested here.
    scheduleRefresh();
}

void RememberedDefaultsView::openAddField(const QString& category)
{
    // One value for the whole dialog, so at most one category shows the field. Opening it in
    // another category moves it there and drops the text typed so far.
    m_addingTo = category;
    m_newName.clear();
    scheduleRefresh();
}

void RememberedDefaultsView::setNewName(const QString& text)
{
    // The text is stored untrimmed on each edit, so a rebuild caused by something else can put it
    // back into a new field. Only the Add button is updated here; a rebuild per key would replace
    // the field while the user types in it.
    m_newName = text;
    if (m_addConfirm)
        m_addConfirm->setEnabled(!tressom::trimSpacesTabs(text).isEmpty());
}

void RememberedDefaultsView::commitNewTrack()
{
    if (!m_addingTo)
        return;
    const QString name = tressom::trimSpacesTabs(m_newName);
    // A name of nothing but spaces and tabs returns before any state is reset, so the field stays
    // open with its text.
    if (name.isEmpty())
        return;
    // Copied out, because the reset below empties m_addingTo while the category is still needed.
    const QString category = *m_addingTo;
    m_newName.clear();
    m_addingTo.reset();
    // Nothing is written for the ungrouped category. Which section the row then shows up in is
    // decided by the model's category().
    if (category != ZelkModel::ungrouped())
        m_model.setTrackGroup(name, category);
    // A name that is already listed keeps its place and is not added a second time; at most its
    // group has changed above.
    if (!m_model.trackOrder().contains(name)) {
        QStringList order = m_model.trackOrder();
        order.append(name);
        persistTrackOrder(order);
    }
    // The field has to close even when the model was not touched, as when a name already in the
    // list is entered under the ungrouped category. If model signals queued a refresh as well, the
    // two count as one.
    scheduleRefresh();
}

void RememberedDefaultsView::cancelAdding()
{
    m_newName.clear();
    m_addingTo.reset();
    scheduleRefresh();
}

void RememberedDefaultsView::removeFromList(const QString& name)
{
    QStringList order = m_model.trackOrder();
    // removeAll also takes out repeated entries and returns how many went. With 0, for a name that
    // is no longer listed, nothing is written. The colour and group remembered for the name are
    // not touched here.
    if (order.removeAll(name) > 0)
        persistTrackOrder(order);
}

void RememberedDefaultsView::persistTrackOrder(const QStringList& order)
{
    // The model stores the order under "trackOrder" as it publishes it.
    m_model.setTrackOrder(order);
}

void RememberedDefaultsView::dropOnTrack(const QString& text, const QString& category, const QString& rowName)
{
    // A row takes tracks only. A dragged category carries the other prefix and is ignored here; it
    // has to land on a header.
    if (!text.startsWith(TrackPayload::trackPrefix))
        return;
    const QString dragged = text.mid(TrackPayload::trackPrefix.size());
    // A track dropped on its own row would be moved relative to itself, so it is left where it is.
    if (dragged == rowName)
        return;
    prepareTransition(trackMove);
    m_model.moveTrackToCategory(dragged, category, rowName, m_model.trackOrder());
    dropPendingTransitionLater();
}

// Serves real drops on a header and also the menus of the drag handles, which build the same
// prefixed text. A change here therefore reaches both ways of moving.
bool RememberedDefaultsView::dropOnCategory(const QString& text, const QString& category)
{
    // A drop ends the hover, so the mark goes first, whatever the payload turns out to hold.
    setDropCategory(category, false);
    if (text.startsWith(TrackPayload::trackPrefix)) {
        prepareTransition(trackMove);
        // No row was aimed at, so nullopt stands where dropOnTrack passes the name of the row
        // under the pointer.
        m_model.moveTrackToCategory(text.mid(TrackPayload::trackPrefix.size()), category, std::nullopt, m_model.trackOrder());
        dropPendingTransitionLater();
    }
    else if (text.startsWith(TrackPayload::groupPrefix))
        moveCategoryBefore(text.mid(TrackPayload::groupPrefix.size()), category);
    return true;
}

void RememberedDefaultsView::moveCategoryBefore(const QString& dragged, const QString& target)
{
    // The dragged text has to name a category in the stored order. Anything else, the ungrouped
    // category included when it is not stored there, would otherwise be inserted as a new entry.
    if (dragged == target || !m_model.familyOrderPref().contains(dragged))
        return;
    QStringList families = m_model.familyOrderPref();
    families.removeAll(dragged);
    // Looked up after the removal, since taking out an earlier entry shifts the target. With A, B,
    // C and A dragged onto C, the list is B, C, the target is at 1 and the result is B, A, C. A
    // target missing from the stored order, as the ungrouped category may be, sends the dragged
    // one to the end.
    const qsizetype at = families.indexOf(target);
    if (at >= 0)
        families.insert(at, dragged);
    else
        families.append(dragged);
    // Stored by the model under "familyOrderPref"; the track order is left as it is.
    m_model.setFamilyOrderPref(families);
}

// Leaving clears the mark only if it still belongs to that category. When the pointer moves from
// one header to the next and the enter arrives before the leave, the late leave does not wipe the
// new mark.
void RememberedDefaultsView::setDropCategory(const QString& category, bool over)
{
    if (over)
        m_dropCat = category;
    else if (m_dropCat == category)
        m_dropCat.reset();
}

// ---- Colours

std::optional<int64_t> RememberedDefaultsView::rememberedColor(const QString& name) const
{
    const auto& colors = m_model.nameColorDefault();
    // The key is the model's normalised name, so spellings that normalise to the same text share
    // one remembered colour.
    const auto it = colors.constFind(ZelkModel::normalTrackName(name));
    if (it == colors.constEnd())
        return std::nullopt;
    return it.value();
}

std::optional<int64_t> RememberedDefaultsView::builtInColor(const QString& name)
{
    return ALSMerger::defaultColorIndex(ZelkModel::normalTrackName(name));
}

int64_t RememberedDefaultsView::rowColor(const QString& name) const
{
    // The user's own choice wins over the built-in colour, and index 0 stands in when there is
    // neither. A caller that must tell a real 0 from this fallback has to ask the other two
    // methods.
    if (auto remembered = rememberedColor(name))
        return *remembered;
    return builtInColor(name).value_or(0);
}

// Maps each colour index to the other listed names that use it, in list order. It repeats the two
// lookups of rowColor without the fallback to 0: a name with neither colour is drawn with colour 0
// but is not counted as a user of it.
QHash<int64_t, QStringList> RememberedDefaultsView::tracksByColor(const QString& name) const
{
    QHash<int64_t, QStringList> users;
    for (const QString& entry : m_model.trackOrder()) {
        if (entry == name)
            continue;
        std::optional<int64_t> own = rememberedColor(entry);
        if (!own)
            own = builtInColor(entry);
        if (own)
            users[*own].append(entry);
    }
    return users;
}

bool RememberedDefaultsView::showsRevert(const QString& name) const
{
    // The button appears only if going back would alter something. A remembered 9 over a built-in
    // 5 shows it and a remembered 5 does not; a remembered colour with no built-in one shows it
    // too.
    const auto remembered = rememberedColor(name);
    if (!remembered)
        return false;
    const auto builtIn = builtInColor(name);
    return !builtIn || *builtIn != *remembered;
}

void RememberedDefaultsView::openColorPicker(const QString& name)
{
    // Closing comes first because it runs the old popover's callback at once, and that resets
    // m_colorPickerFor. Done after the assignment below, it would wipe the new name.
    if (m_popover)
        m_popover->close();
    QAbstractButton* anchor = m_swatches.value(name);
    // Only rows built by the last rebuild have a swatch. A name in a folded category has none, so
    // nothing opens for it.
    if (!anchor)
        return;
    m_colorPickerFor = name;
    // The fill function may hold `name` by reference, as openHeld calls it before returning. The
    // closing callback runs later and captures only the view.
    PagePopover::openHeld(anchor, QStringLiteral("colorPopover"), m_popover, this, [this, &name](PagePopover* popover) { fillColorPopover(popover, name); },
        [this] { m_colorPickerFor.reset(); });
}

// Runs before the popover is shown, so adjustSize measures the finished layout. The content is a
// snapshot: it is not updated while open, and a rebuild closes the popover.
void RememberedDefaultsView::fillColorPopover(PagePopover* popover, const QString& name)
{
    const int64_t current = rowColor(name);
    // Which other names use each colour, worked out once for the whole grid.
    const QHash<int64_t, QStringList> users = tracksByColor(name);
    auto displayList = [](const QStringList& names) {
        QStringList shown;
        for (const QString& n : names)
            shown.append(displayName(n));
        return shown.join(QStringLiteral(", "));
    };

    auto* column = new QVBoxLayout(popover);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);
    column->addWidget(SetupPageParts::label(QStringLiteral("Color, ") + displayName(name), TextStyle::caption, false, QFont::DemiBold));
    auto* grid = new QGridLayout;
    grid->setSpacing(3);
    const int count = int(AbletonPalette::hexColors().size());
    for (int index = 0; index < count; ++index) {
        const QStringList using_ = users.value(index);
        auto* cell = new PaletteCell(index, index == current, !using_.isEmpty());
        cell->setObjectName(QStringLiteral("paletteCell%1").arg(index));
        cell->setToolTip(using_.isEmpty() ? QStringLiteral("Not used by any other track") : displayList(using_));
        cell->setAccessibleName(QStringLiteral("Color %1").arg(index));
        // Name and index are copied into the handler, which runs long after this call and its
        // reference parameter have ended.
        connect(cell, &QAbstractButton::clicked, this, [this, name, index] { pickColor(name, index); });
        // Cells fill the grid row by row: with 14 columns, index 30 lands in row 2, column 2, both
        // counted from 0.
        grid->addWidget(cell, index / paletteColumns, index % paletteColumns);
    }
    column->addLayout(grid);
    column->addWidget(fadedDivider());
    // For a name without any colour `current` is the fallback 0, so the names listed are those
    // that really use colour 0.
    const QStringList sharing = users.value(current);
    if (!sharing.isEmpty()) {
        auto* also = new QVBoxLayout;
        also->setSpacing(2);
        also->addWidget(SetupPageParts::label(QStringLiteral("Also this color"), TextStyle::caption2, true, QFont::DemiBold));
        auto* names = SetupPageParts::label(displayList(sharing), TextStyle::caption2, true);
        names->setObjectName(QStringLiteral("alsoThisColor"));
        names->setWordWrap(true);
        names->setMaximumWidth(260);
        also->addWidget(names);
        column->addLayout(also);
    } else {
        auto* none = SetupPageParts::label(QStringLiteral("No other track uses this color."), TextStyle::caption2, true);
        none->setObjectName(QStringLiteral("alsoThisColor"));
        column->addWidget(none);
    }
}

void RememberedDefaultsView::pickColor(const QString& name, int64_t color)
{
    m_model.setNameColorDefault(name, color);
    m_colorPickerFor.reset();
    // Closed here and not left to the rebuild, so the popover goes away even if the pick changes
    // nothing and no refresh follows.
    if (m_popover)
        m_popover->close();
}

// ---- Name lists

QStringList RememberedDefaultsView::keptSeparateNames() const
{
    QStringList names(m_model.keepSeparate().begin(), m_model.keepSeparate().end());
    // Plain comparison by character code: capitals first.
    std::sort(names.begin(), names.end());
    return names;
}

QStringList RememberedDefaultsView::neverTransposedNames() const
{
    QStringList names;
    // An entry may be stored with the value false, so being in the hash is not enough to be
    // listed.
    for (auto it = m_model.noShiftByName().constBegin(); it != m_model.noShiftByName().constEnd(); ++it)
        if (it.value())
            names.append(it.key());
    std::sort(names.begin(), names.end());
    return names;
}

void RememberedDefaultsView::clearNeverTransposed() { m_model.clearNoShiftNames(); }

// ---- Building

void RememberedDefaultsView::scheduleRefresh()
{
    // Several changes in one pass of the event loop end in a single rebuild. Adding a track can
    // set its group, set the order and ask for a refresh itself; the first request queues the work
    // and the rest return here.
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    // Not at once: the change may come from a handler of a row this would delete.
    QTimer::singleShot(0, this, [this] {
        // The flag may have been cleared by refreshNow in the meantime. The content is then up to
        // date already, and the queued call does nothing.
        if (m_refreshQueued)
            rebuild();
    });
}

// For callers that need the new rows at once. It must not be called from a handler of a row or
// header, since it hides those widgets and marks them for deletion.
void RememberedDefaultsView::refreshNow() { rebuild(); }

// Replaces the sections and the name lists with widgets built from the model's present state.
// Pointers to the old widgets are dropped first, then the widgets are retired, the new ones added,
// the waiting transition started and the focus set.
void RememberedDefaultsView::rebuild()
{
    m_refreshQueued = false;
    // The popover is a child of the dialog window and not of its row, so it would outlive the
    // swatch it belongs to. It is closed while that swatch still exists to take the focus back.
    if (m_popover)
        m_popover->close();
    // These hold pointers to widgets that are about to go. A category or name not built again must
    // be absent from them, and the track row lookups keep the first entry they get, so a leftover
    // would block the new one.
    m_headers.clear();
    m_collapseButtons.clear();
    m_categoryHandles.clear();
    m_emptyTexts.clear();
    m_addButtons.clear();
    m_addField = nullptr;
    m_addConfirm = nullptr;
    m_rows.clear();
    m_groupPickers.clear();
    m_trackPickers.clear();
    m_trackHandles.clear();
    m_swatches.clear();
    m_reverts.clear();
    m_keptToggle = nullptr;
    m_neverToggle = nullptr;
    m_clearNever = nullptr;
    m_keptTrash.clear();
    m_neverTrash.clear();
    while (QLayoutItem* item = m_sections->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // deleteLater acts only when control is back in the event loop. Until then the old
            // section is still a child of the content, so it is hidden to keep it from showing
            // along with the new one.
            w->hide();
            w->deleteLater();
        }
        // takeAt hands over the layout item, and deleting it does not delete the widget inside,
        // which is why the widget is dealt with separately above.
        delete item;
    }

    // Painting is held back until the last section is in, so no half-built list appears.
    m_content->setUpdatesEnabled(false);
    for (const QString& category : listedCategories())
        m_sections->addWidget(categorySection(category));
    m_sections->addWidget(nameLists());
    m_content->setUpdatesEnabled(true);
    if (m_pendingTransition) {
        // Moved out before the reset, so the picture is used once and the next rebuild without one
        // swaps the content plainly.
        const auto [before, style] = std::move(*m_pendingTransition);
        m_pendingTransition.reset();
        m_transition = SnapshotTransition::start(m_scroll->viewport(), before, style);
    }
    // The field is new after each rebuild, so it needs the focus again; otherwise a change
    // elsewhere would interrupt the typing.
    if (m_addField)
        m_addField->setFocus(Qt::OtherFocusReason);
}

// Builds one category: a header that takes drops, a divider and, if open, the track rows. The
// widget is returned without a parent, and rebuild's layout takes it over.
QWidget* RememberedDefaultsView::categorySection(const QString& category)
{
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QStringList names = tracksInCategory(category);
    const bool isUngrouped = category == ZelkModel::ungrouped();

    auto* header = new TrackDropTarget;
    QColor hover = VersionAccent::of(m_model.liveVersion());
    hover.setAlphaF(0.15);
    header->setHoverColor(hover);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    // The ungrouped category stays last in the list, so it gets no handle to drag. Its header
    // still takes drops, which is how a track is taken out of a group.
    if (!isUngrouped) {
        auto* handle = new DragHandle(TrackPayload::groupPrefix + category);
        handle->setToolTip(QStringLiteral("Drag onto another group's header to move the whole group"));
        // Offers the same moves without dragging, by passing dropOnCategory the text a drag would
        // carry. Choosing the ungrouped category puts the group last among the named ones, hence
        // the wording "Move to the End".
        handle->setMenuFiller([this, category](QMenu* menu) {
            for (const QString& other : listedCategories()) {
                if (other == category)
                    continue;
                const QString text = other == ZelkModel::ungrouped() ? QStringLiteral("Move to the End")
                                                                    : QStringLiteral("Move Before ") + categoryTitle(other);
                menu->addAction(MenuText::shownAsIs(text), this, [this, category, other] { dropOnCategory(TrackPayload::groupPrefix + category, other); });
            }
        });
        m_categoryHandles.insert(category, handle);
        row->addWidget(handle);
    }
    const bool open = !m_collapsed.contains(category);
    auto* collapse = new DisclosureButton(open, categoryTitle(category).toUpper(), names.size());
    // Replaces the title and count the button gave itself with a name that says whether the
    // category is open, which sighted users read from the chevron.
    collapse->setAccessibleName(categoryTitle(category) + (open ? QStringLiteral(", open") : QStringLiteral(", collapsed")));
    connect(collapse, &QToolButton::clicked, this, [this, category] { toggleCollapsed(category); });
    m_collapseButtons.insert(category, collapse);
    row->addWidget(collapse);
    row->addStretch(1);
    if (!isUngrouped) {
        auto* picker = new GroupReturnPicker(m_model, category);
        m_groupPickers.insert(category, picker);
        row->addWidget(picker);
    }
    connect(header, &TrackDropTarget::overChanged, this, [this, category](bool over) { setDropCategory(category, over); });
    header->setOnDrop([this, category](const QString& text) { dropOnCategory(text, category); });
    m_headers.insert(category, header);
    column->addWidget(header);
    column->addWidget(fadedDivider());

    // A folded category builds no rows at all, so its tracks are missing from m_rows, m_swatches
    // and the other lookups until it is opened. The count in the header still covers them.
    if (open) {
        if (names.isEmpty()) {
            auto* empty = SetupPageParts::label(QStringLiteral("Nothing here yet."), TextStyle::caption, true);
            empty->setContentsMargins(0, 6, 0, 6);
            m_emptyTexts.insert(category, empty);
            column->addWidget(empty);
        }
        for (const QString& name : names)
            column->addWidget(trackRowWidget(category, name));
        auto* add = addTrackRow(category);
        add->setContentsMargins(0, 4, 0, 0);
        column->addWidget(add);
    }
    return section;
}

// Builds the row for one track. The holder stacks the drop target and its divider, so the line
// below the row is not part of the area that takes drops.
QWidget* RememberedDefaultsView::trackRowWidget(const QString& category, const QString& name)
{
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* rowWidget = new TrackDropTarget;
    rowWidget->showInsertionLine(m_model);
    // Without this policy the widget would not send customContextMenuRequested, and the
    // right-click menu below would not open.
    rowWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(8);

    auto* handle = new DragHandle(TrackPayload::trackPrefix + name);
    handle->setToolTip(QStringLiteral("Drag onto another track or a group's header to move it there"));
    // The list of categories is read when the menu is filled, not when the row is built. The moves
    // go through dropOnCategory, which passes no row to place the track at.
    handle->setMenuFiller([this, name, category](QMenu* menu) {
        for (const QString& other : listedCategories()) {
            if (other == category)
                continue;
            menu->addAction(QStringLiteral("Move to ") + MenuText::shownAsIs(categoryTitle(other)), this,
                [this, name, other] { dropOnCategory(TrackPayload::trackPrefix + name, other); });
        }
        menu->addSeparator();
        menu->addAction(QStringLiteral("Remove from List"), this, [this, name] { removeFromList(name); });
    });
    row->addWidget(handle);

    const int64_t color = rowColor(name);
    auto* swatch = new NameSwatch(color);
    swatch->setToolTip(QStringLiteral("Color of ") + displayName(name));
    swatch->setAccessibleName(QStringLiteral("Color of ") + displayName(name));
    connect(swatch, &QAbstractButton::clicked, this, [this, name] { openColorPicker(name); });
    row->addWidget(swatch);
    row->addWidget(SetupPageParts::label(displayName(name), TextStyle::callout));
    row->addStretch(1);
    auto* picker = new TrackReturnPicker(m_model, name);
    // If a name is in the order twice, both rows are built but the lookups keep the first one,
    // here and for the row, handle and swatch below.
    if (!m_trackPickers.contains(name))
        m_trackPickers.insert(name, picker);
    row->addWidget(picker);
    if (showsRevert(name)) {
        auto* revert = iconButton(QStringLiteral("arrow.uturn.backward"), QStringLiteral("Back to the built-in color"),
            TextStyles::tertiary(palette()));
        connect(revert, &QToolButton::clicked, this, [this, name] { m_model.clearNameColorDefault(name); });
        m_reverts.insert(name, revert);
        row->addWidget(revert);
    }
    rowWidget->setOnDrop([this, category, name](const QString& text) { dropOnTrack(text, category, name); });
    connect(rowWidget, &QWidget::customContextMenuRequested, this, [this, rowWidget, name](const QPoint& at) {
        // popup() returns at once, so the menu has to live on the heap. It deletes itself when
        // closed, and as a child of the row it also goes if a rebuild deletes the row first.
        auto* menu = new QMenu(rowWidget);
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Remove from List"), this, [this, name] { removeFromList(name); });
        menu->popup(rowWidget->mapToGlobal(at));
    });
    if (!m_rows.contains(name)) {
        m_rows.insert(name, rowWidget);
        m_trackHandles.insert(name, handle);
        m_swatches.insert(name, swatch);
    }
    column->addWidget(rowWidget);
    column->addWidget(fadedDivider(0.5));
    return holder;
}

QWidget* RememberedDefaultsView::addTrackRow(const QString& category)
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 4, 0, 0);
    row->setSpacing(6);
    // An empty m_addingTo equals no category, so all of them show the "Add track" button.
    // Otherwise the one that matches shows the field and the others keep their button.
    if (m_addingTo == category) {
        auto* field = new AddNameField(m_newName);
        field->setPlaceholderText(QStringLiteral("Track name\u2026"));
        field->setFixedWidth(170);
        field->setFont(TextStyles::font(TextStyle::caption));
        auto* add = new QPushButton(QStringLiteral("Add"));
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        // In a dialog a push button is autoDefault unless told otherwise, and would take over
        // Return from "Done" whenever it has the focus.
        add->setAutoDefault(false);
        cancel->setAutoDefault(false);
        // Set from the stored text, as the field may be coming back after a rebuild with a name
        // already typed.
        add->setEnabled(!tressom::trimSpacesTabs(m_newName).isEmpty());
        connect(field, &QLineEdit::textEdited, this, &RememberedDefaultsView::setNewName);
        connect(field, &QLineEdit::returnPressed, this, &RememberedDefaultsView::commitNewTrack);
        connect(add, &QPushButton::clicked, this, &RememberedDefaultsView::commitNewTrack);
        connect(cancel, &QPushButton::clicked, this, &RememberedDefaultsView::cancelAdding);
        m_addField = field;
        m_addConfirm = add;
        row->addWidget(field);
        row->addWidget(add);
        row->addWidget(cancel);
    } else {
        auto* add = new QToolButton;
        add->setAutoRaise(true);
        add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        add->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(10, 10), TextStyles::secondary(palette()))));
        add->setText(QStringLiteral("Add track"));
        add->setFont(TextStyles::font(TextStyle::caption));
        connect(add, &QToolButton::clicked, this, [this, category] { openAddField(category); });
        m_addButtons.insert(category, add);
        row->addWidget(add);
    }
    row->addStretch(1);
    return holder;
}

// Builds the two foldable lists at the end of the page with one shared lambda. Unlike a category,
// a closed list still builds its rows and just hides them, so folding it needs no rebuild.
QWidget* RememberedDefaultsView::nameLists()
{
    auto* block = new QWidget;
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(SetupPageParts::label(QStringLiteral("Names"), TextStyle::headline));

    // `open` has to refer to a member of the view, because the toggle handler keeps the reference
    // after this function has returned. `remove` is copied into each trash button for the same
    // reason. Both lambda and caller add to the same column, so the order of the calls is the
    // order on the page.
    auto group = [this, column](const QString& title, bool& open, const QStringList& names, const QString& emptyText,
                     QHash<QString, QToolButton*>& trash, std::function<void(const QString&)> remove) {
        auto* toggle = new QToolButton;
        toggle->setCheckable(true);
        toggle->setChecked(open);
        toggle->setAutoRaise(true);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QPixmap chevron = SymbolIcon::pixmap(QStringLiteral("chevron.right"), QSize(8, 8), TextStyles::tertiary(palette()));
        if (open)
            chevron = chevron.transformed(QTransform().rotate(90));
        toggle->setIcon(QIcon(chevron));
        // The count is fixed when the button is built; removing a name updates it through the
        // rebuild that the model's signal queues.
        toggle->setText(MenuText::shownAsIs(title) + QStringLiteral(" \u00b7 ") + QString::number(names.size()));
        column->addWidget(toggle);
        auto* body = new QWidget;
        auto* rows = new QVBoxLayout(body);
        rows->setContentsMargins(16, 0, 0, 0);
        rows->setSpacing(2);
        if (names.isEmpty()) {
            auto* text = SetupPageParts::label(emptyText, TextStyle::caption, true);
            text->setWordWrap(true);
            rows->addWidget(text);
        }
        for (const QString& name : names) {
            auto* line = new QHBoxLayout;
            line->addWidget(SetupPageParts::label(name, TextStyle::callout));
            line->addStretch(1);
            auto* bin = iconButton(QStringLiteral("trash"), QStringLiteral("Remove ") + name, TextStyles::tertiary(palette()));
            connect(bin, &QToolButton::clicked, this, [remove, name] { remove(name); });
            trash.insert(name, bin);
            line->addWidget(bin);
            rows->addLayout(line);
        }
        body->setVisible(open);
        // Switches the body and the chevron in place and stores the state in the member, from
        // which the next rebuild restores it.
        connect(toggle, &QToolButton::toggled, this, [this, &open, body, toggle](bool on) {
            open = on;
            body->setVisible(on);
            QPixmap icon = SymbolIcon::pixmap(QStringLiteral("chevron.right"), QSize(8, 8), TextStyles::tertiary(palette()));
            toggle->setIcon(QIcon(on ? icon.transformed(QTransform().rotate(90)) : icon));
        });
        column->addWidget(body);
        // The row layout is handed back so that the caller can add a line to the body, as the
        // "Clear" button needs.
        return std::pair { toggle, rows };
    };

    auto kept = group(QStringLiteral("Kept separate"), m_keptOpen, keptSeparateNames(),
        QStringLiteral("Names you have told the app NOT to merge with their look-alikes show up here."), m_keptTrash,
        [this](const QString& name) { m_model.setKeepSeparate(name, false); });
    m_keptToggle = kept.first;
    const QStringList never = neverTransposedNames();
    auto transposed = group(QStringLiteral("Never transposed"), m_neverOpen, never,
        QStringLiteral("Tracks marked no-shift by name, so a key change leaves them alone."), m_neverTrash,
        [this](const QString& name) { m_model.setNoShift(name, false); });
    m_neverToggle = transposed.first;
    // With no names there is nothing to clear, and m_clearNever stays null as rebuild left it. The
    // button sits in the body's layout, so it folds away with the list.
    if (!never.isEmpty()) {
        m_clearNever = new QPushButton(QStringLiteral("Clear"));
        m_clearNever->setAutoDefault(false);
        m_clearNever->setFont(TextStyles::font(TextStyle::caption));
        connect(m_clearNever, &QPushButton::clicked, this, &RememberedDefaultsView::clearNeverTransposed);
        auto* line = new QHBoxLayout;
        line->addWidget(m_clearNever);
        line->addStretch(1);
        transposed.second->addLayout(line);
    }
    return block;
}
