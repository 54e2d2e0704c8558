// Track Lanes: the songs' tracks as one shared group, by category, with their merges.
#include "ControlTracksReviewView.h"

#include "common/Indicators.h"
#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "TrackDropTarget.h"
#include "merger/TrackOrder.h"
#include "ui/SymbolIcon.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <QSignalBlocker>
#include <algorithm>
#include <map>
#include <utility>

using SetupPageParts::secondary;

namespace {


// True when the two lists have a song number in common, found in one pass by stepping past the
// smaller front value. With {1, 4} and {2, 4}: 1 is below 2, so the first list steps; 4 is above
// 2, so the second steps; 4 meets 4. An unsorted list could step past a match, which is why
// mergedTrackLanes sorts the numbers it stores. An empty list shares nothing.
bool sharesSong(const std::vector<int64_t>& a, const std::vector<int64_t>& b)
{
    // Both ascending.
    auto i = a.begin();
    auto j = b.begin();
    while (i != a.end() && j != b.end()) {
        if (*i == *j)
            return true;
        if (*i < *j)
            ++i;
        else
            ++j;
    }
    return false;
}

// Text for the category header alone. Object names, payloads and drop handlers keep the category's
// own value, so this result must not be used to look a category up.
QString upperCategory(const QString& category)
{
    return (category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category).toUpper();
}

// The popover of one lane's "Merge with…": closes on a click outside or Escape.
class MergeWithPopover : public QFrame {
public:
    std::function<void()> onClosed;
    explicit MergeWithPopover(QWidget* parent)
        : QFrame(parent, Qt::Popup)
    {
        setFrameShape(QFrame::StyledPanel);
        setObjectName(QStringLiteral("mergeWithPopover"));
    }

protected:
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (onClosed) {
            // The callback is moved out and cleared before it runs, so a second hide event finds
            // nothing to call, and the running callback does not depend on a member of a popover
            // it may schedule for deletion.
            auto closed = std::move(onClosed);
            onClosed = nullptr;
            closed();
        }
    }
};

} // namespace

// Folds the song track rows into lanes, one per merge name and kind. If "Drums" in song index 0
// and "Drums (Live)" in song index 2 are both audio and both have the merge name "Drums", the
// result is one lane named "Drums" with song numbers {1, 3} and both names as members. The lanes
// are worked out from the model on every call; nothing is kept between calls.
std::vector<ControlTracksReviewView::MergedTrackLane> ControlTracksReviewView::mergedTrackLanes(const ZelkModel& model)
{
    struct Acc {
        QString name;
        QString kind;
        std::vector<int64_t> idx;
        QStringList members;
    };
    // Keys in the order first met. The hash has no dependable order, so this list is what gives
    // TrackOrder::apply a stable sequence to start from.
    QStringList keys;
    QHash<QString, Acc> accs;
    // One merge name per distinct track name, not per row.
    QHash<QString, QString> mergeNames;
    for (const ZelkModel::SongTrackRow& row : model.songTrackRows()) {
        auto m = mergeNames.constFind(row.trackName);
        if (m == mergeNames.constEnd())
            m = mergeNames.insert(row.trackName, model.mergeTargetName(row.trackName));
        // The kind is part of the key, so an audio and a MIDI track of the same name stay two
        // lanes. The separator character keeps name and kind apart. This key becomes the lane's
        // id, under which widgets and the open members list are remembered, so changing its form
        // affects those too.
        const QString key = m.value() + QChar(0x0001) + row.kind;
        auto it = accs.find(key);
        if (it == accs.end()) {
            keys << key;
            it = accs.insert(key, Acc { m.value(), row.kind, {}, {} });
        }
        // Song numbers in a lane count from one: index 0 is stored as 1. A song with several rows
        // in the same lane is entered once.
        const int64_t n = row.songIndex + 1;
        if (std::find(it->idx.begin(), it->idx.end(), n) == it->idx.end())
            it->idx.push_back(n);
        if (!it->members.contains(row.trackName))
            it->members << row.trackName;
    }
    std::vector<MergedTrackLane> lanes;
    lanes.reserve(size_t(keys.size()));
    for (const QString& key : keys) {
        Acc acc = accs.value(key);
        // sharesSong needs ascending numbers. The sorted members also let updateLane compare the
        // shown list with the new one without being misled by a change in row order.
        std::sort(acc.idx.begin(), acc.idx.end());
        std::sort(acc.members.begin(), acc.members.end());
        lanes.push_back({ key, acc.name, acc.kind, acc.idx, acc.members });
    }
    return TrackOrder::apply(std::move(lanes), [](const MergedTrackLane& l) { return l.name; }, model.trackOrder());
}

// Names in the order of the lanes given, which the model receives with each move. A name can occur
// twice, once for audio and once for MIDI, so positions here match the lanes but names do not
// identify them.
QStringList ControlTracksReviewView::laneNames(const std::vector<MergedTrackLane>& lanes)
{
    QStringList out;
    for (const MergedTrackLane& l : lanes)
        out << l.name;
    return out;
}

// Lanes that may be merged with this one: another id, the same kind, and no song in common, since
// a song in both would bring two tracks into one lane. A lane in songs {1, 3} can take one in {2},
// but not one in {3, 4}. With firstOnly the search ends at the first hit, enough to tell whether
// the button should be enabled.
std::vector<ControlTracksReviewView::MergedTrackLane> ControlTracksReviewView::mergeCandidates(
    const MergedTrackLane& lane, const std::vector<MergedTrackLane>& lanes, bool firstOnly)
{
    std::vector<MergedTrackLane> out;
    for (const MergedTrackLane& x : lanes) {
        if (x.id == lane.id || x.kind != lane.kind || sharesSong(x.songIndices, lane.songIndices))
            continue;
        out.push_back(x);
        if (firstOnly)
            break;
    }
    return out;
}

// The model's category order, with the ungrouped category added at the end when at least one lane
// falls into it. Categories without lanes stay in the list, so they still get a header and can
// take a drop.
QStringList ControlTracksReviewView::sharedGroupCategories(const ZelkModel& model, const std::vector<MergedTrackLane>& lanes)
{
    QStringList out = model.familyOrderPref();
    for (const MergedTrackLane& l : lanes)
        if (model.category(l.name) == ZelkModel::ungrouped()) {
            out << ZelkModel::ungrouped();
            break;
        }
    return out;
}

// Points every member of the lane at the target's name, including members that an earlier merge
// brought in. Merging a lane with members A and B into C stores A to C and B to C, so B is not
// left pointing at A. Entries for the target's own members stay as they were.
void ControlTracksReviewView::mergeTrackLane(const MergedTrackLane& lane, const MergedTrackLane& into)
{
    // Unmerging sets this mark on a lane's name, so both sides are cleared before the merge is
    // stored. The mark goes by normalized name, whereas the merge entries below go by the track
    // names as the songs have them.
    m_model.setKeepSeparate(ZelkModel::normalTrackName(lane.name), false);
    m_model.setKeepSeparate(ZelkModel::normalTrackName(into.name), false);
    ZelkModel::NameTexts merge = m_model.trackMerge();
    for (const QString& m : lane.members)
        merge.insert(m, into.name);
    m_model.setTrackMerge(merge);
}

// Takes out the merge entries of the members whose name differs from the lane's, then marks the
// lane's name as kept separate. An entry stored under the lane's own name is left in place. The
// mark holds until mergeTrackLane clears it for either side of a new merge.
void ControlTracksReviewView::unmergeTrackLane(const MergedTrackLane& lane)
{
    ZelkModel::NameTexts merge = m_model.trackMerge();
    for (const QString& m : lane.members)
        if (m != lane.name)
            merge.remove(m);
    m_model.setTrackMerge(merge);
    m_model.setKeepSeparate(ZelkModel::normalTrackName(lane.name), true);
}

// Two kinds of text arrive here: the group prefix followed by a category, which moves that whole
// category, or a plain lane name, which moves the lane. The length is tested first, so an
// oversized text is refused before any lanes are worked out.
bool ControlTracksReviewView::dropOnCategory(const QString& text, const QString& category)
{
    if (text.size() > maxDropText)
        return false;
    const std::vector<MergedTrackLane> lanes = mergedTrackLanes(m_model);
    const QStringList names = laneNames(lanes);
    if (text.startsWith(TrackPayload::groupPrefix)) {
        const QString moved = text.mid(TrackPayload::groupPrefix.size());
        // The category must be one the page lists at this moment; a stale or foreign payload is
        // refused without touching the model.
        if (!sharedGroupCategories(m_model, lanes).contains(moved))
            return false;
        m_model.moveCategory(moved, category, names);
        return true;
    }
    // Only a lane of this page; any other text would become a rule that matches nothing.
    if (!names.contains(text))
        return false;
    // No lane is named to go before, unlike in dropOnLane, because the drop landed on the category
    // as a whole.
    m_model.moveTrackToCategory(ZelkModel::normalTrackName(text), category, std::nullopt, names);
    return true;
}

// Moves a lane into the target lane's category and passes the target's name as the place to go
// before, so one drop can change both category and order. Category payloads are refused here; they
// belong on a category header or end strip.
bool ControlTracksReviewView::dropOnLane(const QString& text, const QString& laneName)
{
    if (text.size() > maxDropText || text.startsWith(TrackPayload::groupPrefix))
        return false;
    const QStringList names = laneNames(mergedTrackLanes(m_model));
    if (!names.contains(text))
        return false;
    m_model.moveTrackToCategory(ZelkModel::normalTrackName(text), m_model.category(laneName), laneName, names);
    return true;
}


void ControlTracksReviewView::addTypedCategory(const QString& typed)
{
    // The Add button passes m_newCat itself by reference, so the model has to receive the text
    // before the clear below empties it.
    m_model.addCategory(typed);
    m_newCat.clear();
    m_addingCat = false;
    // The closed field is the page's own state and not the model's, so the shared part is asked
    // for explicitly; refreshAddCategory then swaps the row.
    schedule(sharedPart);
}

void ControlTracksReviewView::openMergeWith(const QString& laneId)
{
    m_mergeWithFor = laneId;
    // Pending changes are applied first, so the popover works from up-to-date lanes and is
    // anchored to a button that is still in use. The flags are taken and zeroed before the refresh
    // runs, so parts marked during it are not wiped afterwards.
    if (m_dirty)
        refresh(std::exchange(m_dirty, 0u));
    auto it = m_lanes.find(laneId);
    // The refresh above may have dropped this lane, in which case there is nothing to anchor a
    // popover to.
    if (it == m_lanes.end())
        return;
    // The lanes are taken from the kept widgets, where updateLane stored them, so they need not be
    // worked out from the model again.
    std::vector<MergedTrackLane> all;
    all.reserve(size_t(m_lanes.size()));
    for (const LaneWidgets& w : std::as_const(m_lanes))
        all.push_back(w.lane);
    showMergeWith(it->mergeWith, it->lane, all);
}

// Forgets which lane the popover was for and closes it if one is open. Calling it with none open
// is harmless, which lets refreshes and click handlers use it without checking first.
void ControlTracksReviewView::closeMergeWith()
{
    m_mergeWithFor.reset();
    if (m_popover) {
        QPointer<QWidget> popover = m_popover;
        // Cleared before close(), because closing hides the popover and runs its onClosed
        // callback. That callback acts only while m_popover still points at its popover, so the
        // teardown is done once, here.
        m_popover = nullptr;
        popover->close();
        popover->deleteLater();
    }
}

// The open state is kept by lane id apart from the widgets, so a lane made anew shows its members
// again if they were open before.
void ControlTracksReviewView::toggleMembersShown(const QString& laneId)
{
    if (m_expandedMerge.contains(laneId))
        m_expandedMerge.remove(laneId);
    else
        m_expandedMerge.insert(laneId);
    schedule(sharedPart);
}

// Builds the keyboard's counterpart of dragging. The payload decides the kind of target: a control
// row position, a category with the group prefix, or a lane name. A payload that fits none of them
// gives an empty list, as does a page whose songs have not been read yet.
std::vector<TextDropArea::Target> ControlTracksReviewView::dropChoices(const QString& payload)
{
    std::vector<TextDropArea::Target> out;
    if (!m_review || payload.size() > maxDropText)
        return out;
    const QString rowMarker = QStringLiteral("lanerow:");
    if (payload.startsWith(rowMarker)) {
        bool ok = false;
        const int from = payload.mid(rowMarker.size()).toInt(&ok);
        const std::vector<Lane> ordered = orderedControlLanes(m_review->unioned, m_model.controlOrder());
        // The number is a display position, so it is checked against the order as it stands now.
        // Text that is not a number, a negative value or a row past the end yields no targets.
        if (!ok || from < 0 || from >= int(ordered.size()))
            return out;
        QHash<QString, int> named;
        // Counts how often each name occurs, so that the audio or MIDI suffix is added just where
        // two rows would otherwise read the same.
        for (const Lane& l : ordered)
            ++named[l.name];
        for (int i = 0; i < int(ordered.size()); ++i) {
            if (i == from)
                continue;
            const Lane& l = ordered[size_t(i)];
            const QString kind = named.value(l.name) > 1 ? (l.isAudio() ? QStringLiteral(" (audio)") : QStringLiteral(" (MIDI)")) : QString();
            // A row moved down ends up after its target and a row moved up ends up before it. With
            // rows A, B, C and B being moved, the choices are Before “A” and After “C”. The action
            // passes the target's position, not its name, to the same handler as a mouse drop.
            out.push_back({ (from < i ? QStringLiteral("After “") : QStringLiteral("Before “")) + l.name + QStringLiteral("”") + kind, QString(),
                [this, payload, i] { return dropOnControlRow(payload, i); } });
        }
        return out;
    }
    // Without the shared group, either switched off or replaced by the template's own groups,
    // there are no categories or lanes to drop on.
    if (!m_model.collapseToOneGroup() || m_model.ownTemplateHasGroups())
        return out;
    const std::vector<MergedTrackLane> lanes = mergedTrackLanes(m_model);
    const QStringList categories = sharedGroupCategories(m_model, lanes);
    const auto shown = [](const QString& category) {
        return category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category;
    };
    if (payload.startsWith(TrackPayload::groupPrefix)) {
        const QString moved = payload.mid(TrackPayload::groupPrefix.size());
        // The ungrouped category has no place of its own to choose: it cannot be moved, and the
        // loop below does not offer it as a target either. With Drums and Bass listed and Bass
        // being moved, the single choice is Before “Drums”.
        if (moved == ZelkModel::ungrouped() || !categories.contains(moved))
            return out;
        for (const QString& c : categories)
            if (c != moved && c != ZelkModel::ungrouped())
                out.push_back({ QStringLiteral("Before “") + c + QStringLiteral("”"), QString(),
                    [this, payload, c] { return dropOnCategory(payload, c); } });
        return out;
    }
    const QStringList names = laneNames(lanes);
    if (!names.contains(payload))
        return out;
    for (const QString& c : categories)
        out.push_back({ shown(c), QStringLiteral("Move into category"), [this, payload, c] { return dropOnCategory(payload, c); } });
    // An audio and a MIDI lane can share a name, and dropOnLane knows its target by name alone, so
    // a repeated name is offered once.
    QSet<QString> offered;
    for (const QString& name : names) {
        if (name == payload || offered.contains(name))
            continue;
        offered.insert(name);
        out.push_back({ name, QStringLiteral("Place before"), [this, payload, name] { return dropOnLane(payload, name); } });
    }
    return out;
}

// Removes the lane and category widgets while the section itself stays. A Merge With popover is
// closed first, as its anchor button goes with the lanes. The set of opened lanes is left alone,
// so they come back open.
void ControlTracksReviewView::clearSharedLanes()
{
    if (m_popover && m_mergeWithFor)
        closeMergeWith();
    for (const LaneWidgets& w : std::as_const(m_lanes))
        SetupPageParts::discard(w.zone);
    m_lanes.clear();
    for (const CategoryWidgets& c : std::as_const(m_categories)) {
        SetupPageParts::discard(c.header);
        SetupPageParts::discard(c.end);
    }
    m_categories.clear();
}

// Brings the section in line with the model in one of three states: absent when the template has
// groups, reduced to the switch and its explanation when merging is off, or the full list. Widgets
// are first made or updated in order, then stale ones are dropped, and the rest are placed.
void ControlTracksReviewView::updateSharedSection()
{
    if (m_model.ownTemplateHasGroups()) {
        // The template's groups take the tracks: no shared group.
        if (m_sharedSection) {
            // The maps are emptied before the section goes, so they keep no pointers to its
            // widgets. Setting the section pointer to null makes a later refresh build everything
            // again, which also renews the label and layout pointers.
            clearSharedLanes();
            SetupPageParts::discard(m_sharedSection);
            m_sharedSection = nullptr;
        }
        return;
    }
    if (!m_sharedSection)
        makeSharedSection();
    const bool on = m_model.collapseToOneGroup();
    showSharedGroupState(on);
    // With merging off the list is left empty on purpose, so the code below takes the same path as
    // for songs without tracks; the note about missing tracks is shown just in the second case.
    const std::vector<MergedTrackLane> lanes = on ? mergedTrackLanes(m_model) : std::vector<MergedTrackLane> {};
    m_noSongTracks->setVisible(on && lanes.empty());
    m_sharedList->setVisible(!lanes.empty());
    m_addCategory->setVisible(!lanes.empty());
    if (lanes.empty()) {
        clearSharedLanes();
        return;
    }
    const SharedOrder placed = orderSharedLanes(lanes);
    dropStaleSharedWidgets(placed);
    SetupPageParts::placeInOrder(m_sharedListLayout, placed.order);
    refreshAddCategory();
    // Lanes made in this pass have no icon or checked state on their No shift button yet; this
    // gives it to them.
    updateNoShiftButtons();
}

// The section's header, its merge switch, the empty note, the list, the new-category row and the
// explanation, placed after the control lanes where they show.
void ControlTracksReviewView::makeSharedSection()
{
    m_sharedSection = new QWidget;
    m_sharedSection->setObjectName(QStringLiteral("sharedGroup"));
    auto* col = new QVBoxLayout(m_sharedSection);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_sharedHeader = SetupPageParts::text(QString(), 11, QFont::DemiBold);
    m_sharedHeader->setObjectName(QStringLiteral("sharedGroupHeader"));
    col->addWidget(m_sharedHeader);
    m_mergeSame = new QCheckBox(QStringLiteral("Merge same audio tracks"));
    m_mergeSame->setObjectName(QStringLiteral("mergeSameTracks"));
    // The switch writes straight to the model. In the other direction showSharedGroupState sets it
    // with signals blocked.
    connect(m_mergeSame, &QCheckBox::toggled, this, [this](bool value) { m_model.setCollapseToOneGroup(value); });
    col->addWidget(m_mergeSame);
    m_noSongTracks = SetupPageParts::text(QStringLiteral("No song tracks found yet."), 9, QFont::Normal, secondary());
    m_noSongTracks->setObjectName(QStringLiteral("noSongTracks"));
    col->addWidget(m_noSongTracks);
    m_sharedList = new QWidget;
    m_sharedListLayout = new QVBoxLayout(m_sharedList);
    m_sharedListLayout->setContentsMargins(0, 0, 0, 0);
    m_sharedListLayout->setSpacing(0);
    col->addWidget(m_sharedList);
    m_addCategory = new QWidget;
    auto* addRow = new QVBoxLayout(m_addCategory);
    addRow->setContentsMargins(0, 6, 0, 0);
    col->addWidget(m_addCategory);
    // Deliberately the opposite of the wanted state. The row is still empty, and
    // refreshAddCategory fills it when the two flags differ: with m_addingCat false this becomes
    // true, the first refresh sees the difference and puts the button in.
    m_addCategoryOpen = !m_addingCat;
    m_sharedExplain = SetupPageParts::text(QString(), 9, QFont::Normal, secondary());
    m_sharedExplain->setWordWrap(true);
    col->addWidget(m_sharedExplain);
    // The control lanes, when present, hold index 0 of the content layout, so this section goes to
    // index 1, and to the top otherwise.
    m_contentLayout->insertWidget(m_controlSection ? 1 : 0, m_sharedSection);
}

void ControlTracksReviewView::showSharedGroupState(bool on)
{
    m_sharedHeader->setText(on ? QStringLiteral("Tracks · one shared group") : QStringLiteral("One tracks layer"));
    if (m_mergeSame->isChecked() != on) {
        // Without the blocker, showing the model's value would fire toggled and write it back to
        // the model in the middle of a refresh.
        const QSignalBlocker quiet(m_mergeSame);
        m_mergeSame->setChecked(on);
    }
    m_sharedExplain->setText(on
            ? QStringLiteral("All songs' tracks go into one group. Tracks with the same name merge automatically; the green numbers show "
                             "which songs each is in. Use “Merge with…” to also merge differently-named tracks that don't share a song "
                             "(e.g. Drums (Live) + Drums).")
            : QStringLiteral("Off: each song keeps its own group. Turn on to collapse every song into one shared group (\"one tracks "
                             "layer\")."));
}

// Produces the flat sequence for the list: a header, the category's lanes, then its end strip, for
// each category in turn. A category without lanes gives a header with count 0 followed directly by
// its strip. The kept ids and categories are recorded on the way, for dropStaleSharedWidgets.
ControlTracksReviewView::SharedOrder ControlTracksReviewView::orderSharedLanes(const std::vector<MergedTrackLane>& lanes)
{
    // One flat list, kept by category and lane id: a drop moves widgets, it makes none.
    std::vector<QString> categories;
    // The category of each lane is looked up once, at the same index as the lane, because the
    // loops below compare every lane with every category.
    categories.reserve(lanes.size());
    for (const MergedTrackLane& l : lanes)
        categories.push_back(m_model.category(l.name));
    SharedOrder placed;
    for (const QString& c : sharedGroupCategories(m_model, lanes)) {
        // This iterator is used again after the inner loop. That holds because the inner loop
        // inserts into m_lanes and not into m_categories; a QHash insert can invalidate iterators
        // of its own hash.
        auto cat = m_categories.find(c);
        if (cat == m_categories.end())
            cat = m_categories.insert(c, makeCategory(c));
        placed.keptCategories.insert(c);
        placed.order << cat->header;
        int count = 0;
        for (size_t i = 0; i < lanes.size(); ++i) {
            if (categories[i] != c)
                continue;
            ++count;
            const MergedTrackLane& lane = lanes[i];
            auto it = m_lanes.find(lane.id);
            if (it == m_lanes.end())
                it = m_lanes.insert(lane.id, makeLane(lane));
            // New and kept lanes both pass through here. makeLane sets what is fixed for an id,
            // and updateLane fills in whatever the songs and merges can change.
            updateLane(*it, lane, lanes);
            placed.keptLanes.insert(lane.id);
            placed.order << it->zone;
        }
        cat->count->setText(QString::number(count));
        placed.order << cat->end;
    }
    return placed;
}

// Lanes and categories no longer in the list go, and a Merge With popover for a lane that went.
void ControlTracksReviewView::dropStaleSharedWidgets(const SharedOrder& placed)
{
    for (auto it = m_lanes.begin(); it != m_lanes.end();) {
        if (placed.keptLanes.contains(it.key())) {
            ++it;
            continue;
        }
        // Closed while the anchor button still exists. When no lane has a popover the optional is
        // empty and equals no key.
        if (m_mergeWithFor == it.key())
            closeMergeWith();
        SetupPageParts::discard(it->zone);
        it = m_lanes.erase(it);
    }
    for (auto it = m_categories.begin(); it != m_categories.end();) {
        if (placed.keptCategories.contains(it.key())) {
            ++it;
            continue;
        }
        SetupPageParts::discard(it->header);
        SetupPageParts::discard(it->end);
        it = m_categories.erase(it);
    }
}

// The new-category row is made again only when it opens or closes.
void ControlTracksReviewView::refreshAddCategory()
{
    // A refresh that leaves the state unchanged keeps the existing field, so the cursor and focus
    // are not lost while the user is typing.
    if (m_addCategoryOpen != m_addingCat) {
        m_addCategoryOpen = m_addingCat;
        QLayout* holder = m_addCategory->layout();
        SetupPageParts::clearLayout(holder);
        holder->addWidget(addCategoryControl());
        // The field gets the focus as it opens, so the user can type at once after pressing the
        // button.
        if (m_addingCat)
            if (auto* field = m_addCategory->findChild<QLineEdit*>(QStringLiteral("newCategory")))
                field->setFocus();
    }
}

// Makes the two widgets that frame a category in the flat list. Both take drops with the same
// handler, so dropping on the strip below the last lane does the same as dropping on the header.
ControlTracksReviewView::CategoryWidgets ControlTracksReviewView::makeCategory(const QString& category)
{
    auto* header = new TextDropArea;
    header->setObjectName(QStringLiteral("categoryHeader:") + category);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 2);
    row->setSpacing(6);
    // The ungrouped category gets no handle, payload or keyboard focus: it takes drops but cannot
    // be moved itself, matching the check in dropChoices.
    if (category != ZelkModel::ungrouped()) {
        QLabel* handle = SetupPageParts::symbol(QStringLiteral("line.3.horizontal"), 10, SetupPageParts::tertiary());
        handle->setObjectName(QStringLiteral("categoryHandle"));
        row->addWidget(handle);
        header->payload = TrackPayload::groupPrefix + category;
        header->setFocusPolicy(Qt::StrongFocus);
        header->dropTargets = [this, header] { return dropChoices(*header->payload); };
    }
    row->addWidget(SetupPageParts::text(upperCategory(category), 9, QFont::Bold, secondary()));
    QLabel* count = SetupPageParts::text(QString(), 9);
    count->setObjectName(QStringLiteral("categoryCount"));
    row->addWidget(count);
    row->addStretch(1);
    // The colour is copied into the hover handler when the header is made, so a new accent shows
    // only on headers made after the change.
    QColor hover = accent();
    hover.setAlphaF(0.15f);
    header->onHover = [header, hover](bool over) {
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, over ? hover : QColor(Qt::transparent));
        header->setPalette(pal);
        header->setProperty("targeted", over);
    };
    // Called once by hand, so the header starts transparent and with its "targeted" property set,
    // rather than waiting for a first hover.
    header->onHover(false);
    header->onDrop = [this, category](const QString& text) { return dropOnCategory(text, category); };

    auto* end = new TextDropArea;
    end->setObjectName(QStringLiteral("categoryEnd:") + category);
    // The insertion line is hidden until something hovers, so the minimum height is what keeps an
    // area to aim at.
    end->setMinimumHeight(10);
    auto* ecol = new QVBoxLayout(end);
    ecol->setContentsMargins(0, 0, 0, 0);
    auto* endLine = new InsertionLine(m_model);
    endLine->hide();
    ecol->addWidget(endLine);
    ecol->addStretch(1);
    end->onHover = [endLine](bool over) { endLine->setVisible(over); };
    end->onDrop = header->onDrop;
    return { header, count, end };
}

// Builds a lane's widgets and connects them, leaving the chevron, chips, members and button states
// for updateLane and updateNoShiftButtons. The outer zone takes the drops and holds the insertion
// line above the visible block; discarding the zone therefore removes the whole lane.
ControlTracksReviewView::LaneWidgets ControlTracksReviewView::makeLane(const MergedTrackLane& lane)
{
    LaneWidgets w;
    auto* zone = new TextDropArea;
    zone->setObjectName(QStringLiteral("laneZone:") + lane.id);
    zone->setFocusPolicy(Qt::StrongFocus);
    auto* zcol = new QVBoxLayout(zone);
    zcol->setContentsMargins(0, 0, 0, 0);
    zcol->setSpacing(0);
    auto* line = new InsertionLine(m_model);
    line->setObjectName(QStringLiteral("insertionLine"));
    line->hide();
    zcol->addWidget(line);
    zone->payload = lane.name;
    zone->onHover = [line](bool over) { line->setVisible(over); };
    // The name can be captured by value because it is part of the lane id: a lane with another
    // name has another id and gets widgets of its own.
    zone->onDrop = [this, name = lane.name](const QString& text) { return dropOnLane(text, name); };
    zone->dropTargets = [this, zone] { return dropChoices(*zone->payload); };
    w.zone = zone;

    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("lane:") + lane.id);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(SetupPageParts::symbol(QStringLiteral("line.3.horizontal"), 10, SetupPageParts::tertiary()));
    w.chevron = new QToolButton;
    w.chevron->setObjectName(QStringLiteral("membersChevron"));
    w.chevron->setAutoRaise(true);
    connect(w.chevron, &QToolButton::clicked, this, [this, id = lane.id] { toggleMembersShown(id); });
    first->addWidget(w.chevron);
    first->addWidget(SetupPageParts::symbol(lane.kind == QStringLiteral("AudioTrack") ? QStringLiteral("waveform") : QStringLiteral("pianokeys"),
        12, secondary()));
    w.name = SetupPageParts::text(lane.name, 11);
    w.name->setObjectName(QStringLiteral("laneName"));
    first->addWidget(w.name);

    auto* ns = new QToolButton;
    ns->setObjectName(QStringLiteral("noShift"));
    ns->setProperty("laneName", lane.name);
    ns->setAutoRaise(true);
    ns->setCheckable(true);
    ns->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ns->setText(QStringLiteral("No shift"));
    ns->setToolTip(QStringLiteral("Keep this track's pitch when transposed (adds the [noshift] tag)"));
    connect(ns, &QToolButton::clicked, this, [this, ns] {
        const QString name = ns->property("laneName").toString();
        // The flag is up just for the duration of the model call. The direct update that follows
        // goes over all lanes, since an audio and a MIDI lane of the same name share this setting.
        m_selfChange = true;
        m_model.setNoShift(name, !m_model.isNoShift(name));
        m_selfChange = false;
        updateNoShiftButtons();
    });
    first->addWidget(ns);
    w.noShift = ns;
    first->addSpacing(6);
    first->addStretch(1);
    w.unmerge = new QPushButton(QStringLiteral("Unmerge"));
    w.unmerge->setObjectName(QStringLiteral("unmerge"));
    // Captures the id and looks the lane up at the click. The widgets outlive changes of members
    // and songs, so a lane captured here could be out of date by then.
    connect(w.unmerge, &QPushButton::clicked, this, [this, id = lane.id] {
        if (auto it = m_lanes.constFind(id); it != m_lanes.constEnd())
            unmergeTrackLane(it->lane);
    });
    first->addWidget(w.unmerge);
    w.mergeWith = new QToolButton;
    w.mergeWith->setObjectName(QStringLiteral("mergeWith"));
    w.mergeWith->setAutoRaise(true);
    w.mergeWith->setText(QStringLiteral("Merge with… ▾"));
    connect(w.mergeWith, &QToolButton::clicked, this, [this, id = lane.id] { openMergeWith(id); });
    first->addWidget(w.mergeWith);
    col->addLayout(first);

    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    details->addWidget(SetupPageParts::kindBadge(lane.kind));
    details->addSpacing(4);
    details->addStretch(1);
    w.chips = new SetupPageParts::SongChipStrip(0, {});
    details->addWidget(w.chips);
    col->addLayout(details);
    w.membersBox = new QWidget;
    auto* members = new QVBoxLayout(w.membersBox);
    members->setContentsMargins(0, 0, 0, 0);
    members->setSpacing(4);
    w.membersBox->hide();
    col->addWidget(w.membersBox);
    zcol->addWidget(block);
    w.block = block;
    return w;
}

// Applies the current lane to its kept widgets. Costlier work, such as drawing icons, setting
// style sheets and making member labels, is done when its result would differ from what is shown;
// the last state is remembered in widget properties and in membersShown.
void ControlTracksReviewView::updateLane(LaneWidgets& w, const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all)
{
    const bool merged = lane.members.size() >= 2;
    // The open mark can outlive a merge. It has no effect while the lane has a single member, and
    // applies again if the lane is merged later.
    const bool open = merged && m_expandedMerge.contains(lane.id);
    // The Unmerge button and openMergeWith read this copy, so it has to be renewed on every
    // update.
    w.lane = lane;
    w.name->setText(lane.name);
    w.chevron->setVisible(merged);
    const QString chevron = open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    if (merged && w.chevron->property("symbol").toString() != chevron) {
        w.chevron->setIcon(QIcon(SetupPageParts::symbolPixmap(chevron, 9, secondary())));
        w.chevron->setProperty("symbol", chevron);
    }
    w.unmerge->setVisible(merged);
    const bool any = !mergeCandidates(lane, all, true).empty();
    // A new button is already enabled, so comparing the state alone would be enough to skip it;
    // the missing "styled" property makes the first pass run whatever the state.
    if (w.mergeWith->isEnabled() != any || w.mergeWith->property("styled").isNull()) {
        w.mergeWith->setEnabled(any);
        w.mergeWith->setStyleSheet(any ? QString() : QStringLiteral("QToolButton { color: %1; }").arg(secondary().name()));
        w.mergeWith->setProperty("styled", true);
    }
    w.chips->setVisible(m_songEntries >= 1);
    w.chips->set(m_songEntries, lane.songIndices);
    const QStringList shown = open ? lane.members : QStringList();
    // For a new lane that is closed both lists are empty, so nothing is made and the box stays
    // hidden as makeLane left it.
    if (shown != w.membersShown) {
        w.membersShown = shown;
        QLayout* holder = w.membersBox->layout();
        SetupPageParts::clearLayout(holder);
        for (const QString& m : shown) {
            QLabel* member = SetupPageParts::text(QStringLiteral("• ") + m, 9, QFont::Normal, secondary());
            member->setObjectName(QStringLiteral("member"));
            member->setContentsMargins(20, 0, 0, 0);
            holder->addWidget(member);
        }
        w.membersBox->setVisible(!shown.isEmpty());
    }
}

// Replaces an open popover with one listing the lanes this one can merge with, or a note when
// there are none. Showing is left to the event loop, so the function returns before the popover is
// visible.
void ControlTracksReviewView::showMergeWith(QWidget* anchor, const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all)
{
    if (m_popover) {
        QPointer<QWidget> old = m_popover;
        // As in closeMergeWith, the pointer is cleared before closing so the old callback stays
        // quiet. Here that matters for m_mergeWithFor too: openMergeWith has already set it to the
        // new lane, and the old callback would reset it.
        m_popover = nullptr;
        old->close();
        old->deleteLater();
    }
    auto* popover = new MergeWithPopover(this);
    auto* col = new QVBoxLayout(popover);
    col->setContentsMargins(10, 10, 10, 10);
    col->setSpacing(4);
    col->addWidget(SetupPageParts::text(QStringLiteral("Merge with"), 10, QFont::DemiBold));
    const std::vector<MergedTrackLane> candidates = mergeCandidates(lane, all);
    if (candidates.empty())
        col->addWidget(SetupPageParts::text(QStringLiteral("No compatible tracks"), 9, QFont::Normal, secondary()));
    for (const MergedTrackLane& c : candidates) {
        auto* button = new QPushButton;
        button->setObjectName(QStringLiteral("candidate:") + c.id);
        button->setFlat(true);
        auto* row = new QHBoxLayout(button);
        row->setContentsMargins(2, 1, 2, 1);
        row->setSpacing(6);
        row->addWidget(SetupPageParts::text(ZelkModel::normalTrackName(c.name), 11));
        if (m_model.isNoShift(c.name))
            row->addWidget(new NSBadge(true));
        row->addSpacing(10);
        row->addStretch(1);
        // A QPushButton sizes itself by its own text and icon and takes no account of a layout
        // placed inside it. This one has neither, so the row's size is set as its minimum.
        button->setMinimumHeight(row->sizeHint().height());
        button->setMinimumWidth(row->sizeHint().width());
        // Both lanes are captured as copies, so the merge uses what the popover showed even if the
        // page's lanes are refreshed while it is open. Closing from within the click is possible
        // because the popover is deleted later, not at once.
        connect(button, &QPushButton::clicked, this, [this, lane, c] {
            mergeTrackLane(lane, c);
            closeMergeWith();
            schedule(sharedPart);
        });
        col->addWidget(button);
    }
    popover->setMinimumWidth(150);
    // Covers a dismissal by the user, where no code of the page has cleared m_popover. Deletion is
    // deferred because this runs inside the popover's own hide event.
    popover->onClosed = [this, popover] {
        if (m_popover == popover) {
            m_popover = nullptr;
            m_mergeWithFor.reset();
            popover->deleteLater();
        }
    };
    m_popover = popover;
    popover->adjustSize();
    // Placed once the anchor is laid out.
    QPointer<QWidget> anchorGuard = anchor;
    // By the time this runs the popover may have been closed or the anchor discarded, so both are
    // held by guarded pointers. Without a popover nothing happens; without an anchor it is shown
    // unmoved.
    QMetaObject::invokeMethod(this, [popover = QPointer<QWidget>(popover), anchorGuard] {
        if (!popover)
            return;
        if (anchorGuard)
            popover->move(anchorGuard->mapToGlobal(QPoint(0, anchorGuard->height())));
        popover->show();
    }, Qt::QueuedConnection);
}

// Brings the No shift buttons in line with the model. The state last drawn is kept in the
// "shownOn" property; a new button lacks it, so its first pass sets the check, icon and colour
// even when the setting is off.
void ControlTracksReviewView::updateNoShiftButtons()
{
    for (const LaneWidgets& w : std::as_const(m_lanes)) {
        QToolButton* ns = w.noShift;
        const bool on = m_model.isNoShift(ns->property("laneName").toString());
        if (ns->property("shownOn").isValid() && ns->property("shownOn").toBool() == on)
            continue;
        const QColor color = on ? accent() : secondary();
        ns->setChecked(on);
        ns->setIcon(QIcon(SymbolIcon::pixmap(on ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), QSize(10, 10), color)));
        ns->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 9pt; }").arg(color.name()));
        ns->setProperty("shownOn", on);
    }
}

// Returns the row in one of its two forms, chosen by m_addingCat: the button that opens the field,
// or the field with Add and Cancel. The buttons just change the flag and ask for a refresh;
// refreshAddCategory then replaces the row.
QWidget* ControlTracksReviewView::addCategoryControl()
{
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("addCategory"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    if (!m_addingCat) {
        auto* add = new QToolButton;
        add->setObjectName(QStringLiteral("addCategoryButton"));
        add->setAutoRaise(true);
        add->setText(QStringLiteral("+ Add category"));
        connect(add, &QToolButton::clicked, this, [this] {
            m_addingCat = true;
            schedule(sharedPart);
        });
        row->addWidget(add);
        row->addStretch(1);
        return box;
    }
    // Starts from the text typed so far, so an unfinished name survives when the row has to be
    // made again.
    auto* field = new QLineEdit(m_newCat);
    field->setObjectName(QStringLiteral("newCategory"));
    field->setPlaceholderText(QStringLiteral("New category…"));
    SetupPageParts::keepReturn(field);
    field->setFixedWidth(160);
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("addCategoryConfirm"));
    add->setAutoDefault(false);
    // True for an empty text and for one of nothing but spaces and tabs, which keeps Add disabled;
    // " a" counts as a name. The text is passed on as typed, with its spaces.
    const auto blank = [](const QString& t) {
        for (QChar c : t)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                return false;
        return true;
    };
    add->setEnabled(!blank(m_newCat));
    // Each edit by the user is copied to m_newCat, which is what the Add button submits and what a
    // rebuilt field starts from.
    connect(field, &QLineEdit::textEdited, this, [this, add, blank](const QString& t) {
        m_newCat = t;
        add->setEnabled(!blank(t));
    });
    connect(add, &QPushButton::clicked, this, [this] { addTypedCategory(m_newCat); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("addCategoryCancel"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, [this] {
        // Cleared so that the next time the field opens it is empty instead of showing the
        // abandoned text.
        m_newCat.clear();
        m_addingCat = false;
        schedule(sharedPart);
    });
    row->addWidget(field);
    row->addWidget(add);
    row->addWidget(cancel);
    row->addStretch(1);
    return box;
}
