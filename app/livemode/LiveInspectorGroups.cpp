/*
 * Keeps a block on screen for the group tracks of the open set, with a row per member track while
 * a block is open. Each refresh moves the blocks still wanted out of m_groups into a new map,
 * makes the new ones and retires whatever stays behind; member rows are matched the same way
 * inside their block. Blocks are keyed by group name and rows by track index, and parts that come
 * or go mark the tab order as stale.
 */
#include "LiveInspectorContent.h"

#include "LiveInspectorParts.h"
#include "LiveMemberRow.h"
#include "LiveMuteButton.h"
#include "LiveRoutingChip.h"
#include "RetireWidget.h"
#include "live/ZelkLiveModel.h"
#include "model/ZelkModel.h"
#include "ui/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace LiveInspectorParts;

// Group names go through the same toggle as song ids; refreshGroupBlocks looks for the open state
// in m_expanded under the name.
void LiveInspectorContent::toggleGroupTrack(const QString& name) { toggleSongTracks(name); }

void LiveInspectorContent::refreshGroupBlocks(const LiveScene& scene, const GroupedTracks& grouped)
{
    // Without songs, or without ungrouped ones, the new map stays empty, so the loop further down
    // retires every block left from the last refresh.
    const bool shown = !scene.songList().empty() && scene.hasUngroupedSongs();
    m_groupBlocks->setVisible(shown);
    std::map<QString, std::unique_ptr<GroupBlock>> blocks;
    if (shown) {
        static const std::vector<LiveTrackInfo> none;
        for (const LiveTrackInfo& track : scene.groupTracks()) {
            // The name is the key, so a second group track with the same name gets no block.
            if (blocks.count(track.n))
                continue;
            std::unique_ptr<GroupBlock> block = takeGroupBlock(track);
            const bool open = m_expanded.contains(track.n);
            showGroupHead(*block, track, scene.returns, open);
            // A closed block, or a group with no entry in grouped, gets the empty list, which
            // retires its member rows; opening it makes them again.
            const auto members = open ? grouped.find(track.n) : grouped.end();
            refreshMemberRows(*block, members != grouped.end() ? members->second : none, scene.returns);
            blocks[track.n] = std::move(block);
        }
    }
    // takeGroupBlock erased the reused blocks from m_groups, so only those not wanted this time
    // are left.
    for (auto& [name, gone] : m_groups) {
        retireWidget(gone->box);
        m_tabsDirty = true;
    }
    m_groups = std::move(blocks);
}

// The group track's block as the last refresh left it, or a new one: chevron, name, routing,
// mute, and the column its member rows go in.
std::unique_ptr<LiveInspectorContent::GroupBlock> LiveInspectorContent::takeGroupBlock(const LiveTrackInfo& track)
{
    if (auto found = m_groups.find(track.n); found != m_groups.end()) {
        std::unique_ptr<GroupBlock> block = std::move(found->second);
        m_groups.erase(found);
        return block;
    }
    auto block = std::make_unique<GroupBlock>();
    m_tabsDirty = true;
    block->box = new Card(0.06);
    auto* column = new QVBoxLayout(block->box);
    column->setContentsMargins(8, 8, 8, 8);
    column->setSpacing(6);
    auto* head = new QHBoxLayout;
    block->chevron = symbolButton(QStringLiteral("chevron.right"), TextStyles::secondary(palette()), QString());
    const QString name = track.n;
    connect(block->chevron, &QToolButton::clicked, this, [this, name] { toggleGroupTrack(name); });
    head->addWidget(block->chevron);
    head->addWidget(inspectorLabel(QStringLiteral("TRACKS"), TextStyle::caption, TextStyles::secondary(palette()), true));
    block->name = inspectorLabel(track.n, TextStyle::caption, TextStyles::tertiary(palette()));
    head->addWidget(block->name);
    head->addStretch(1);
    block->chip = new LiveRoutingChip(QString());
    head->addWidget(block->chip);
    // The block keeps its heap address while its unique_ptr moves between maps, so raw stays valid
    // across refreshes. Reading track at click time picks up the index and mute state that
    // showGroupHead stored last.
    GroupBlock* raw = block.get();
    block->mute = new LiveMuteButton(track.m, [this, raw] { m_live.setMute(raw->track.i, !raw->track.m); });
    head->addWidget(block->mute);
    column->addLayout(head);
    block->members = new QWidget;
    block->membersColumn = new QVBoxLayout(block->members);
    block->membersColumn->setContentsMargins(22, 0, 0, 0);
    block->membersColumn->setSpacing(6);
    column->addWidget(block->members);
    m_groupColumn->addWidget(block->box);
    return block;
}

void LiveInspectorContent::showGroupHead(GroupBlock& block, const LiveTrackInfo& track, const std::vector<LiveReturnInfo>& returns, bool open)
{
    block.track = track;
    block.chevron->setIcon(QIcon(SymbolIcon::pixmap(open ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"), QSize(11, 11),
        TextStyles::secondary(palette()))));
    block.chip->setDest(LiveMemberRow::routingSummary(track, returns));
    block.mute->setMuted(track.m);
    block.members->setVisible(open);
}

// A row per member shown; rows of members no longer shown are retired.
void LiveInspectorContent::refreshMemberRows(GroupBlock& block, const std::vector<LiveTrackInfo>& members, const std::vector<LiveReturnInfo>& returns)
{
    // With rows 4, 5 and 6 on hand and members 5, 6 and 7, rows 5 and 6 are reused, 7 is made and
    // 4, left in block.rows, is retired. Row 7 counts as touched, 5 and 6 only if update reports a
    // change.
    std::map<int64_t, LiveMemberRow*> rows;
    for (const LiveTrackInfo& member : members) {
        LiveMemberRow* row = nullptr;
        if (auto f = block.rows.find(member.i); f != block.rows.end()) {
            row = f->second;
            block.rows.erase(f);
            row->setAccent(accentOf(m_order));
            if (row->update(member, returns))
                ++m_touched;
        } else {
            row = new LiveMemberRow(member, returns, accentOf(m_order), memberCallbacks(m_live));
            block.membersColumn->addWidget(row);
            ++m_touched;
            m_tabsDirty = true;
        }
        rows[member.i] = row;
    }
    for (auto& [i, gone] : block.rows) {
        retireWidget(gone);
        m_tabsDirty = true;
    }
    block.rows = std::move(rows);
}
