// Track Lanes: the songs' tracks as one shared group, by category, with their merges.
#include "ControlTracksReviewView.h"

#include "Indicators.h"
#include "SetupPageParts.h"
#include "TextDropArea.h"
#include "merger/TrackOrder.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

using SetupPageParts::secondary;

namespace {

// Marks a drag payload as a whole category, as in "grp:Drums". A lane's payload is its bare name,
// so the drop handlers tell the two kinds of drag apart by this prefix.
const QString groupPrefix = QStringLiteral("grp:");

// Walks both lists once, moving past the smaller number each time, so unsorted input could miss a
// match. For {1, 3} and {2, 3} it passes 1, then 2, and stops with true at 3. An empty list shares
// nothing.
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

// For display only: drops and object names keep using the category as the model spells it, because
// this text cannot be matched back to it.
QString upperCategory(const QString& category)
{
    return (category == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : category).toUpper();
}

// The popover of one lane's "Merge with…": closes on a click outside or Escape.
class MergeWithPopover : public QFrame {
public:
    // Runs once, after the popover has been hidden, whatever hid it. The owner uses it to forget
    // the popover.
    std::function<void()> onClosed;
    explicit MergeWithPopover(QWidget* parent)
        : QFrame(parent, Qt::Popup)
    {
        setFrameShape(QFrame::StyledPanel);
        setObjectName(QStringLiteral("mergeWithPopover"));
    }

protected:
    // A click outside, Escape and a call to close() all end in a hide, so this one handler covers
    // them all.
    void hideEvent(QHideEvent* event) override
    {
        QFrame::hideEvent(event);
        if (onClosed) {
            // The callback is moved to a local and the member cleared before the call. A second
            // hide event then finds nothing to run, and the closure stays alive until it returns.
            auto closed = std::move(onClosed);
            onClosed = nullptr;
            closed();
        }
    }
};

} // namespace

// Folds the model's track rows into lanes, one per pair of merge name and kind. If "Drums" in the
// first song and "Drums (Live)" in the third have the same kind and both map to "Drums", the
// result is one lane named "Drums" with songs {1, 3} and both names as members.
std::vector<ControlTracksReviewView::MergedTrackLane> ControlTracksReviewView::mergedTrackLanes(const ZelkModel& model)
{
    struct Acc {
        QString name;
        QString kind;
        std::vector<int64_t> idx;
        QStringList members;
    };
    // Remembers the order in which lanes first appear, because iterating the hash would give them
    // in no dependable order.
    QStringList keys;
    QHash<QString, Acc> accs;
    // One merge name per distinct track name, not per row.
    QHash<QString, QString> mergeNames;
    for (const ZelkModel::SongTrackRow& row : model.songTrackRows()) {
        auto m = mergeNames.constFind(row.trackName);
        if (m == mergeNames.constEnd())
            m = mergeNames.insert(row.trackName, model.mergeTargetName(row.trackName));
        // The control character keeps name and kind from running together. The key becomes the
        // lane's id, by which the expanded lanes and the open popover are remembered, so that
        // state carries over a rebuild as long as name and kind stay the same.
        const QString key = m.value() + QChar(0x0001) + row.kind;
        auto it = accs.find(key);
        if (it == accs.end()) {
            keys << key;
            it = accs.insert(key, Acc { m.value(), row.kind, {}, {} });
        }
        // The row counts songs from 0, the lanes from 1, matching the chips in laneBlock. A song
        // with several tracks in the same lane is entered once.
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
        // sharesSong and the binary search in laneBlock both depend on ascending song numbers.
        std::sort(acc.idx.begin(), acc.idx.end());
        std::sort(acc.members.begin(), acc.members.end());
        lanes.push_back({ key, acc.name, acc.kind, acc.idx, acc.members });
    }
    return TrackOrder::apply(std::move(lanes), [](const MergedTrackLane& l) { return l.name; }, model.trackOrder());
}

// Keeps the order of the lanes. A name appears twice when two lanes differ only in kind.
QStringList ControlTracksReviewView::laneNames(const std::vector<MergedTrackLane>& lanes)
{
    QStringList out;
    for (const MergedTrackLane& l : lanes)
        out << l.name;
    return out;
}

// A partner must be another lane of the same kind that has no song in common with this one. For a
// lane in songs {1, 3}, a lane in {2} qualifies and one in {3, 4} does not. With firstOnly the
// search ends at the first hit, which is enough to know whether there is one.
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

// Takes the model's category order whole, including categories without a lane, so that an empty
// category still gets a section to drop on. The ungrouped entry is appended once, and only if some
// lane falls there.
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

// Gives lane's tracks the name of into; the members of into need no change. The keep-separate
// flags that unmergeTrackLane may have set are cleared on both names first.
void ControlTracksReviewView::mergeTrackLane(const MergedTrackLane& lane, const MergedTrackLane& into)
{
    m_model.setKeepSeparate(ZelkModel::normalTrackName(lane.name), false);
    m_model.setKeepSeparate(ZelkModel::normalTrackName(into.name), false);
    ZelkModel::NameTexts merge = m_model.trackMerge();
    // Every member is redirected, not just the lane's own name, so a lane that is already merged
    // moves as a whole. If it holds "Drums (Live)" and "Kit" and goes into "Drums", both names now
    // point to "Drums", replacing any earlier target.
    for (const QString& m : lane.members)
        merge.insert(m, into.name);
    m_model.setTrackMerge(merge);
}

// Drops the merge entries of the members whose name differs from the lane's, so each gets its name
// from mergeTargetName without them. The lane's name is then flagged to stay separate, in the same
// normalized form that mergeTrackLane clears.
void ControlTracksReviewView::unmergeTrackLane(const MergedTrackLane& lane)
{
    ZelkModel::NameTexts merge = m_model.trackMerge();
    for (const QString& m : lane.members)
        if (m != lane.name)
            merge.remove(m);
    m_model.setTrackMerge(merge);
    m_model.setKeepSeparate(ZelkModel::normalTrackName(lane.name), true);
}

// Handles both kinds of payload: a category is moved relative to this one, a lane is moved into
// it. Returns false, with the model untouched, for text that is too long or names no current
// category or lane.
bool ControlTracksReviewView::dropOnCategory(const QString& text, const QString& category)
{
    // Checked before the lanes are built, so oversized text from a drag costs nothing more than
    // this comparison.
    if (text.size() > maxDropText)
        return false;
    const std::vector<MergedTrackLane> lanes = mergedTrackLanes(m_model);
    const QStringList names = laneNames(lanes);
    if (text.startsWith(groupPrefix)) {
        // "grp:Drums" leaves "Drums", which must be one of the categories now on the page.
        const QString moved = text.mid(groupPrefix.size());
        if (!sharedGroupCategories(m_model, lanes).contains(moved))
            return false;
        m_model.moveCategory(moved, category, names);
        return true;
    }
    // Only a lane of this page; any other text would become a rule that matches nothing.
    if (!names.contains(text))
        return false;
    // The nullopt stands where dropOnLane passes a lane name: the drop picks a category but no
    // lane to be placed at.
    m_model.moveTrackToCategory(ZelkModel::normalTrackName(text), category, std::nullopt, names);
    return true;
}

// The dropped lane takes over the category of the lane it lands on, and that lane's name is passed
// on as the position. Category payloads are refused here; they are taken only by headers and end
// strips.
bool ControlTracksReviewView::dropOnLane(const QString& text, const QString& laneName)
{
    if (text.size() > maxDropText || text.startsWith(groupPrefix))
        return false;
    const QStringList names = laneNames(mergedTrackLanes(m_model));
    if (!names.contains(text))
        return false;
    m_model.moveTrackToCategory(ZelkModel::normalTrackName(text), m_model.category(laneName), laneName, names);
    return true;
}

// Closes the entry field whatever addCategory makes of the text. The Add button passes m_newCat
// itself as typed, so the call to addCategory has to come before the clear, which would empty the
// argument too.
void ControlTracksReviewView::addTypedCategory(const QString& typed)
{
    m_model.addCategory(typed);
    m_newCat.clear();
    m_addingCat = false;
    scheduleRebuild();
}

// Only records the lane. During the rebuild laneBlock recognizes the id and opens the popover at
// the newly made button.
void ControlTracksReviewView::openMergeWith(const QString& laneId)
{
    m_mergeWithFor = laneId;
    rebuild();
}

// Closes the popover from code, as after a merge. Forgetting the lane id keeps the next rebuild
// from opening the popover again.
void ControlTracksReviewView::closeMergeWith()
{
    m_mergeWithFor.reset();
    if (m_popover) {
        QPointer<QWidget> popover = m_popover;
        // Cleared before close(), because closing hides the popover and so runs onClosed. That
        // callback then no longer sees its popover as the current one and leaves the cleanup to
        // this method.
        m_popover = nullptr;
        popover->close();
        popover->deleteLater();
    }
}

// Ids are kept apart from the widgets, so an opened member list is still open after the page is
// rebuilt.
void ControlTracksReviewView::toggleMembersShown(const QString& laneId)
{
    if (m_expandedMerge.contains(laneId))
        m_expandedMerge.remove(laneId);
    else
        m_expandedMerge.insert(laneId);
    scheduleRebuild();
}

// Builds the section anew from the model. Heading, checkbox and explanation are there in both
// states; the categories and their lanes appear only while the shared group is on.
QWidget* ControlTracksReviewView::buildSharedGroupSection()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("sharedGroup"));
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    const bool on = m_model.collapseToOneGroup();
    QLabel* header = SetupPageParts::text(on ? QStringLiteral("Tracks · one shared group") : QStringLiteral("One tracks layer"), 11,
        QFont::DemiBold);
    header->setObjectName(QStringLiteral("sharedGroupHeader"));
    col->addWidget(header);

    auto* toggle = new QCheckBox(QStringLiteral("Merge same audio tracks"));
    toggle->setObjectName(QStringLiteral("mergeSameTracks"));
    // Set before the signal is connected, so that building the page does not write the value back
    // to the model.
    toggle->setChecked(on);
    connect(toggle, &QCheckBox::toggled, this, [this](bool value) { m_model.setCollapseToOneGroup(value); });
    col->addWidget(toggle);

    if (on) {
        const std::vector<MergedTrackLane> lanes = mergedTrackLanes(m_model);
        if (lanes.empty()) {
            QLabel* none = SetupPageParts::text(QStringLiteral("No song tracks found yet."), 9, QFont::Normal, secondary());
            none->setObjectName(QStringLiteral("noSongTracks"));
            col->addWidget(none);
        } else {
            // Categories once per lane, not per comparison.
            std::vector<QString> categories;
            categories.reserve(lanes.size());
            for (const MergedTrackLane& l : lanes)
                categories.push_back(m_model.category(l.name));
            // Goes by the category list rather than by the lanes, so a category with nothing
            // inside still gets its section.
            for (const QString& c : sharedGroupCategories(m_model, lanes)) {
                std::vector<MergedTrackLane> inside;
                for (size_t i = 0; i < lanes.size(); ++i)
                    if (categories[i] == c)
                        inside.push_back(lanes[i]);
                // The complete lane list goes along as well, because a lane's merge partner may
                // sit in another category.
                col->addWidget(categorySection(c, inside, lanes));
            }
            col->addSpacing(6);
            col->addWidget(addCategoryControl());
        }
    }
    QLabel* explain = SetupPageParts::text(on
            ? QStringLiteral("All songs' tracks go into one group. Tracks with the same name merge automatically; the green numbers show "
                             "which songs each is in. Use “Merge with…” to also merge differently-named tracks that don't share a song "
                             "(e.g. Drums (Live) + Drums).")
            : QStringLiteral("Off: each song keeps its own group. Turn on to collapse every song into one shared group (\"one tracks "
                             "layer\")."),
        9, QFont::Normal, secondary());
    explain->setWordWrap(true);
    col->addWidget(explain);
    return section;
}

// Stacks a header, one drop zone per lane and a thin strip at the end. Header and strip lead to
// dropOnCategory, a lane's zone to dropOnLane. The lanes argument holds this category's lanes, all
// those of the whole group.
QWidget* ControlTracksReviewView::categorySection(const QString& category, const std::vector<MergedTrackLane>& lanes,
                                                  const std::vector<MergedTrackLane>& all)
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("category:") + category);
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    auto* header = new TextDropArea;
    header->setObjectName(QStringLiteral("categoryHeader:") + category);
    header->setAutoFillBackground(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 8, 0, 2);
    row->setSpacing(6);
    // The ungrouped section gets neither handle nor payload, since it is no category to be moved.
    // It still accepts lanes through its drop handler.
    if (category != ZelkModel::ungrouped()) {
        QLabel* handle = SetupPageParts::symbol(QStringLiteral("line.3.horizontal"), 10, SetupPageParts::tertiary());
        handle->setObjectName(QStringLiteral("categoryHandle"));
        row->addWidget(handle);
        header->payload = groupPrefix + category;
    }
    row->addWidget(SetupPageParts::text(upperCategory(category), 9, QFont::Bold, secondary()));
    row->addWidget(SetupPageParts::text(QString::number(lanes.size()), 9));
    row->addStretch(1);
    const QColor hover = [this] {
        QColor c = accent();
        c.setAlphaF(0.15f);
        return c;
    }();
    header->onHover = [header, hover](bool over) {
        QPalette pal = header->palette();
        pal.setColor(QPalette::Window, over ? hover : QColor(Qt::transparent));
        header->setPalette(pal);
        header->setProperty("targeted", over);
    };
    // Called once by hand to set the transparent starting color. The header fills its own
    // background, so without this it would show the default window color until the first hover.
    header->onHover(false);
    // The rebuild is scheduled for a refused drop as well; the return value tells the drop area
    // whether the text was taken.
    header->onDrop = [this, category](const QString& text) {
        const bool taken = dropOnCategory(text, category);
        scheduleRebuild();
        return taken;
    };
    col->addWidget(header);

    for (const MergedTrackLane& lane : lanes) {
        auto* zone = new TextDropArea;
        zone->setObjectName(QStringLiteral("laneZone:") + lane.id);
        auto* zcol = new QVBoxLayout(zone);
        zcol->setContentsMargins(0, 0, 0, 0);
        zcol->setSpacing(0);
        // Sits above the lane's block to mark the place of a drop. While hidden it takes no room
        // in the layout.
        auto* line = new InsertionLine(m_model);
        line->setObjectName(QStringLiteral("insertionLine"));
        line->hide();
        zcol->addWidget(line);
        zcol->addWidget(laneBlock(lane, all));
        // The name, not the id, because both drop handlers look the text up among the lane names.
        zone->payload = lane.name;
        zone->onHover = [line](bool over) { line->setVisible(over); };
        // The name is copied into the handler because lane refers to an element of a list that is
        // gone by the time of a drop.
        zone->onDrop = [this, name = lane.name](const QString& text) {
            const bool taken = dropOnLane(text, name);
            scheduleRebuild();
            return taken;
        };
        col->addWidget(zone);
    }

    // The minimum height leaves something to aim at below the last lane, and below the header of
    // an empty category.
    auto* end = new TextDropArea;
    end->setObjectName(QStringLiteral("categoryEnd:") + category);
    end->setMinimumHeight(10);
    auto* ecol = new QVBoxLayout(end);
    ecol->setContentsMargins(0, 0, 0, 0);
    auto* endLine = new InsertionLine(m_model);
    endLine->hide();
    ecol->addWidget(endLine);
    ecol->addStretch(1);
    end->onHover = [endLine](bool over) { endLine->setVisible(over); };
    // Shares the header's handler, so a drop here also names the category without a lane to be
    // placed at.
    end->onDrop = header->onDrop;
    col->addWidget(end);
    return section;
}

// Lays out one lane: a row with name and actions, a row with the kind and the song chips, and the
// member names if the lane is opened. It also reopens the merge popover if this lane is the one it
// belongs to.
QWidget* ControlTracksReviewView::laneBlock(const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all)
{
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("lane:") + lane.id);
    auto* col = new QVBoxLayout(block);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(4);
    // Counts distinct track names, not songs. "Drums" in songs 1 and 3 is a single member, so that
    // lane gets neither chevron nor Unmerge button.
    const bool merged = lane.members.size() >= 2;
    // An id can stay in the expanded set after its lane has been unmerged; testing merged first
    // makes such a leftover harmless.
    const bool open = merged && m_expandedMerge.contains(lane.id);

    auto* first = new QHBoxLayout;
    first->setSpacing(8);
    first->addWidget(SetupPageParts::symbol(QStringLiteral("line.3.horizontal"), 10, SetupPageParts::tertiary()));
    if (merged) {
        auto* chevron = new QToolButton;
        chevron->setObjectName(QStringLiteral("membersChevron"));
        chevron->setAutoRaise(true);
        chevron->setIcon(QIcon(SetupPageParts::symbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9, secondary())
                                   ->pixmap()));
        connect(chevron, &QToolButton::clicked, this, [this, id = lane.id] { toggleMembersShown(id); });
        first->addWidget(chevron);
    }
    // Any kind other than "AudioTrack" gets the piano keys.
    first->addWidget(SetupPageParts::symbol(lane.kind == QStringLiteral("AudioTrack") ? QStringLiteral("waveform") : QStringLiteral("pianokeys"),
        12, secondary()));
    QLabel* name = SetupPageParts::text(lane.name, 11);
    name->setObjectName(QStringLiteral("laneName"));
    first->addWidget(name);

    const bool noShift = m_model.isNoShift(lane.name);
    auto* ns = new QToolButton;
    ns->setObjectName(QStringLiteral("noShift"));
    ns->setAutoRaise(true);
    ns->setCheckable(true);
    ns->setChecked(noShift);
    ns->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    ns->setText(QStringLiteral("No shift"));
    const QColor nsColor = noShift ? accent() : secondary();
    ns->setIcon(QIcon(SetupPageParts::symbol(noShift ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"), 10, nsColor)->pixmap()));
    ns->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 9pt; }").arg(nsColor.name()));
    ns->setToolTip(QStringLiteral("Keep this track's pitch when transposed (adds the [noshift] tag)"));
    // Writes the opposite of the state read when the button was built. The rebuild that follows
    // supplies a button holding the new state, so icon, color and handler agree again.
    connect(ns, &QToolButton::clicked, this, [this, name = lane.name, noShift] {
        m_model.setNoShift(name, !noShift);
        scheduleRebuild();
    });
    first->addWidget(ns);
    first->addSpacing(6);
    first->addStretch(1);
    if (merged) {
        auto* unmerge = new QPushButton(QStringLiteral("Unmerge"));
        unmerge->setObjectName(QStringLiteral("unmerge"));
        connect(unmerge, &QPushButton::clicked, this, [this, lane] { unmergeTrackLane(lane); });
        first->addWidget(unmerge);
    }
    // Uses the same rule as the popover's list, so the button is enabled exactly when that list
    // would have an entry.
    const bool any = !mergeCandidates(lane, all, true).empty();
    auto* mergeWith = new QToolButton;
    mergeWith->setObjectName(QStringLiteral("mergeWith"));
    mergeWith->setAutoRaise(true);
    mergeWith->setText(QStringLiteral("Merge with… ▾"));
    mergeWith->setEnabled(any);
    if (!any)
        mergeWith->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(secondary().name()));
    connect(mergeWith, &QToolButton::clicked, this, [this, id = lane.id] { openMergeWith(id); });
    first->addWidget(mergeWith);
    col->addLayout(first);

    auto* details = new QHBoxLayout;
    details->setSpacing(6);
    details->addWidget(SetupPageParts::kindBadge(lane.kind));
    details->addSpacing(4);
    details->addStretch(1);
    // One chip per song of the set, so that the columns of different lanes can be compared. With
    // four songs and a lane in {1, 3}, chips 1 and 3 are marked and 2 and 4 are not.
    const int64_t songs = int64_t(m_model.songItems().size());
    for (int64_t n = 1; n <= songs; ++n)
        details->addWidget(SetupPageParts::songChip(n, std::binary_search(lane.songIndices.begin(), lane.songIndices.end(), n)));
    col->addLayout(details);

    if (open)
        for (const QString& m : lane.members) {
            QLabel* member = SetupPageParts::text(QStringLiteral("• ") + m, 9, QFont::Normal, secondary());
            member->setObjectName(QStringLiteral("member"));
            member->setContentsMargins(20, 0, 0, 0);
            col->addWidget(member);
        }
    // With no popover wanted the optional is empty and equals no id. Otherwise each rebuild makes
    // a fresh popover for the lane, since the previous anchor button belongs to the earlier
    // layout.
    if (m_mergeWithFor == lane.id)
        showMergeWith(mergeWith, lane, all);
    return block;
}

// Fills a popover with the possible partners and shows it below anchor. The lane must be the one
// in m_mergeWithFor, as laneBlock ensures.
void ControlTracksReviewView::showMergeWith(QWidget* anchor, const MergedTrackLane& lane, const std::vector<MergedTrackLane>& all)
{
    if (m_popover) {
        QPointer<QWidget> old = m_popover;
        // Cleared before the old popover closes. Its onClosed would otherwise reset
        // m_mergeWithFor, which by now names the lane being opened.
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
        // A push button takes its size hint from its own text and icon, not from a layout placed
        // inside it. Without these minimums the row would be cut off.
        button->setMinimumHeight(row->sizeHint().height());
        button->setMinimumWidth(row->sizeHint().width());
        // Both lanes are captured by value because the lists they come from end with the build.
        // The popover is closed before the rebuild is scheduled, so the rebuild finds no lane id
        // to open it for.
        connect(button, &QPushButton::clicked, this, [this, lane, c] {
            mergeTrackLane(lane, c);
            closeMergeWith();
            scheduleRebuild();
        });
        col->addWidget(button);
    }
    popover->setMinimumWidth(150);
    // Takes effect only when the user dismisses the popover. Where code closes it, m_popover has
    // already been cleared and the comparison fails.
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
    // Queued, so it runs after the current build has returned to the event loop. Popover and
    // anchor may both be deleted by then, hence the guarded pointers: without the popover nothing
    // happens, without the anchor it is shown but not moved. The point (0, height) is the anchor's
    // lower left corner.
    QMetaObject::invokeMethod(this, [popover = QPointer<QWidget>(popover), anchorGuard] {
        if (!popover)
            return;
        if (anchorGuard)
            popover->move(anchorGuard->mapToGlobal(QPoint(0, anchorGuard->height())));
        popover->show();
    }, Qt::QueuedConnection);
}

// Shows either the button that starts an entry or the entry field with Add and Cancel, as
// m_addingCat says. Both states are reached through a rebuild.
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
            scheduleRebuild();
        });
        row->addWidget(add);
        row->addStretch(1);
        return box;
    }
    // Starts from the stored text, so a half-typed name survives a rebuild that happens in the
    // meantime.
    auto* field = new QLineEdit(m_newCat);
    field->setObjectName(QStringLiteral("newCategory"));
    field->setPlaceholderText(QStringLiteral("New category…"));
    field->setFixedWidth(160);
    auto* add = new QPushButton(QStringLiteral("Add"));
    add->setObjectName(QStringLiteral("addCategoryConfirm"));
    add->setAutoDefault(false);
    // True for empty text and for spaces and tabs alone. "Keys" or " A" counts as a name and
    // enables Add.
    const auto blank = [](const QString& t) {
        for (QChar c : t)
            if (c != QLatin1Char(' ') && c != QLatin1Char('\t'))
                return false;
        return true;
    };
    add->setEnabled(!blank(m_newCat));
    connect(field, &QLineEdit::textEdited, this, [this, add, blank](const QString& t) {
        m_newCat = t;
        add->setEnabled(!blank(t));
    });
    connect(add, &QPushButton::clicked, this, [this] { addTypedCategory(m_newCat); });
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("addCategoryCancel"));
    cancel->setAutoDefault(false);
    // Discards the typed text too, so the next entry starts empty.
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_newCat.clear();
        m_addingCat = false;
        scheduleRebuild();
    });
    row->addWidget(field);
    row->addWidget(add);
    row->addWidget(cancel);
    row->addStretch(1);
    return box;
}
