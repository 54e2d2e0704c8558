// The Returns page's overview of songs: each song's header, its returns with their final-return
// menus and its way into the song's tracks, and the focused song's head.
#include "ReturnsReviewView.h"

#include "RoutingCanvas.h"
#include "SetupPageParts.h"

#include "ui/ElidingLabel.h"
#include "ui/MenuText.h"
#include "ui/SymbolIcon.h"
#include "ui/TextStyles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// Builds the overview's block for one song and the head shown above a focused song. A folded song
// gets only its header, which carries the final-return summary and the song's dot. An unfolded one
// gets a row for each shown return and, if it has tracks, a button that focuses the song. Each
// part stores its button under a song index or row ID and registers its dot under an anchor ID, so
// the anchors that exist depend on the folding. The back button in the head undoes the focus by
// passing no song.
QWidget* ReturnsReviewView::songBlock(const ReturnsReview::SongEntry& entry)
{
    auto* block = new QWidget;
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(4);
    const QColor color = m_review.songColor(entry.songIndex);
    const bool collapsed = m_collapsed.contains(entry.songIndex);
    layout->addLayout(songHeaderRow(entry, color, collapsed));
    // A folded song stops here, so it has no return menus, route button or per-return dots; its
    // lines can only use the header's dot.
    if (collapsed)
        return block;

    const int64_t song = entry.songIndex;
    for (const auto& row : m_review.shownReturnRows(song))
        layout->addWidget(songReturnRow(row, color));
    // With no tracks the whole route row is left out, and with it the song's route anchor.
    const int tracks = int(m_review.songTrackRowsOfSong(song).size());
    if (tracks > 0)
        layout->addLayout(routeTracksRow(song, tracks));
    return block;
}

// The song's header folds and unfolds it; folded, it tells the song's final returns and carries
// the song's dot.
QHBoxLayout* ReturnsReviewView::songHeaderRow(const ReturnsReview::SongEntry& entry, const QColor& color, bool collapsed)
{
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
    // The fill is a little stronger when folded, 0.14 against 0.09, while the border stays at 0.4.
    header->setStyleSheet(QStringLiteral("QToolButton#songHeader { text-align: left; border: 1px solid %1; border-radius: 5px; background: %2; "
                                         "padding: 2px 6px; }")
                              .arg(rgba(color, 0.4), rgba(color, collapsed ? 0.14 : 0.09)));
    // The handler runs long after this call, so it takes a copy of the index and not the entry,
    // which is only a reference.
    const int64_t song = entry.songIndex;
    connect(header, &QToolButton::clicked, this, [this, song] { toggleSongCollapsed(song); });
    m_songHeaders.insert(song, header);
    headerRow->addWidget(header);
    if (collapsed) {
        auto* dot = new RouteDot(8, color, false);
        headerRow->addWidget(dot);
        // Registered only when folded. Unfolded, the return rows and the route row register their
        // own dots instead.
        registerDot(ReturnsReview::songAnchorID(song), dot);
    }
    headerRow->addStretch(1);
    return headerRow;
}

// The way into the song's tracks, with the dot the song's track lines leave from.
QHBoxLayout* ReturnsReviewView::routeTracksRow(int64_t song, int tracks)
{
    auto* routeRow = new QHBoxLayout;
    auto* route = new QToolButton;
    route->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    route->setAutoRaise(true);
    route->setIcon(symbol(QStringLiteral("slider.horizontal.3"), secondary(), 9));
    route->setText(ReturnsReview::routeTracksText(tracks));
    route->setFont(TextStyles::font(TextStyle::caption2));
    // Focusing by index leads to focusedSongList and focusedSongBody, which are built for the same
    // index.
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
    return routeRow;
}

// One return of the song, as a button whose menu picks its final return, followed by the dot for
// its line. Only the row's ID is kept for the handlers; the row itself is read anew when the menu
// opens.
QWidget* ReturnsReviewView::songReturnRow(const ReturnsReview::SongReturnRow& row, const QColor& songColor)
{
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(14, 0, 0, 0);
    auto* menuButton = new QToolButton;
    menuButton->setObjectName(QStringLiteral("songReturn"));
    // The button has no action of its own, so a click anywhere on it opens the menu.
    menuButton->setPopupMode(QToolButton::InstantPopup);
    menuButton->setAccessibleName(row.name + QStringLiteral(" ") + row.outputLabel);
    menuButton->setToolTip(row.name + QStringLiteral(" \u00B7 ") + row.outputLabel);
    menuButton->setFixedWidth(176);
    // Its label: the name, the output and a down chevron.
    auto* output = SetupPageParts::label(row.outputLabel, TextStyle::caption2, true);
    output->setObjectName(QStringLiteral("songReturnOutput"));
    auto* chevron = SetupPageParts::symbol(QStringLiteral("chevron.down"), 9, secondary());
    buttonLabel(menuButton, QStringLiteral("songReturnName"), row.name, TextStyle::callout, 2, { output, chevron })->setMaximumWidth(176);
    // The style hides Qt's own menu arrow, because the label already ends in a chevron.
    menuButton->setStyleSheet(QStringLiteral("QToolButton#songReturn { text-align: left; border: none; border-radius: 4px; background: %1; "
                                             "padding: 2px 6px; } QToolButton#songReturn::menu-indicator { image: none; }")
                                  .arg(rgba(songColor, 0.1)));
    auto* menu = new QMenu(menuButton);
    const QUuid rowID = row.id;
    // Filled on each opening, so the menu lists the final returns and the check mark as they are
    // at that moment, even if they changed after the row was built.
    connect(menu, &QMenu::aboutToShow, this, [this, menu, rowID] {
        // Without this, every opening would add another full set of entries below the old ones.
        menu->clear();
        // The row may have gone since the button was made; the menu then stays empty.
        const auto current = m_review.songReturnRow(rowID);
        if (!current)
            return;
        menu->addSection(QStringLiteral("Final return"));
        for (const auto& final : m_model.finalReturns()) {
            QAction* action = menu->addAction(MenuText::shownAsIs(m_review.finalReturnTitle(final)));
            action->setCheckable(true);
            action->setChecked(final.id == current->finalID);
            // Copied because the action is triggered after the loop variable is gone.
            const QUuid finalID = final.id;
            connect(action, &QAction::triggered, this, [this, rowID, finalID] { m_review.setSongReturnFinal(rowID, finalID); });
        }
    });
    menuButton->setMenu(menu);
    m_songReturnMenus.insert(row.id, menuButton);
    layout->addWidget(menuButton);
    auto* dot = new RouteDot(8, songColor, false);
    layout->addWidget(dot);
    // The pill and the capsule of a focused song use the same kind of ID for the same return, so
    // an anchor ID names the return and not the widget that shows it.
    registerDot(ReturnsReview::anchorID(row.id), dot);
    layout->addStretch(1);
    return holder;
}

// The head only: the tracks and returns come from focusedSongBody. m_back is pointed at the new
// button on each call.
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
    // This dot only shows the song's colour. It is not registered, so no line can start from it.
    auto* dot = new RouteDot(10, m_review.songColor(songIndex), false);
    layout->addWidget(dot);
    auto* title = SetupPageParts::label(focusedSongTitle(songIndex), TextStyle::headline);
    title->setObjectName(QStringLiteral("focusedSongTitle"));
    layout->addWidget(title);
    layout->addStretch(1);
    layout->addWidget(SetupPageParts::label(QStringLiteral("in the song's order \u00b7 route each track"), TextStyle::caption, true));
    return head;
}
