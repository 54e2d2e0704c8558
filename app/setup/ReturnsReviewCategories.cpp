// The shared group's tracks on the Returns page, listed by category: the panel and its header,
// the category sections with their drop targets, the new-category field, and the two drops.
#include "ReturnsReviewView.h"
#include "SetupPageParts.h"

#include "TrackDropTarget.h"
#include "merger/TrackOrder.h"
#include "ui/MenuText.h"
#include "ui/Motion.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"
#include "ui/VersionAccent.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace {

// Drops and a new category ease the list into its new order.
const SnapshotTransition::Style listChange { 1, 1, QEasingCurve::OutCubic, 120 };
// The room for a row's drop mark opens and closes quickly, easing out.
constexpr int dropMarkRoom = 9;
// The insertion line's fade and the animation of the room above a row both run for this long, with
// the same easing, so the line and its gap appear and go together.
constexpr int dropMarkMilliseconds = 80;

QLabel* categoryText(const QString& text, TextStyle style, const QColor& color = QColor(), bool bold = false)
{
    return TextStyles::plainLabel(text, style, color, bold ? QFont::Bold : QFont::Normal);
}

} // namespace

// Names come in the order of the merged rows, before the stored track order is applied, and in
// their normal form. The drops pass this list to the model as the tracks now on the page.
QStringList ReturnsReviewView::visibleTrackNames() const
{
    QStringList names;
    for (const auto& row : m_review.mergedTrackRows())
        names.append(ZelkModel::normalTrackName(row.trackName));
    return names;
}

// Families come in their stored order and are listed even when no track is in them, so an empty
// one still gets a section to drop on. The ungrouped category follows at the end if at least one
// track falls in it: families Drums and Bass with one loose track give Drums, Bass, ungrouped.
QStringList ReturnsReviewView::categories() const
{
    QStringList out = m_model.familyOrderPref();
    for (const auto& row : m_review.mergedTrackRows())
        if (m_model.category(ZelkModel::normalTrackName(row.trackName)) == ZelkModel::ungrouped()) {
            out.append(ZelkModel::ungrouped());
            // One loose track is enough; going on would append the category again for the next
            // one.
            break;
        }
    return out;
}

// Leaving clears the field only while it still holds this target's value. When the pointer goes
// from A to B and B reports first, A's late leave finds B in the field and lets it stand.
void ReturnsReviewView::setHover(std::optional<QString>& field, const QString& value, bool on)
{
    if (on)
        field = value;
    else if (field == value)
        field.reset();
}

// A track dropped on a row joins that row's category, and the row's name goes along as the place
// to put it. The names are fetched after the payload is accepted, so they describe the list at the
// moment of the drop.
void ReturnsReviewView::applyDropOnTrack(ZelkModel& model, const QString& text, const QString& target, const NamesProvider& names)
{
    // A dragged category carries the group prefix and is ignored here: categories are moved by
    // dropping on a section's header or end strip.
    if (text.isEmpty() || text.startsWith(TrackPayload::groupPrefix))
        return;
    model.moveTrackToCategory(ZelkModel::normalTrackName(text), model.category(target), target, names());
}

// One entry for both kinds of payload, used by the headers, the end strips and the menus. With the
// prefix the rest of the text is a category to move; without it the text is a track name, which
// joins the category with no neighbouring row given.
void ReturnsReviewView::applyDropOnCategory(ZelkModel& model, const QString& text, const QString& category, const NamesProvider& names)
{
    if (text.isEmpty())
        return;
    if (text.startsWith(TrackPayload::groupPrefix))
        model.moveCategory(text.mid(TrackPayload::groupPrefix.size()), category, names());
    else
        model.moveTrackToCategory(ZelkModel::normalTrackName(text), category, std::nullopt, names());
}

// The ungrouped category gets no handle, so it cannot be dragged or moved by menu. The menu's
// lambdas hold the model by reference, so the model must outlive the header; the names provider is
// copied into them.
QWidget* ReturnsReviewView::categoryHeader(const QString& category, int64_t count, ZelkModel& model, const NamesProvider& names)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    const QPalette palette = header->palette();
    if (category != ZelkModel::ungrouped()) {
        auto* handle = new DragHandle(TrackPayload::groupPrefix + category);
        handle->setToolTip(QStringLiteral("Drag onto another category to move this one before it"));
        handle->setAccessibleName(QStringLiteral("Move ") + category);
        // The menu key offers the same moves as dragging.
        handle->setMenuFiller([&model, category, names](QMenu* menu) {
            // The order is read when the menu is filled, not when the header is built.
            const QStringList families = model.familyOrderPref();
            for (const QString& other : families)
                if (other != category)
                    menu->addAction(QStringLiteral("Move Before ") + MenuText::shownAsIs(other), menu, [&model, category, other, names] {
                        // The prefix is put back so that the menu's move takes the same branch as
                        // a dragged category.
                        applyDropOnCategory(model, TrackPayload::groupPrefix + category, other, names);
                    });
        });
        row->addWidget(handle);
    }
    // Only the shown text changes; comparisons and drops keep using the model's own value for the
    // ungrouped category.
    const QString shown = category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category;
    auto* title = categoryText(shown.toUpper(), TextStyle::caption2, TextStyles::secondary(palette), true);
    title->setObjectName(QStringLiteral("categoryTitle"));
    row->addWidget(title);
    auto* number = categoryText(QString::number(count), TextStyle::caption2, TextStyles::tertiary(palette));
    number->setObjectName(QStringLiteral("categoryCount"));
    row->addWidget(number);
    row->addStretch(1);
    return header;
}

// Builds the whole panel anew. The maps and pointers are emptied first because they refer to the
// widgets of the panel built before; what this pass doesn't build, such as the name field while
// the add button shows, stays null or absent.
QWidget* ReturnsReviewView::mergedTrackPanel(const QHash<int64_t, QSet<QString>>& usage)
{
    m_categoryHeaders.clear();
    m_categoryEnds.clear();
    m_categoryRows.clear();
    m_addCategory = nullptr;
    m_newCategoryField = nullptr;
    m_newCategoryAdd = nullptr;

    // The stored track order is applied once to the full list. Each section then picks its members
    // from it in sequence, so the order also holds inside a category.
    const auto rows = TrackOrder::apply(m_review.mergedTrackRows(), [](const ReturnsReview::SongTrackRow& r) { return r.trackName; },
        m_model.trackOrder());
    auto* panel = new QWidget;
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);

    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    auto* glyph = new QLabel;
    glyph->setPixmap(SymbolIcon::pixmap(QStringLiteral("square.stack.3d.up.fill"), QSize(14, 14), accent()));
    header->addWidget(glyph);
    header->addWidget(categoryText(QStringLiteral("TRACKS"), TextStyle::headline));
    const int count = int(rows.size());
    m_tracksCount = categoryText(QStringLiteral("\u00b7 ") + QString::number(count) + (count == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks")),
        TextStyle::caption, secondary());
    header->addWidget(m_tracksCount);
    header->addStretch(1);
    column->addLayout(header);

    // Without rows the panel ends here: no sections, no drop targets and no way to add a category,
    // and the pointers cleared above stay null.
    if (rows.empty()) {
        column->addWidget(categoryText(QStringLiteral("No tracks to route."), TextStyle::callout, secondary()));
        return panel;
    }
    for (const QString& category : categories())
        column->addWidget(categorySection(category, rows, usage));
    column->addWidget(newCategoryControl());
    return panel;
}

// A section is a header, one drop target per member row and a thin strip at the end. Header and
// strip both hand the drop to the category as a whole, while a row hands it to its own place in
// the list.
QWidget* ReturnsReviewView::categorySection(const QString& category, const std::vector<ReturnsReview::SongTrackRow>& rows,
                                            const QHash<int64_t, QSet<QString>>& usage)
{
    // A provider rather than a list: the names are gathered when a drop or menu choice needs them,
    // so a list that changed after the section was built is still read correctly.
    const NamesProvider names = [this] { return visibleTrackNames(); };
    auto* section = new QWidget;
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    std::vector<ReturnsReview::SongTrackRow> members;
    // The category is looked up by the normal name, while the row itself keeps its own track name
    // for the maps and hover fields below.
    for (const auto& row : rows)
        if (m_model.category(ZelkModel::normalTrackName(row.trackName)) == category)
            members.push_back(row);

    QColor hover = accent();
    hover.setAlphaF(0.15);
    auto* header = new TrackDropTarget;
    header->setHoverColor(hover);
    auto* headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(0, 8, 0, 2);
    headerRow->addWidget(categoryHeader(category, int64_t(members.size()), m_model, names));
    connect(header, &TrackDropTarget::overChanged, this, [this, category](bool on) { setHover(m_dropCategory, category, on); });
    // The transition is prepared before the model is edited and a leftover one is dropped after
    // it, so keep this order. Both category hover fields are cleared because header and end strip
    // stand for the same category.
    header->setOnDrop([this, category, names](const QString& text) {
        prepareTransition(listChange);
        applyDropOnCategory(m_model, text, category, names);
        dropPendingTransitionLater();
        m_dropCategory.reset();
        m_dropCategoryEnd.reset();
    });
    m_categoryHeaders.insert(category, header);
    column->addWidget(header);

    for (const auto& row : members) {
        const QString name = row.trackName;
        auto* target = new TrackDropTarget;
        target->showInsertionLine(m_model);
        target->setLineFade(dropMarkMilliseconds, QEasingCurve::OutCubic);
        auto* line = new QHBoxLayout(target);
        line->setContentsMargins(0, 0, 0, 0);
        line->addWidget(mergedTrackRow(row, usage));
        // The row's layout is captured by pointer. It belongs to the target, which is also the
        // sender, so this connection ends when the target goes.
        connect(target, &TrackDropTarget::overChanged, this, [this, target, line, name](bool on) {
            setHover(m_dropTrackTarget, name, on);
            // Room for the insertion line above the row while it is the target.
            const int room = target->over() ? dropMarkRoom : 0;
            // With reduced motion the gap jumps straight to 9 or 0 and no animation is created.
            if (Motion::reduceMotion()) {
                line->setContentsMargins(0, room, 0, 0);
                return;
            }
            // The animation is made on first use and then found again by its object name, so quick
            // entering and leaving steers one animation instead of letting several fight over the
            // margin.
            auto* motion = target->findChild<QVariantAnimation*>(QStringLiteral("dropMarkMotion"));
            if (!motion) {
                motion = new QVariantAnimation(target);
                motion->setObjectName(QStringLiteral("dropMarkMotion"));
                motion->setDuration(dropMarkMilliseconds);
                motion->setEasingCurve(QEasingCurve::OutCubic);
                connect(motion, &QVariantAnimation::valueChanged, target,
                    [line](const QVariant& value) { line->setContentsMargins(0, value.toInt(), 0, 0); });
            }
            motion->stop();
            // Starting from the margin as it is now avoids a jump when the direction turns midway:
            // left at 5 while opening, the gap closes from 5 to 0 and not from 9.
            motion->setStartValue(line->contentsMargins().top());
            motion->setEndValue(room);
            motion->start();
        });
        target->setOnDrop([this, name, names](const QString& text) {
            prepareTransition(listChange);
            applyDropOnTrack(m_model, text, name, names);
            dropPendingTransitionLater();
            m_dropTrackTarget.reset();
        });
        // The handle sits somewhere inside the merged row; a row without one simply gets no menu.
        if (auto* handle = target->findChild<DragHandle*>())
            handle->setMenuFiller([this, name, names](QMenu* menu) {
                // Categories are read as the menu fills, and the track's present one is left out.
                // A choice goes through the category drop, so the track is moved without a
                // neighbouring row.
                for (const QString& other : categories())
                    if (other != m_model.category(ZelkModel::normalTrackName(name)))
                        menu->addAction(QStringLiteral("Move to ") + MenuText::shownAsIs(other == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : other),
                            this, [this, name, other, names] { applyDropOnCategory(m_model, name, other, names); });
            });
        // Should a name come twice, the first target stays registered for it.
        if (!m_categoryRows.contains(name))
            m_categoryRows.insert(name, target);
        column->addWidget(target);
    }

    // The strip takes drops below the last row, and in an empty category it follows the header
    // directly. Its hover has its own field, apart from the header's, so the two can be told
    // apart.
    auto* end = new TrackDropTarget;
    end->setFixedHeight(10);
    end->showInsertionLine(m_model);
    connect(end, &TrackDropTarget::overChanged, this, [this, category](bool on) { setHover(m_dropCategoryEnd, category, on); });
    end->setOnDrop([this, category, names](const QString& text) {
        prepareTransition(listChange);
        applyDropOnCategory(m_model, text, category, names);
        dropPendingTransitionLater();
        m_dropCategory.reset();
        m_dropCategoryEnd.reset();
    });
    m_categoryEnds.insert(category, end);
    column->addWidget(end);
    return section;
}

// Shows either the add button or the name field with its buttons, depending on m_addingCategory.
// The field is filled from m_newCategory, so text typed so far survives a rebuild of the panel.
QWidget* ReturnsReviewView::newCategoryControl()
{
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 6, 0, 0);
    row->setSpacing(6);
    if (!m_addingCategory) {
        m_addCategory = new QToolButton;
        m_addCategory->setAutoRaise(true);
        m_addCategory->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_addCategory->setIcon(QIcon(SymbolIcon::pixmap(QStringLiteral("plus"), QSize(10, 10), secondary())));
        m_addCategory->setText(QStringLiteral("Add category"));
        m_addCategory->setFont(TextStyles::font(TextStyle::caption));
        connect(m_addCategory, &QToolButton::clicked, this, &ReturnsReviewView::startNewCategory);
        row->addWidget(m_addCategory);
    } else {
        m_newCategoryField = new QLineEdit(m_newCategory);
        m_newCategoryField->setPlaceholderText(QStringLiteral("New category\u2026"));
        SetupPageParts::keepReturn(m_newCategoryField);
        m_newCategoryField->setFixedWidth(160);
        m_newCategoryAdd = new QPushButton(QStringLiteral("Add"));
        // In a dialog a push button is an automatic default and would answer Return; this is
        // switched off here and for Cancel.
        m_newCategoryAdd->setAutoDefault(false);
        // A name of nothing but spaces counts as empty. The same test runs here and on every edit,
        // so the button is right after a rebuild as well.
        m_newCategoryAdd->setEnabled(!m_newCategory.trimmed().isEmpty());
        auto* cancel = new QPushButton(QStringLiteral("Cancel"));
        cancel->setAutoDefault(false);
        // textEdited reports typing and not text set by code. The text is kept untrimmed, so a
        // space typed between two words is not lost if the field is rebuilt.
        connect(m_newCategoryField, &QLineEdit::textEdited, this, [this](const QString& text) {
            m_newCategory = text;
            m_newCategoryAdd->setEnabled(!text.trimmed().isEmpty());
        });
        connect(m_newCategoryAdd, &QPushButton::clicked, this, &ReturnsReviewView::commitNewCategory);
        connect(cancel, &QPushButton::clicked, this, &ReturnsReviewView::cancelNewCategory);
        row->addWidget(m_newCategoryField);
        row->addWidget(m_newCategoryAdd);
        row->addWidget(cancel);
    }
    row->addStretch(1);
    return holder;
}

// Only the flag changes here; the refresh rebuilds the control, which then shows the field.
void ReturnsReviewView::startNewCategory()
{
    m_addingCategory = true;
    scheduleRefresh();
}

void ReturnsReviewView::commitNewCategory()
{
    prepareTransition(listChange);
    // The name must reach the model before the call below, which empties m_newCategory.
    m_model.addCategory(m_newCategory);
    cancelNewCategory();
}

// Ends the entry for both Cancel and Add: the draft is emptied and the flag lowered before the
// refresh, so the add button comes back and the next entry starts blank.
void ReturnsReviewView::cancelNewCategory()
{
    m_newCategory.clear();
    m_addingCategory = false;
    scheduleRefresh();
}
