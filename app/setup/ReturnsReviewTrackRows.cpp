// The Returns page's track rows: a song's track with its route menu, and a track of the shared
// group with its output dot; each with its no-shift mark and colour swatch.
#include "ReturnsReviewView.h"

#include "SetupPageParts.h"
#include "TrackDropTarget.h"

#include "ui/ElidingLabel.h"
#include "ui/MenuText.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

// Builds the two kinds of track row and the controls they share, the no-shift button and the
// colour swatch. A row of a focused song is addressed by its ID and changes that one track; its
// route menu is filled from the current row each time it opens. A merged row is addressed by track
// name, so its swatch, output dot and anchor are all stored under the name, which is how the
// popovers find them. Icons, tints and checks are set when a row is built, so a changed state
// needs a newly built row to show in full.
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

// The swatch is stored under the name exactly as passed in, because openColorPicker looks it up by
// that same name to place the popover.
ColorSwatch* ReturnsReviewView::makeSwatch(const QString& name, const QHash<int64_t, QSet<QString>>& usage)
{
    const int64_t color = m_review.trackColor(name);
    ColorSwatch::Border border = ColorSwatch::Border::faint;
    // Sharing is tested first and hides a difference from the default: a track with colour 5 and
    // default 3 gets the shared border if its colour is shared, and the differs border only if
    // not.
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
    // A route without a colour of its own is drawn in the secondary colour, both in the chip and
    // in the dot at the row's end.
    const QColor routeColor = summary.color.value_or(secondary());

    auto* chip = new QToolButton;
    chip->setObjectName(QStringLiteral("routeChip"));
    chip->setPopupMode(QToolButton::InstantPopup);
    // Used for the label and the accessible name only; the swatch further down still gets the raw
    // name.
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
    // Default routing gives a faint grey chip; any other routing is tinted orange, and the
    // property tells the two apart without reading the style sheet.
    const bool plain = row.isDefaultRouting();
    chip->setProperty("orange", !plain);
    chip->setStyleSheet(QStringLiteral("QToolButton#routeChip { text-align: left; border: none; border-radius: 4px; background: %1; padding: 2px 6px; }"
                                       "QToolButton#routeChip::menu-indicator { image: none; }")
                            .arg(plain ? rgba(secondary(), 0.06) : QStringLiteral("rgba(255,149,0,0.12)")));
    auto* menu = new QMenu(chip);
    const QUuid rowID = row.id;
    // The menu is filled when it opens and gets the ID, not the row, so it cannot show routing
    // from the time the chip was built.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, rowID] { fillTrackMenu(menu, rowID); });
    chip->setMenu(menu);
    m_chips.insert(row.id, chip);
    layout->addWidget(chip);

    // A name that itself says no shift turns the mark on and locks it, whatever row.noShift holds.
    // Otherwise noShift decides and the button can be clicked.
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

// Offers every route for one track in order: the song's own returns, straight to a final return,
// no return, or an output. The check marks follow one precedence, in which a redirect comes before
// direct, and direct before the song return.
void ReturnsReviewView::fillTrackMenu(QMenu* menu, const QUuid& rowID)
{
    menu->clear();
    // The row may be gone by the time the menu opens; the cleared menu is then left empty.
    const auto row = m_review.trackRow(rowID);
    if (!row)
        return;
    for (const auto& ret : m_review.songsWithReturns()) {
        // Only the track's own song contributes returns, since returnLocal has meaning only within
        // that song. A song without an entry adds none.
        if (ret.songIndex != row->songIndex)
            continue;
        for (const auto& songReturn : ret.rows) {
            QAction* action = menu->addAction(MenuText::shownAsIs(ReturnsReview::returnShownName(songReturn.name)));
            action->setCheckable(true);
            // returnLocal can still hold a value while the track is routed elsewhere, so it counts
            // only when neither a redirect nor direct is set. With returnLocal 1 and a redirect,
            // return 1 stays unchecked and the redirect's final return is checked.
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
        // An empty redirect equals no ID, so nothing is checked here for a track that is not
        // redirected.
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
        // Copied for the handler, as structured bindings cannot be captured before C++20.
        const auto direct = choice;
        connect(action, &QAction::triggered, this, [this, rowID, direct] { m_review.setRowNoReturn(rowID, direct); });
    }
    QMenu* outputs = menu->addMenu(QStringLiteral("Send to output\u2026"));
    // The output of the final return the track is redirected to. It stays empty without a redirect
    // or when the ID matches no final return, so a track that rides a song return is not traced on
    // to that return's output.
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

// Stands for the tracks of this name together, so its controls are keyed by name where trackRow
// uses the row ID. It has no trailing stretch: the title takes the spare width and the controls
// end up at the right edge.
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
    // An enabled button explains what the mark does; a disabled one uses the tooltip for the row.
    QAbstractButton* noShift = noShiftButton(on, enabled,
        enabled ? QStringLiteral("Keep this track's pitch when the song is transposed") : ReturnsReview::noShiftTooltip(row));
    // The handler holds a copy of the whole row as it was when the button was built, not just an
    // ID.
    connect(noShift, &QAbstractButton::clicked, this, [this, row] { m_review.toggleMergedNoShift(row); });
    m_mergedNoShift.insert(name, noShift);
    layout->addWidget(noShift);
    layout->addSpacing(16);

    const auto effective = m_review.effectiveFinalID(row);
    // The colour is looked up only when there is an effective final return. No final return and a
    // final return without a colour both end in the secondary colour.
    const QColor color = (effective ? m_review.finalReturnColorByID(effective) : std::nullopt).value_or(secondary());
    auto* dot = new RouteDot(11, color, true);
    // Lets the dot take focus by Tab as well as by click, as it is the control that opens the
    // output menu.
    dot->setFocusPolicy(Qt::StrongFocus);
    dot->setToolTip(QStringLiteral("Choose this track's output"));
    connect(dot, &RouteDot::clicked, this, [this, name] { openOutputMenu(name); });
    // openOutputMenu finds its anchor here, so the key has to be the same name that the click
    // passes on.
    m_outputDots.insert(name, dot);
    layout->addWidget(dot);
    registerDot(ReturnsReview::trackRowID(name), dot);
    return holder;
}
