// Track Lanes: each song's grouped tracks, any of which can leave its group.
#include "ControlTracksReviewView.h"

#include "SetupPageParts.h"
#include "merger/PlacementKeys.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

using SetupPageParts::secondary;

// Lists just the categories that occur among these tracks, in the model's order and with the
// ungrouped one last. Unlike sharedGroupCategories it leaves out empty ones, since nothing is
// dropped in this section.
QStringList ControlTracksReviewView::songCategories(const ZelkModel& model, const std::vector<Lane>& tracks)
{
    QSet<QString> found;
    for (const Lane& t : tracks)
        found.insert(model.category(t.name));
    QStringList out;
    for (const QString& c : model.familyOrderPref())
        if (found.contains(c))
            out << c;
    if (found.contains(ZelkModel::ungrouped()))
        out << ZelkModel::ungrouped();
    return out;
}

// Prefers the title in the model's current song list to the name stored with the group. Song
// numbers start at 1, so number 1 reads element 0; with four songs, 0 or 5 falls back to songName.
QString ControlTracksReviewView::songEntryTitle(int64_t songIndex, const QString& songName) const
{
    const std::vector<SetItem> items = m_model.songItems();
    if (songIndex >= 1 && songIndex <= int64_t(items.size()))
        return items[size_t(songIndex - 1)].song.title;
    return songName;
}

// Remembers open songs by number, outside the widgets, so the choice outlasts the rebuild that
// shows it.
void ControlTracksReviewView::toggleSongEntry(int64_t songIndex)
{
    if (m_expanded.contains(songIndex))
        m_expanded.remove(songIndex);
    else
        m_expanded.insert(songIndex);
    scheduleRebuild();
}

// Edits a copy of the set and hands it back whole, so the model receives the change through its
// setter. Adding a key twice or removing an absent one changes nothing.
void ControlTracksReviewView::setTrackPromoted(const QString& key, bool on)
{
    QSet<QString> promote = m_model.promote();
    if (on)
        promote.insert(key);
    else
        promote.remove(key);
    m_model.setPromote(promote);
    scheduleRebuild();
}

// Relies on m_songGroups being filled beforehand and shows the songs in the order found there.
QWidget* ControlTracksReviewView::buildSongsSection()
{
    auto* section = new QWidget;
    section->setObjectName(QStringLiteral("tracksBySong"));
    auto* col = new QVBoxLayout(section);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(2);
    col->addWidget(SetupPageParts::text(QStringLiteral("Tracks (by song)"), 11, QFont::DemiBold));
    for (const SetlistLanes::SongGroup& group : m_songGroups)
        col->addWidget(songEntry(group));
    QLabel* explain = SetupPageParts::text(QStringLiteral("Expand a song to see the tracks inside it. Move a track out of the group to lift "
                                                          "it to a top-level control lane routed to Main."),
        9, QFont::Normal, secondary());
    explain->setWordWrap(true);
    col->addWidget(explain);
    return section;
}

// Builds the clickable header and, only for an open song, the tracks below it sorted into
// categories. A click goes through toggleSongEntry, and the next rebuild comes back here with the
// new state.
QWidget* ControlTracksReviewView::songEntry(const SetlistLanes::SongGroup& group)
{
    auto* entry = new QWidget;
    entry->setObjectName(QStringLiteral("song:") + QString::number(group.songIndex));
    auto* col = new QVBoxLayout(entry);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const bool open = m_expanded.contains(group.songIndex);

    auto* header = new QPushButton;
    header->setObjectName(QStringLiteral("songHeader"));
    header->setFlat(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    row->addWidget(SetupPageParts::symbol(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), 9, secondary()));
    QLabel* title = SetupPageParts::text(QString::number(group.songIndex) + QStringLiteral(". ") + songEntryTitle(group.songIndex, group.songName),
        11, QFont::Medium);
    title->setObjectName(QStringLiteral("songTitle"));
    row->addWidget(title);
    row->addStretch(1);
    const auto n = group.tracks.size();
    QLabel* count = SetupPageParts::text(QString::number(n) + (n == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks")), 9,
        QFont::Normal, secondary());
    count->setObjectName(QStringLiteral("trackCount"));
    row->addWidget(count);
    // The button does not derive its height from the layout inside it, so the row's height is set
    // as its minimum.
    header->setMinimumHeight(row->sizeHint().height());
    connect(header, &QPushButton::clicked, this, [this, index = group.songIndex] { toggleSongEntry(index); });
    col->addWidget(header);
    // A closed song costs just its header, which already carries the track count; the category
    // lookups below are skipped.
    if (!open)
        return entry;
    if (group.tracks.empty()) {
        QLabel* none = SetupPageParts::text(QStringLiteral("No grouped tracks."), 9, QFont::Normal, secondary());
        none->setContentsMargins(22, 0, 0, 0);
        col->addWidget(none);
        return entry;
    }
    // Looked up once per track and kept in step with group.tracks: categories[i] belongs to
    // tracks[i].
    std::vector<QString> categories;
    for (const Lane& t : group.tracks)
        categories.push_back(m_model.category(t.name));
    const QSet<QString>& promote = m_model.promote();
    for (const QString& c : songCategories(m_model, group.tracks)) {
        // Points into group.tracks, which stays in place during the build. The handlers below must
        // not keep these pointers and capture the key instead.
        std::vector<const Lane*> inside;
        for (size_t i = 0; i < group.tracks.size(); ++i)
            if (categories[i] == c)
                inside.push_back(&group.tracks[i]);
        if (inside.empty())
            continue;
        auto* head = new QWidget;
        auto* hrow = new QHBoxLayout(head);
        hrow->setContentsMargins(22, 6, 0, 1);
        hrow->setSpacing(6);
        hrow->addWidget(SetupPageParts::text((c == ZelkModel::ungrouped() ? QStringLiteral("Uncategorized") : c).toUpper(), 9, QFont::Bold,
            secondary()));
        hrow->addWidget(SetupPageParts::text(QString::number(inside.size()), 9, QFont::Normal, SetupPageParts::tertiary()));
        hrow->addStretch(1);
        col->addWidget(head);
        for (const Lane* t : inside) {
            // Made from song number, name and kind, so tracks of the same name in two songs are
            // moved out independently. The promote set is searched with this same key, and
            // setTrackPromoted stores it.
            const QString key = ALSMerger::placementKey(group.songIndex, t->name, t->kind);
            const bool promoted = promote.contains(key);
            auto* line = new QWidget;
            line->setObjectName(QStringLiteral("track:") + key);
            auto* lrow = new QHBoxLayout(line);
            lrow->setContentsMargins(22, 1, 0, 1);
            lrow->setSpacing(8);
            lrow->addWidget(SetupPageParts::symbol(t->kind == QStringLiteral("AudioTrack") ? QStringLiteral("waveform") : QStringLiteral("pianokeys"),
                12, secondary()));
            lrow->addWidget(SetupPageParts::text(t->name, 11));
            if (promoted) {
                QLabel* top = SetupPageParts::text(QStringLiteral("→ top level"), 9, QFont::Normal, accent());
                top->setObjectName(QStringLiteral("topLevel"));
                lrow->addWidget(top);
            }
            lrow->addStretch(1);
            auto* out = new QCheckBox;
            out->setObjectName(QStringLiteral("outOfGroup"));
            out->setAccessibleName(QStringLiteral("Out of group"));
            // Set before the signal is connected; otherwise building a promoted track's line would
            // call setTrackPromoted and schedule another rebuild.
            out->setChecked(promoted);
            out->setToolTip(QStringLiteral("Pull this track out of its group up to a top-level lane routed to Main"));
            connect(out, &QCheckBox::toggled, this, [this, key](bool on) { setTrackPromoted(key, on); });
            lrow->addWidget(out);
            col->addWidget(line);
        }
    }
    return entry;
}
