// Track Lanes: each song's grouped tracks, any of which can leave its group.
#include "ControlTracksReviewView.h"

#include "SetupPageParts.h"
#include "merger/PlacementKeys.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

using SetupPageParts::secondary;

// Shows each song's tracks under category headings and lets each be switched out of its group,
// refreshing existing widgets where possible. updateSongsSection creates or drops the whole
// section, makes one entry per song number and passes it to updateSongEntry, which builds,
// refreshes or discards the body according to m_expanded. A header click changes m_expanded and
// schedules the songs part. A track's switch instead writes the model's promote set through
// setTrackPromoted, which adjusts that row directly. Object names and the "key" property link the
// rows to these later lookups.
QStringList ControlTracksReviewView::songCategories(const ZelkModel& model, const std::vector<Lane>& tracks)
{
    QSet<QString> found;
    for (const Lane& t : tracks)
        found.insert(model.category(t.name));
    // The set has no useful order, so the preference list supplies it. Tracks in Drums, Bass,
    // Drums with the preference Bass, Keys, Drums give Bass, Drums.
    QStringList out;
    for (const QString& c : model.familyOrderPref())
        if (found.contains(c))
            out << c;
    if (found.contains(ZelkModel::ungrouped()))
        out << ZelkModel::ungrouped();
    return out;
}

QString ControlTracksReviewView::songEntryTitle(int64_t songIndex, const QString& songName) const
{
    const std::vector<SetItem> items = m_model.songItems();
    // Song numbers start at 1, so 3 reads items[2]. The lower bound also keeps 0 from becoming a
    // huge index in the size_t cast; numbers out of range fall back to songName.
    if (songIndex >= 1 && songIndex <= int64_t(items.size()))
        return items[size_t(songIndex - 1)].song.title;
    return songName;
}

void ControlTracksReviewView::toggleSongEntry(int64_t songIndex)
{
    // Only the set changes here. The entry's body is made or discarded when updateSongEntry next
    // reads it.
    if (m_expanded.contains(songIndex))
        m_expanded.remove(songIndex);
    else
        m_expanded.insert(songIndex);
    schedule(songsPart);
}

void ControlTracksReviewView::setTrackPromoted(const QString& key, bool on)
{
    // This is a copy, since setPromote takes the whole set rather than one key.
    QSet<QString> promote = m_model.promote();
    if (on)
        promote.insert(key);
    else
        promote.remove(key);
    // Only this row changes: it updates itself.
    m_selfChange = true;
    m_model.setPromote(promote);
    // Cleared only after setPromote returns, so whatever runs inside that call sees the flag set.
    m_selfChange = false;
    // The row is found by the name songEntryBody gave it. If the song is closed or the section is
    // gone, the lookup finds nothing and only the model changes.
    if (m_songsSection)
        if (auto* row = m_songsSection->findChild<QWidget*>(QStringLiteral("track:") + key))
            if (auto* top = row->findChild<QLabel*>(QStringLiteral("topLevel")))
                top->setVisible(on);
}

void ControlTracksReviewView::updateSongsSection()
{
    bool anyTrack = false;
    for (const auto& g : m_songGroups)
        anyTrack = anyTrack || !g.tracks.empty();
    if (m_model.collapseToOneGroup() || !anyTrack) {
        if (m_songsSection) {
            // The layout and the entries belong to this section, so their pointers go with it;
            // otherwise a later pass would reuse old entries. m_expanded stays, so songs that were
            // open open again when the section returns.
            SetupPageParts::discard(m_songsSection);
            m_songsSection = nullptr;
            m_songsLayout = nullptr;
            m_songEntryWidgets.clear();
        }
        return;
    }
    if (!m_songsSection) {
        m_songsSection = new QWidget;
        m_songsSection->setObjectName(QStringLiteral("tracksBySong"));
        auto* col = new QVBoxLayout(m_songsSection);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(2);
        col->addWidget(SetupPageParts::text(QStringLiteral("Tracks (by song)"), 11, QFont::DemiBold));
        // Entries get a layout of their own, so placing them in order leaves the heading and the
        // explanation alone.
        m_songsLayout = new QVBoxLayout;
        m_songsLayout->setSpacing(2);
        col->addLayout(m_songsLayout);
        QLabel* explain = SetupPageParts::text(QStringLiteral("Expand a song to see the tracks inside it. Move a track out of the group to lift "
                                                              "it to a top-level control lane routed to Main."),
            9, QFont::Normal, secondary());
        explain->setWordWrap(true);
        col->addWidget(explain);
        // Before the closing stretch.
        m_contentLayout->insertWidget(m_contentLayout->count() - 1, m_songsSection);
    }
    // Entries are kept by song number; an open entry is made again only when its categories change.
    QList<QWidget*> order;
    QSet<int64_t> kept;
    for (const SetlistLanes::SongGroup& group : m_songGroups) {
        auto it = m_songEntryWidgets.find(group.songIndex);
        if (it == m_songEntryWidgets.end())
            it = m_songEntryWidgets.insert(group.songIndex, makeSongEntry(group));
        updateSongEntry(*it, group);
        kept.insert(group.songIndex);
        order << it->entry;
    }
    // Drops entries whose song is no longer in the groups: with entries 1, 2, 3 and groups 1, 3,
    // entry 2 goes. erase returns the next position, so only the kept branch advances.
    for (auto it = m_songEntryWidgets.begin(); it != m_songEntryWidgets.end();) {
        if (kept.contains(it.key())) {
            ++it;
            continue;
        }
        SetupPageParts::discard(it->entry);
        it = m_songEntryWidgets.erase(it);
    }
    SetupPageParts::placeInOrder(m_songsLayout, order);
}

ControlTracksReviewView::SongEntryWidgets ControlTracksReviewView::makeSongEntry(const SetlistLanes::SongGroup& group)
{
    SongEntryWidgets w;
    w.entry = new QWidget;
    w.entry->setObjectName(QStringLiteral("song:") + QString::number(group.songIndex));
    auto* col = new QVBoxLayout(w.entry);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QPushButton;
    header->setObjectName(QStringLiteral("songHeader"));
    header->setFlat(true);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    w.chevron = SetupPageParts::symbol(QStringLiteral("chevron.right"), 9, secondary());
    row->addWidget(w.chevron);
    w.title = SetupPageParts::text(QString(), 11, QFont::Medium);
    w.title->setObjectName(QStringLiteral("songTitle"));
    row->addWidget(w.title);
    row->addStretch(1);
    const auto n = group.tracks.size();
    w.count = SetupPageParts::text(QString::number(n) + (n == 1 ? QStringLiteral(" track") : QStringLiteral(" tracks")), 9, QFont::Normal,
        secondary());
    w.count->setObjectName(QStringLiteral("trackCount"));
    row->addWidget(w.count);
    // A push button's size hint comes from its own text and icon, not from a layout inside it, so
    // the row's height has to be set by hand.
    header->setMinimumHeight(row->sizeHint().height());
    // The number is captured by value because group is only a reference for this call.
    connect(header, &QPushButton::clicked, this, [this, index = group.songIndex] { toggleSongEntry(index); });
    col->addWidget(header);
    return w;
}

void ControlTracksReviewView::updateSongEntry(SongEntryWidgets& w, const SetlistLanes::SongGroup& group)
{
    const bool open = m_expanded.contains(group.songIndex);
    w.title->setText(QString::number(group.songIndex) + QStringLiteral(". ") + songEntryTitle(group.songIndex, group.songName));
    // The button has no text of its own, so its name is put together from the labels. This must
    // follow setText, as it reads the title back.
    if (auto* header = w.entry->findChild<QPushButton*>(QStringLiteral("songHeader")))
        header->setAccessibleName(QStringLiteral("Track lanes of ") + w.title->text() + QStringLiteral(", ") + w.count->text()
            + (open ? QStringLiteral(", open") : QStringLiteral(", closed")));
    const QString chevron = open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right");
    // The property remembers which symbol is drawn, so the pixmap is replaced only when the state
    // flips.
    if (w.chevron->property("symbol").toString() != chevron) {
        w.chevron->setPixmap(SetupPageParts::symbolPixmap(chevron, 9, secondary()));
        w.chevron->setProperty("symbol", chevron);
    }
    if (!open) {
        SetupPageParts::discard(w.body);
        w.body = nullptr;
        w.bodyCategories.clear();
        return;
    }
    // Runs parallel to group.tracks: categories[i] belongs to tracks[i], and songEntryBody relies
    // on that.
    std::vector<QString> categories;
    categories.reserve(group.tracks.size());
    for (const Lane& t : group.tracks)
        categories.push_back(m_model.category(t.name));
    if (w.body && categories == w.bodyCategories) {
        // The same rows: only the switches follow the model.
        const QSet<QString>& promote = m_model.promote();
        for (QCheckBox* out : w.body->findChildren<QCheckBox*>(QStringLiteral("outOfGroup"))) {
            const bool on = promote.contains(out->property("key").toString());
            if (out->isChecked() != on) {
                // Without the blocker, setChecked would emit toggled and setTrackPromoted would
                // write to the model in the middle of a refresh.
                const QSignalBlocker quiet(out);
                out->setChecked(on);
            }
            if (auto* top = out->parentWidget()->findChild<QLabel*>(QStringLiteral("topLevel")))
                top->setVisible(on);
        }
        return;
    }
    SetupPageParts::discard(w.body);
    w.body = songEntryBody(group, categories);
    // Moved only after songEntryBody has read it; the next update compares against this copy.
    w.bodyCategories = std::move(categories);
    w.entry->layout()->addWidget(w.body);
}

QWidget* ControlTracksReviewView::songEntryBody(const SetlistLanes::SongGroup& group, const std::vector<QString>& categories)
{
    auto* body = new QWidget;
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Reached when this song has no tracks but another one does, since the section needs at least
    // one track overall.
    if (group.tracks.empty()) {
        QLabel* none = SetupPageParts::text(QStringLiteral("No grouped tracks."), 9, QFont::Normal, secondary());
        none->setContentsMargins(22, 0, 0, 0);
        col->addWidget(none);
        return body;
    }
    const QSet<QString>& promote = m_model.promote();
    for (const QString& c : songCategories(m_model, group.tracks)) {
        // These point into group.tracks and are used only within this call. Tracks keep their song
        // order inside a category: Drums, Bass, Drums puts tracks 0 and 2 under Drums.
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
            // One key serves as row name, switch property and promote entry, so all three must use
            // the same string.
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
            QLabel* top = SetupPageParts::text(QStringLiteral("→ top level"), 9, QFont::Normal, accent());
            top->setObjectName(QStringLiteral("topLevel"));
            top->setVisible(promoted);
            lrow->addWidget(top);
            lrow->addStretch(1);
            auto* out = new QCheckBox;
            out->setObjectName(QStringLiteral("outOfGroup"));
            out->setProperty("key", key);
            out->setAccessibleName(QStringLiteral("Out of group"));
            // Set before the connect below, so building the row does not call setTrackPromoted.
            out->setChecked(promoted);
            out->setToolTip(QStringLiteral("Pull this track out of its group up to a top-level lane routed to Main"));
            connect(out, &QCheckBox::toggled, this, [this, key](bool on) { setTrackPromoted(key, on); });
            lrow->addWidget(out);
            col->addWidget(line);
        }
    }
    return body;
}
