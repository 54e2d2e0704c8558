// "Songs in Another Family": every cue of another family lined up against the recordings of the
// family shown, with what plays it, what nothing plays and what the user answered.
#include "cues/CueLibrarySheet.h"

#include "cues/CueStyle.h"
#include "cues/GuideFamilyMenu.h"
#include "ui/MenuText.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <memory>

namespace {

// Takes the plain caption label and raises only its weight. The font is changed on a copy and set
// back, because a widget hands its font out read-only.
QLabel* heading(const QString& text, const QColor& color)
{
    QLabel* l = CueStyle::label(text, TextStyle::caption, color);
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

} // namespace

// Makes a fresh family menu and status line on each call and points m_compareMenu and
// m_compareStatus at them. The counts are taken from m_loaded.rows once, here, so the header has
// to be built again after a load changes those rows.
QWidget* CueLibrarySheet::compareHeader()
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(CueStyle::label(QStringLiteral("Songs written in"), TextStyle::caption, CueStyle::secondary(this)));
    m_compareMenu = new GuideFamilyMenu;
    connect(m_compareMenu, &GuideFamilyMenu::selectionChanged, this, &CueLibrarySheet::setCompareFamily);
    row->addWidget(m_compareMenu);
    row->addStretch(1);
    const qsizetype n = qsizetype(m_loaded.rows.size());
    // A row that has only a suggestion still counts as unanswered, because unplayedRows looks at
    // nothing but plays. With 40 rows of which 3 play nothing, 2 of them with a suggestion, the
    // line reads "3 of 40 need an answer".
    const qsizetype u = qsizetype(unplayedRows(m_loaded.rows).size());
    if (u > 0) {
        m_compareStatus = CueStyle::label(QStringLiteral("%1 of %2 need an answer").arg(u).arg(n), TextStyle::caption, CueStyle::orange());
    } else {
        auto* check = CueStyle::symbolButton(QStringLiteral("checkmark.circle.fill"), 12, QString(), CueStyle::green());
        // The button serves as a picture here, so it is kept out of the tab order.
        check->setFocusPolicy(Qt::NoFocus);
        row->addWidget(check);
        m_compareStatus = CueStyle::label(QStringLiteral("all %1 covered").arg(n), TextStyle::caption, CueStyle::green());
    }
    row->addWidget(m_compareStatus);
    return header;
}

// Expects the suggested rows, a subset of the unplayed ones, and uses no more than their number.
// The text takes the stretch and wraps, so the button keeps its own width at the right.
QWidget* CueLibrarySheet::unplayedHeader(const std::vector<MatchRow>& suggested)
{
    auto* header = new QWidget;
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 6, 0, 2);
    row->setSpacing(8);
    QLabel* text = CueStyle::label(QStringLiteral("Nothing plays for these. A song that says one goes silent, and the set keeps its "
                                                  "original wording on the stage display."),
        TextStyle::caption, CueStyle::orange());
    text->setWordWrap(true);
    row->addWidget(text, 1);
    // The member may still point at the button of the previous build, and without suggestions no
    // new one replaces it.
    m_useSuggestions = nullptr;
    if (!suggested.empty()) {
        const size_t s = suggested.size();
        // The plural follows the count: 1 gives "Use 1 suggestion", 3 gives "Use 3 suggestions".
        m_useSuggestions = new QPushButton(QStringLiteral("Use %1 suggestion%2").arg(s).arg(s == 1 ? QString() : QStringLiteral("s")));
        // In a dialog, an auto-default button can be pressed by Return typed elsewhere, which
        // would store answers nobody asked for.
        m_useSuggestions->setAutoDefault(false);
        m_useSuggestions->setToolTip(QStringLiteral("Each numbered cue plays its un-numbered recording: BRIDGE 7 says BRIDGE."));
        connect(m_useSuggestions, &QPushButton::clicked, this, &CueLibrarySheet::useAllSuggestions);
        row->addWidget(m_useSuggestions);
    }
    return header;
}

// Shows the row's state by text and colour: the normal text colour for a recording the user chose,
// the secondary one for an automatic match, orange for a cue that plays nothing. A suggestion
// shows its name but stays orange, since it does not play until it is accepted.
void CueLibrarySheet::compareRowMenuLabel(QToolButton* button, const MatchRow& row)
{
    QColor color;
    if (row.plays) {
        button->setText(MenuText::shownAsIs(*row.plays));
        color = row.isExplicit ? palette().color(QPalette::WindowText) : CueStyle::secondary(this);
    } else if (row.suggestion) {
        button->setText(MenuText::shownAsIs(*row.suggestion));
        color = CueStyle::orange();
    } else {
        button->setText(QStringLiteral("pick one"));
        color = CueStyle::orange();
    }
    QPalette p = button->palette();
    p.setColor(QPalette::ButtonText, color);
    button->setPalette(p);
    // The same colour is kept as a dynamic property beside the palette entry, so a change to one
    // has to be made to the other.
    button->setProperty("labelColor", color);
}

// Fills the menu from the shortest answer to the longest: the suggestion, the way back to
// automatic, then the family's recordings. Rows made by matchRow never have both of the first two,
// because an explicit row returns there before a suggestion is sought.
void CueLibrarySheet::compareRowMenu(QMenu* menu, const MatchRow& row)
{
    // The handlers capture copies of the key and the suggestion, so they do not depend on the row
    // reference still being valid when they run.
    const QString key = row.key;
    if (row.suggestion) {
        const QString suggestion = *row.suggestion;
        menu->addAction(suggestion + QStringLiteral("  (suggested)"), this, [this, key, suggestion] { setAnswer(key, suggestion); });
        menu->addSeparator();
    }
    if (row.isExplicit) {
        // An empty optional stands for "no answer", as opposed to the name of a recording.
        menu->addAction(QStringLiteral("Back to automatic"), this, [this, key] { setAnswer(key, std::nullopt); });
        menu->addSeparator();
    }
    for (const Recording& recording : m_loaded.recordings)
        recordingChoiceButton(menu, recording, row);
}

// Builds one line whose parts follow the row's state, and also records the row with its widgets in
// m_compareViews. Because of that side effect it should be called once for each line shown, and
// after buildCompareTab has cleared the list.
QWidget* CueLibrarySheet::compareRow(const MatchRow& row)
{
    RowView view;
    auto* widget = new QWidget;
    view.row = widget;
    auto* line = new QHBoxLayout(widget);
    line->setContentsMargins(0, 1, 0, 1);
    line->setSpacing(8);
    if (!row.plays) {
        view.warning = new QLabel;
        view.warning->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"), QSize(11, 11), CueStyle::orange()));
        line->addWidget(view.warning);
    }
    view.cue = CueStyle::label(row.cue, TextStyle::callout);
    // The fixed width lines the arrows up within a group, where either every line has the warning
    // mark or none has. A name too long for it can still be read in the tooltip.
    view.cue->setFixedWidth(168);
    view.cue->setToolTip(row.cue);
    line->addWidget(view.cue);
    auto* arrow = new QLabel;
    arrow->setPixmap(SymbolIcon::pixmap(QStringLiteral("arrow.right"), QSize(10, 10), CueStyle::tertiary(this)));
    line->addWidget(arrow);

    auto* choice = new QToolButton;
    choice->setAutoRaise(true);
    choice->setFocusPolicy(Qt::StrongFocus);
    compareRowMenuLabel(choice, row);
    // The click comes long after the vector that holds the row has gone out of scope in
    // buildCompareTab, so the handler keeps its own copy.
    const MatchRow copy = row;
    // The menu is made as it opens: a long comparison would otherwise make one per line.
    // Not the line's child: a load landing while it is open may replace the line.
    connect(choice, &QToolButton::clicked, this, [this, choice, copy] {
        QMenu menu;
        compareRowMenu(&menu, copy);
        // exec blocks until the menu closes, so the menu can live on the stack. The point is the
        // button's lower left corner in screen coordinates, which makes the menu drop down from
        // it.
        menu.exec(choice->mapToGlobal(QPoint(0, choice->height())));
    });
    view.choice = choice;
    line->addWidget(choice);

    const QString key = row.key;
    if (row.isExplicit) {
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        view.setByYou = CueStyle::capsule(QStringLiteral("set by you"), TextStyle::caption2, palette().color(QPalette::WindowText), fill);
        view.setByYou->setContentsMargins(5, 1, 5, 1);
        line->addWidget(view.setByYou);
        view.back = CueStyle::symbolButton(QStringLiteral("arrow.uturn.backward"), 12, QStringLiteral("Back to automatic matching"),
            CueStyle::tertiary(this));
        connect(view.back, &QToolButton::clicked, this, [this, key] { setAnswer(key, std::nullopt); });
        // Never reached by an explicit row, which plays something by definition. A line therefore
        // offers either the way back or the suggestion, not both.
        line->addWidget(view.back);
    } else if (!row.plays && row.suggestion) {
        const QString suggestion = *row.suggestion;
        view.useIt = new QPushButton(QStringLiteral("Use it"));
        view.useIt->setAutoDefault(false);
        view.useIt->setToolTip(QStringLiteral("Play ") + suggestion + QStringLiteral(" for ") + row.cue);
        connect(view.useIt, &QPushButton::clicked, this, [this, key, suggestion] { setAnswer(key, suggestion); });
        line->addWidget(view.useIt);
    }
    line->addStretch(1);
    // matchRow sets url together with plays, so the lines that carry a warning have no listen
    // button.
    if (row.url) {
        view.listen = listenButton(row.url);
        line->addWidget(view.listen);
    }
    m_compareViews.emplace_back(row, view);
    return widget;
}

// Replaces the whole content of the tab instead of updating lines. The order matters: the scroll
// position and the old listen buttons are dealt with while the old content is still in place, the
// new content is built apart from it, and the two are swapped at the end.
void CueLibrarySheet::buildCompareTab()
{
    // Read before the swap, since exchanging the scroll area's widget changes the bar's range and
    // can move its value.
    const int scroll = m_compareScroll->verticalScrollBar()->value();
    // Drops entries whose button is null or lies inside this tab and keeps those of buttons
    // elsewhere. It has to run before takeWidget: afterwards the old buttons would no longer be
    // descendants of the scroll area and would stay in the list.
    m_listenButtons.erase(std::remove_if(m_listenButtons.begin(), m_listenButtons.end(),
                              [this](const auto& entry) { return !entry.first || m_compareScroll->isAncestorOf(entry.first); }),
        m_listenButtons.end());
    // The views refer to widgets of the old lines, which are deleted further down. The calls to
    // compareRow below fill the list again.
    m_compareViews.clear();
    m_compareDirty = false;
    auto* content = new QWidget;
    m_compareContent = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);

    const QString name = familyLabel(m_selectedFamily);
    QLabel* intro = CueStyle::label(QStringLiteral("A set that speaks ") + name + QStringLiteral(" can play a song written in another family. ")
            + QStringLiteral("Each cue that song says is on the left, and the ") + name + QStringLiteral(" recording that says it on the right."),
        TextStyle::caption, CueStyle::secondary(this));
    intro->setWordWrap(true);
    column->addWidget(intro);
    column->addWidget(compareHeader());
    if (m_loaded.rows.empty())
        column->addWidget(
            CueStyle::label(QStringLiteral("Pick another family to line its cues up against this one's."), TextStyle::caption, CueStyle::secondary(this)));

    // The four filters used from here on split the rows without overlap: nothing plays, chosen by
    // the user, matched to a different word, matched to the same word. Each row thus gets at most
    // one line.
    const std::vector<MatchRow> unplayed = unplayedRows(m_loaded.rows);
    m_useSuggestions = nullptr;
    if (!unplayed.empty()) {
        column->addWidget(unplayedHeader(suggestedRows(m_loaded.rows)));
        for (const MatchRow& row : unplayed)
            column->addWidget(compareRow(row));
    }
    const std::vector<MatchRow> mine = explicitRows(m_loaded.rows);
    if (!mine.empty()) {
        column->addWidget(heading(QStringLiteral("Set by you"), CueStyle::secondary(this)));
        for (const MatchRow& row : mine)
            column->addWidget(compareRow(row));
    }
    const std::vector<MatchRow> different = differentWordRows(m_loaded.rows);
    const std::vector<MatchRow> same = sameWordRows(m_loaded.rows);
    m_matchedToggle = nullptr;
    // identicalCount is counted in loadFamily with the test sameWordRows uses, so it equals the
    // size of "same". With 5 different and 12 identical rows the toggle reads "Matched on their
    // own (17)".
    if (!different.empty() || m_loaded.identicalCount > 0) {
        m_matchedToggle = new QToolButton;
        m_matchedToggle->setAutoRaise(true);
        m_matchedToggle->setCheckable(true);
        // Set before the handler is connected, so restoring the open state does not trigger it
        // during the build.
        m_matchedToggle->setChecked(m_showMatched);
        m_matchedToggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        m_matchedToggle->setArrowType(m_showMatched ? Qt::DownArrow : Qt::RightArrow);
        m_matchedToggle->setText(QStringLiteral("Matched on their own (%1)").arg(qsizetype(different.size()) + m_loaded.identicalCount));
        m_matchedToggle->setFont(TextStyles::font(TextStyle::caption));
        column->addWidget(m_matchedToggle);
        auto* group = new QWidget;
        auto* inner = new QVBoxLayout(group);
        inner->setContentsMargins(14, 0, 0, 0);
        inner->setSpacing(4);
        // The matched lines are made when the group first opens: most lines of a family sit
        // there, and a closed group need not cost a reload anything.
        auto fill = [this, inner, different, same] {
            if (!different.empty()) {
                inner->addWidget(heading(QStringLiteral("Different words"), CueStyle::secondary(this)));
                for (const MatchRow& row : different)
                    inner->addWidget(compareRow(row));
            }
            if (!same.empty()) {
                QLabel* h = heading(QStringLiteral("The same word in both families"), CueStyle::secondary(this));
                // The gap above this heading is needed only when the other list stands before it.
                h->setContentsMargins(0, different.empty() ? 0 : 6, 0, 0);
                inner->addWidget(h);
                for (const MatchRow& row : same)
                    inner->addWidget(compareRow(row));
            }
            inner->addWidget(CueStyle::label(QStringLiteral("Pick a different recording on any line to change what plays for it."), TextStyle::caption,
                CueStyle::tertiary(this)));
        };
        // Tells whether the lines exist yet, and starts as true when they are made right below. It
        // is shared because the handler's own captures are read-only; without it, closing and
        // reopening the group would add every line a second time.
        const auto filled = std::make_shared<bool>(m_showMatched);
        if (m_showMatched)
            fill();
        group->setVisible(m_showMatched);
        column->addWidget(group);
        connect(m_matchedToggle, &QToolButton::toggled, this, [this, group, fill, filled](bool open) {
            // Kept in the sheet, so the next rebuild opens or closes the group as the user left
            // it.
            m_showMatched = open;
            if (open && !*filled) {
                *filled = true;
                fill();
                // Lines made late miss the refresh at the end of the build, so it is repeated for
                // them.
                refreshFamilyMenus();
            }
            group->setVisible(open);
            m_matchedToggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        });
    }
    column->addStretch(1);
    // The old lines go after this event, so the new ones show at once.
    if (QWidget* old = m_compareScroll->takeWidget()) {
        // takeWidget hands ownership back, so the old content has to be deleted here. Deletion is
        // deferred because the rebuild may have been started by a button inside it, whose click
        // handler would still be running.
        old->hide();
        old->deleteLater();
    }
    m_compareScroll->setWidget(content);
    refreshFamilyMenus();
    // The scroll bar limits the value to its range, so an old position beyond the end of a shorter
    // list does no harm.
    m_compareScroll->verticalScrollBar()->setValue(scroll);
}

// Finds lines by exact cue text. Matched lines appear only once their group has been filled, so an
// empty result does not mean that the cue has no row. The pointers lead into m_compareViews and
// must not be kept across a rebuild or the filling of that group.
std::vector<const CueLibrarySheet::RowView*> CueLibrarySheet::compareRowViews(const QString& cue) const
{
    std::vector<const RowView*> found;
    // Bound by reference on purpose: the address of a copy would be dangling after the loop step.
    for (const auto& [row, view] : m_compareViews)
        if (row.cue == cue)
            found.push_back(&view);
    return found;
}
