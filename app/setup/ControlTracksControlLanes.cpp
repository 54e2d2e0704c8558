// Track Lanes: the control lanes, their order and their merges for this set.
#include "ControlTracksReviewView.h"

#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "ui/FieldStart.h"
#include "ui/MenuText.h"
#include "ui/VersionBadge.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

using SetupPageParts::secondary;

namespace {

// What a lane hosts, reduced to one value so that guideRuleAllows() can compare two lanes.
enum class Host { none, rack, plugin };

// The plugin wins when both flags are set, so such a lane counts as a plugin lane in the merge
// rule even though its row shows both pills.
Host hostOf(const ControlTracksReviewView::Lane& lane)
{
    if (lane.hostsPlugin)
        return Host::plugin;
    return lane.hostsRack ? Host::rack : Host::none;
}

// Decides whether two lanes are alike enough to be offered for a merge. A guide goes with a guide
// and a non-guide with a non-guide. Between guides the one refused pair is rack against plugin, in
// either direction, so a guide that hosts neither can join both sorts.
bool guideRuleAllows(const ControlTracksReviewView::Lane& x, const ControlTracksReviewView::Lane& l)
{
    const bool gx = ControlTracksReviewView::isGuideLane(x.name);
    const bool gl = ControlTracksReviewView::isGuideLane(l.name);
    if (gx != gl)
        return false;
    if (!gx)
        return true;
    const Host hx = hostOf(x);
    const Host hl = hostOf(l);
    return !((hx == Host::plugin && hl == Host::rack) || (hx == Host::rack && hl == Host::plugin));
}

} // namespace

// Matches the start of the name in either case: "+Guide 2" is a guide lane, while "Guide" without
// the plus is not.
bool ControlTracksReviewView::isGuideLane(const QString& name)
{
    const QString upper = name.toUpper();
    return upper.startsWith(QStringLiteral("+GUIDE")) || upper.startsWith(QStringLiteral("+LOOPGUIDE"))
        || upper.startsWith(QStringLiteral("+JUMPGUIDE"));
}

// Sorts the lanes by where their names stand in the saved order. With lanes Click, Sections, Guide
// and the order Guide, Click the keys are 1, 2 and 0, which gives Guide, Click, Sections.
std::vector<ControlTracksReviewView::Lane> ControlTracksReviewView::orderedControlLanes(const std::vector<Lane>& unioned,
                                                                                        const QStringList& controlOrder)
{
    if (controlOrder.isEmpty())
        return unioned;
    // A name listed twice counts at its first place.
    QHash<QString, qsizetype> first;
    for (qsizetype i = 0; i < controlOrder.size(); ++i)
        if (!first.contains(controlOrder[i]))
            first.insert(controlOrder[i], i);
    // One past the last index, so lanes the order doesn't mention go after those it does.
    const qsizetype unlisted = controlOrder.size();
    // The pointers refer into `unioned`, which stays unchanged here, so lanes are copied once,
    // after the sort.
    std::vector<std::pair<qsizetype, const Lane*>> keyed;
    keyed.reserve(unioned.size());
    for (const Lane& lane : unioned)
        keyed.emplace_back(first.value(lane.name, unlisted), &lane);
    // The sort has to be stable: unlisted lanes share one key, and so do lanes of the same name
    // but different kinds. They keep the order they had in `unioned`.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Lane> out;
    out.reserve(keyed.size());
    for (const auto& [key, lane] : keyed)
        out.push_back(*lane);
    return out;
}

// Works out the new name order without touching the model. `to` is a gap counted in the list
// before the move: with A, B, C, D, moving row 0 to 3 gives B, C, A, D.
QStringList ControlTracksReviewView::movedControlOrder(const std::vector<Lane>& ordered, const QList<int>& from, int to)
{
    QStringList names;
    for (const Lane& lane : ordered)
        names << lane.name;
    // A list row move: the moved rows keep their order and land before the row at `to`.
    QList<int> rows;
    // Rows out of range and repeats are dropped, since either would break the removal and the
    // count below.
    for (int r : from)
        if (r >= 0 && r < names.size() && !rows.contains(r))
            rows << r;
    std::sort(rows.begin(), rows.end());
    // The size itself is a valid target and means after the last row.
    to = std::clamp(to, 0, int(names.size()));
    QStringList moved;
    int before = 0;
    // Counts the moved rows above the target, because taking them out shifts the gap up by that
    // many. In the example above one row is above 3, so A goes in at 2.
    for (int r : rows) {
        moved << names[r];
        if (r < to)
            ++before;
    }
    // Removing from the back keeps the row numbers still to be removed correct.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        names.removeAt(*it);
    const int at = to - before;
    for (int i = 0; i < moved.size(); ++i)
        names.insert(at + i, moved[i]);
    return names;
}

// The row numbers are display positions, so the order is worked out here from the same two inputs
// updateControlSection() uses. The stored result names the lanes of the current review, including
// those that had no saved place before.
void ControlTracksReviewView::moveControlLanes(const QList<int>& from, int to)
{
    if (!m_review)
        return;
    const std::vector<Lane> ordered = orderedControlLanes(m_review->unioned, m_model.controlOrder());
    m_model.setControlOrder(movedControlOrder(ordered, from, to));
}

// Lists the lanes `x` could be merged into. With `firstOnly` it stops at the first hit, which is
// enough for updateControlRow() to decide whether the menu is enabled. The full list is made when
// that menu opens.
std::vector<ControlTracksReviewView::Lane> ControlTracksReviewView::controlMergeCandidates(
    const Lane& x, const std::vector<Lane>& unioned, const ZelkModel::NameTexts& controlMerge, bool firstOnly)
{
    std::vector<Lane> out;
    const QString xid = x.id();
    for (const Lane& l : unioned) {
        if (l.id() == xid || l.kind != x.kind)
            continue;
        // A lane already merged into `x` is left out, as the reverse merge would make the two
        // point at each other. One merged into some other lane is still offered.
        if (auto it = controlMerge.constFind(l.name); it != controlMerge.constEnd() && it.value() == x.name)
            continue;
        if (!guideRuleAllows(x, l))
            continue;
        out.push_back(l);
        if (firstOnly)
            break;
    }
    return out;
}

// Looks one step back through the map: if A is merged into B and B into C, the members of C are
// just B.
QStringList ControlTracksReviewView::controlMembers(const Lane& x, const std::vector<Lane>& unioned,
                                                   const ZelkModel::NameTexts& controlMerge)
{
    QStringList out;
    for (const Lane& l : unioned)
        if (auto it = controlMerge.constFind(l.name); it != controlMerge.constEnd() && it.value() == x.name)
            out << l.name;
    return out;
}

// The map goes from source name to target name, so a second merge of the same lane replaces its
// earlier target. A changed copy is handed to the setter, and the row is redrawn through the
// model's controlMergeChanged signal.
void ControlTracksReviewView::mergeControlLane(const Lane& lane, const Lane& target)
{
    ZelkModel::NameTexts merge = m_model.controlMerge();
    merge.insert(lane.name, target.name);
    m_model.setControlMerge(merge);
}

void ControlTracksReviewView::unmergeControlLane(const Lane& lane)
{
    ZelkModel::NameTexts merge = m_model.controlMerge();
    merge.remove(lane.name);
    m_model.setControlMerge(merge);
}

// Closing the section makes the next update discard its rows. Names typed in them survive in
// m_edits and are put back when the rows are made again.
void ControlTracksReviewView::setNamesExpanded(bool on)
{
    m_namesExpanded = on;
    schedule(controlPart);
}


// Brings the control section in line with the review and the model: the frame is made once, then
// its texts, visibility and rows are updated in place. It reads m_review unchecked, so it must be
// called through refresh(), which returns early without one.
void ControlTracksReviewView::updateControlSection()
{
    const auto& review = *m_review;
    // Null at first and again after resetContent(), so the frame is rebuilt along with the rest of
    // the content.
    if (!m_controlSection) {
        m_controlSection = new QWidget;
        m_controlSection->setObjectName(QStringLiteral("controlLanes"));
        auto* col = new QVBoxLayout(m_controlSection);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(4);
        auto* header = new QPushButton(m_controlSection);
        header->setObjectName(QStringLiteral("controlLanesHeader"));
        header->setFlat(true);
        header->setCursor(Qt::PointingHandCursor);
        auto* hrow = new QHBoxLayout(header);
        hrow->setContentsMargins(0, 2, 0, 2);
        hrow->setSpacing(6);
        m_controlChevron = SetupPageParts::symbol(QStringLiteral("chevron.down"), 9, secondary());
        hrow->addWidget(m_controlChevron);
        m_controlTitle = SetupPageParts::text(QString(), 11, QFont::DemiBold);
        hrow->addWidget(m_controlTitle);
        m_laneCount = SetupPageParts::text(QString(), 11, QFont::Normal, secondary());
        m_laneCount->setObjectName(QStringLiteral("laneCount"));
        hrow->addWidget(m_laneCount);
        hrow->addStretch(1);
        // A push button sizes itself by its own text and icon, both empty here, so it takes its
        // height from the layout placed inside it.
        header->setMinimumHeight(hrow->sizeHint().height());
        connect(header, &QPushButton::clicked, this, [this] { setNamesExpanded(!m_namesExpanded); });
        col->addWidget(header);
        m_controlRowsBox = new QWidget;
        m_controlRowsLayout = new QVBoxLayout(m_controlRowsBox);
        m_controlRowsLayout->setContentsMargins(0, 0, 0, 0);
        m_controlRowsLayout->setSpacing(4);
        col->addWidget(m_controlRowsBox);
        m_noControlLanes = SetupPageParts::text(QStringLiteral("No control lanes found."), 11, QFont::Normal, secondary());
        col->addWidget(m_noControlLanes);
        m_controlFooter = SetupPageParts::text(
            QStringLiteral("Top-level control lanes (Song Title, Click, Guide, Sections…) merge automatically when the name AND type "
                           "(audio/MIDI) match: rename typo'd variants so they line up. Drag a row to set the order they sit in, top to "
                           "bottom, in the built set. “Merge with…” only offers like lanes: a drum-rack guide can join another drum-rack "
                           "guide, never the AbleSet Cues one."),
            9, QFont::Normal, secondary());
        m_controlFooter->setWordWrap(true);
        col->addWidget(m_controlFooter);
        // Index 0 keeps this section at the top, whichever sections are already there.
        m_contentLayout->insertWidget(0, m_controlSection);
    }
    const QString chevron = m_namesExpanded ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    // The "symbol" property records which chevron the label shows, so the pixmap is made again
    // just when the section opens or closes.
    if (m_controlChevron->property("symbol").toString() != chevron) {
        m_controlChevron->setPixmap(SetupPageParts::symbolPixmap(chevron, 9, secondary()));
        m_controlChevron->setProperty("symbol", chevron);
    }
    const int64_t songs = review.songCount;
    m_controlTitle->setText(QStringLiteral("Merge into one lane · ") + QString::number(songs)
        + (songs == 1 ? QStringLiteral(" song") : QStringLiteral(" songs")));
    const auto n = review.unioned.size();
    // The text is set even while the label is hidden, since the header's accessible name below
    // reads it.
    m_laneCount->setText(QString::number(n) + (n == 1 ? QStringLiteral(" lane") : QStringLiteral(" lanes")));
    m_laneCount->setVisible(!m_namesExpanded && n > 0);
    if (auto* header = m_controlSection->findChild<QPushButton*>(QStringLiteral("controlLanesHeader")))
        header->setAccessibleName(m_controlTitle->text() + QStringLiteral(", ") + m_laneCount->text()
            + (m_namesExpanded ? QStringLiteral(", open") : QStringLiteral(", closed")));
    m_controlRowsBox->setVisible(m_namesExpanded);
    m_noControlLanes->setVisible(m_namesExpanded && n == 0);
    m_controlFooter->setVisible(m_namesExpanded);

    // Rows are kept by lane id: a field being typed in keeps its text and the keyboard.
    QSet<QString> kept;
    QList<QWidget*> order;
    if (m_namesExpanded) {
        const std::vector<Lane> ordered = orderedControlLanes(review.unioned, m_model.controlOrder());
        for (int i = 0; i < int(ordered.size()); ++i) {
            const Lane& lane = ordered[size_t(i)];
            const QString id = lane.id();
            auto it = m_controlRows.find(id);
            if (it == m_controlRows.end())
                it = m_controlRows.insert(id, makeControlRow(lane));
            // Runs for kept rows as well as new ones, because a reorder or a merge can change a
            // row's position or merge controls while its lane stays the same.
            updateControlRow(*it, lane, i, review.unioned);
            kept.insert(id);
            order << it->row;
        }
    }
    // Drops rows whose lane has gone. With the section closed `kept` is empty, so this clears them
    // all.
    for (auto it = m_controlRows.begin(); it != m_controlRows.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        SetupPageParts::discard(it->row);
        it = m_controlRows.erase(it);
    }
    SetupPageParts::placeInOrder(m_controlRowsLayout, order);
}

// Builds the parts that stay fixed for the row's lifetime: name field, badges and song chips. They
// come from the review at hand and updateControlRow() doesn't redo them, which is why load()
// throws the rows away when a new review arrives.
ControlTracksReviewView::ControlRow ControlTracksReviewView::makeControlRow(const Lane& lane)
{
    auto* row = new TextDropArea;
    const QString id = lane.id();
    row->setObjectName(QStringLiteral("controlLane:") + id);
    // keyPressEvent() climbs from the focused widget to the one carrying this property to find
    // which lane Alt+Up/Down should move.
    row->setProperty("laneId", id);
    row->setFocusPolicy(Qt::StrongFocus);
    // A row drags its display position; only rows of this list take it.
    row->onDrop = [this, row](const QString& text) { return dropOnControlRow(text, row->property("position").toInt()); };
    // Payload and position are read when a drop is handled, not captured now, because
    // updateControlRow() changes them as the row moves.
    row->dropTargets = [this, row] { return dropChoices(*row->payload); };
    auto* col = new QVBoxLayout(row);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(4);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    QLabel* handle = SetupPageParts::symbol(QStringLiteral("line.3.horizontal"), 11, SetupPageParts::tertiary());
    handle->setToolTip(QStringLiteral("Drag to reorder: this is the order the lanes sit in, top to bottom, in the built set"));
    first->addWidget(handle);
    // A name typed earlier takes precedence over the lane's own, so a row that is made again shows
    // the unfinished rename.
    auto* field = new QLineEdit(m_edits.value(id, lane.name));
    field->setObjectName(QStringLiteral("laneName"));
    field->setMinimumWidth(160);
    FieldStart::keep(field);
    // textEdited reports typing but not text set by code, so filling the field doesn't count as an
    // edit.
    connect(field, &QLineEdit::textEdited, this, [this, id](const QString& t) { setEdit(id, t); });
    first->addWidget(field, 1);
    // An empty placeholder that marks the place in the layout; updateControlRow() swaps in the
    // real merge controls.
    auto* mergeBox = new QWidget;
    first->addWidget(mergeBox);
    col->addLayout(first);

    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    details->addWidget(SetupPageParts::kindBadge(lane.kind));
    if (isGuideLane(lane.name)) {
        if (lane.hostsPlugin) {
            auto* pill = new Pill(QStringLiteral("AbleSet plugin"), QColor(0xaf, 0x52, 0xde));
            pill->setToolTip(QStringLiteral("Hosts the AbleSet Cues plugin. It carries over as is; the plugin speaks this song's cues."));
            details->addWidget(pill);
        }
        if (lane.hostsRack) {
            auto* pill = new Pill(QStringLiteral("Drum rack"), QColor(0x30, 0xb0, 0xc7));
            pill->setToolTip(QStringLiteral("Hosts a drum rack. It carries over and is filled from the chosen guide family."));
            details->addWidget(pill);
        }
    }
    if (m_review->typoIDs.contains(id))
        details->addWidget(new Pill(QStringLiteral("possible typo"), QColor(0xff, 0x3b, 0x30)));
    details->addSpacing(4);
    details->addStretch(1);
    if (m_review->songCount >= 1)
        details->addWidget(new SetupPageParts::SongChipStrip(m_review->songCount, lane.songIndices));
    col->addLayout(details);
    // The empty merge state differs from the states updateControlRow() composes, which start with
    // "into:" or "members:", so its first call is sure to build the controls.
    return { row, mergeBox, QString() };
}

// Sets the row's position and rebuilds its merge controls if they would look different. The name
// field is left alone, so typing isn't disturbed.
void ControlTracksReviewView::updateControlRow(ControlRow& control, const Lane& lane, int position, const std::vector<Lane>& unioned)
{
    control.row->setProperty("position", position);
    // The payload is what a drag of this row carries; dropOnControlRow() parses the number after
    // the marker.
    control.row->payload = QStringLiteral("lanerow:") + QString::number(position);

    const ZelkModel::NameTexts& merge = m_model.controlMerge();
    const auto target = merge.constFind(lane.name);
    const bool mergedInto = target != merge.constEnd();
    // A lane merged into another shows its target and Unmerge, so its members and candidates
    // aren't worked out.
    const QStringList members = mergedInto ? QStringList() : controlMembers(lane, unioned, merge);
    const bool any = !mergedInto && !controlMergeCandidates(lane, unioned, merge, true).empty();
    // A string that sums up what the controls show. With members Clik and Klick and a candidate
    // left it is "members:", the two names with a control character between them, and "+". That
    // separator keeps a comma inside a name from looking like two members. The accent isn't part
    // of it, so a new accent relies on the whole content being rebuilt.
    const QString state = mergedInto ? QStringLiteral("into:") + target.value()
                                     : QStringLiteral("members:") + members.join(QChar(0x0001)) + (any ? QStringLiteral("+") : QString());
    if (state == control.mergeState)
        return;
    control.mergeState = state;
    // Only the merge controls change: made again in a fresh box.
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    if (mergedInto) {
        row->addWidget(SetupPageParts::symbol(QStringLiteral("arrow.turn.down.right"), 10, accent()));
        QLabel* into = SetupPageParts::text(target.value(), 9, QFont::Normal, accent());
        into->setObjectName(QStringLiteral("mergedInto"));
        row->addWidget(into);
        auto* unmerge = new QPushButton(QStringLiteral("Unmerge"));
        unmerge->setObjectName(QStringLiteral("unmerge"));
        // The lane is captured by value because the reference points into a list that is local to
        // updateControlSection() and gone by the time of the click.
        connect(unmerge, &QPushButton::clicked, this, [this, lane] { unmergeControlLane(lane); });
        row->addWidget(unmerge);
    } else {
        if (!members.isEmpty()) {
            QLabel* plus = SetupPageParts::text(QStringLiteral("+ ") + members.join(QStringLiteral(", ")), 9, QFont::Normal, secondary());
            plus->setObjectName(QStringLiteral("members"));
            row->addWidget(plus);
        }
        auto* menuButton = new QToolButton;
        menuButton->setObjectName(QStringLiteral("mergeWith"));
        menuButton->setText(QStringLiteral("Merge with… ▾"));
        menuButton->setAutoRaise(true);
        menuButton->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; width: 0; }"));
        menuButton->setPopupMode(QToolButton::InstantPopup);
        menuButton->setEnabled(any);
        if (any) {
            // The full list only when the menu opens.
            auto* menu = new QMenu(menuButton);
            // Filling the menu as it opens means it reflects the review and merges of that moment,
            // not those of when the row was built.
            connect(menu, &QMenu::aboutToShow, this, [this, menu, lane] {
                menu->clear();
                if (!m_review)
                    return;
                for (const Lane& c : controlMergeCandidates(lane, m_review->unioned, m_model.controlMerge()))
                    menu->addAction(QStringLiteral("Merge into “") + MenuText::shownAsIs(c.name) + QStringLiteral("”"), this,
                        [this, lane, c] { mergeControlLane(lane, c); });
            });
            menuButton->setMenu(menu);
        }
        row->addWidget(menuButton);
    }
    // Asked before the old box goes: pressing Unmerge, for example, leaves the focus on a button
    // that is about to be discarded. The row then takes the focus, so Alt+Up/Down keeps working.
    const bool focused = control.mergeBox->isAncestorOf(QApplication::focusWidget());
    // The layout hands back the old box's item: it is ours to delete.
    delete control.row->layout()->replaceWidget(control.mergeBox, box);
    // replaceWidget() takes the old box out of the layout but leaves the widget itself alive.
    SetupPageParts::discard(control.mergeBox);
    control.mergeBox = box;
    if (focused)
        control.row->setFocus();
}

// Accepts a drop if the text is short enough, starts with the row marker and holds a row number
// within the current list. Other text returns false and changes nothing.
bool ControlTracksReviewView::dropOnControlRow(const QString& text, int position)
{
    const QString marker = QStringLiteral("lanerow:");
    if (text.size() > maxDropText || !text.startsWith(marker) || !m_review)
        return false;
    bool ok = false;
    const int from = text.mid(marker.size()).toInt(&ok);
    if (!ok || from < 0 || from >= int(m_review->unioned.size()))
        return false;
    // The dragged row takes the place of the row it is dropped on. Going down, the target gap is
    // one further: row 1 dropped on 3 gives 4, which becomes index 3 once row 1 is out. Going up,
    // row 3 dropped on 1 gives 1. Dropped on itself, the order stays the same.
    moveControlLanes({ from }, from < position ? position + 1 : position);
    return true;
}
