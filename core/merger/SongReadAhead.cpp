#include "merger/SongReadAhead.h"

#include "document/ElementIds.h"

#include <algorithm>
#include <thread>

namespace ALSMerger::driver {

PlacementChain::PlacementChain(const std::vector<SongSpec>& songs)
    : m_settled(songs.size(), 0)
{
    m_transitions.reserve(songs.size());
    for (const SongSpec& song : songs)
        m_transitions.push_back(song.transition);
}

void PlacementChain::open(const Start& start, size_t from, const std::vector<char>& passedOver)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_state = start;
        for (size_t i = 0; i < m_settled.size(); ++i)
            if (i < from || (i < passedOver.size() && passedOver[i]))
                m_settled[i] = 1;
        // Past the end: marks nothing, moves past the songs settled here.
        settle(m_settled.size());
        m_open = true;
    }
    m_changed.notify_all();
}

void PlacementChain::close()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    m_changed.notify_all();
}

void PlacementChain::settle(size_t index)
{
    if (index < m_settled.size())
        m_settled[index] = 1;
    while (m_settledTo < m_settled.size() && m_settled[m_settledTo])
        ++m_settledTo;
}

void PlacementChain::passOver(size_t index)
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        settle(index);
    }
    m_changed.notify_all();
}

void PlacementChain::place(size_t index, ReadSong* song)
{
    std::optional<ReadSong::Shift> shift;
    int64_t sceneCount = 0;
    bool live12 = false;
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_changed.wait(guard, [&] { return m_closed || (m_open && m_settledTo >= index); });
        if (m_closed || index >= m_settled.size() || m_settled[index])
            return;
        // As the song's pass does: its start by its transition, its Ids above the songs before.
        if (song && song->tracks) {
            Start& s = m_state;
            const bool firstOnTemplate = !s.baseIsFirstSong && !s.songOnTemplate;
            s.songOnTemplate = true;
            const double start = placeSong(s.timeline, firstOnTemplate ? 0 : int(index), m_transitions[index], firstOnTemplate,
                                           s.crossfadeEveryOverlap);
            s.songOffset = roundedSongOffset(s.songOffset);
            try {
                checkSongIdRange(s.songOffset, song->span);
            } catch (...) {
                // The pass refuses the song itself; nothing after it is placed here.
                m_closed = true;
                guard.unlock();
                m_changed.notify_all();
                return;
            }
            shift = ReadSong::Shift { s.songOffset, start };
            sceneCount = s.sceneCount;
            live12 = s.live12;
            s.songOffset = s.songOffset + song->span + 1;
            s.timeline.cursor = start + song->timeline.end;
            s.timeline.previousMeter = song->timeline.lastMeter;
        } else if (song) {
            // The pass refuses a set without tracks, and the merge with it.
            m_closed = true;
            guard.unlock();
            m_changed.notify_all();
            return;
        }
        // A read that failed leaves its song out, and the places after it as they were.
        settle(index);
    }
    m_changed.notify_all();
    if (shift) {
        shiftBlock(song->tracks->groupBlock, shift->idOffset, shift->start, sceneCount, live12);
        song->shifted = shift;
    }
}

SongReadAhead::SongReadAhead(const std::vector<SongSpec>& songs, size_t first, size_t depth, bool placing)
    : m_placement(placing ? std::make_shared<PlacementChain>(songs) : nullptr)
    , m_next(first)
    , m_depth(depth)
{
    m_urls.reserve(songs.size());
    for (const SongSpec& song : songs)
        m_urls.push_back(song.leftOut ? QString() : song.url);
    fill();
}

SongReadAhead::~SongReadAhead()
{
    // Reads still running wait for places no pass will take any more.
    if (m_placement)
        m_placement->close();
}

size_t SongReadAhead::defaultDepth()
{
    const size_t cores = std::thread::hardware_concurrency();
    return cores > 1 ? std::clamp<size_t>(cores / 2, 2, 4) : 0;
}

void SongReadAhead::fill()
{
    while (m_pending.size() < m_depth && m_next < m_urls.size()) {
        const QString url = m_urls[m_next];
        if (url.isEmpty()) {
            ++m_next;
            continue;
        }
        auto song = std::make_shared<std::optional<ReadSong>>();
        const size_t index = m_next;
        const std::shared_ptr<PlacementChain> placement = m_placement;
        m_pending.push_back({ index, song, tressom::PoolTask([url, song, index, placement] {
                                 if (!placement) {
                                     song->emplace(readSong(url));
                                     return;
                                 }
                                 try {
                                     song->emplace(readSong(url, [&](ReadSong& read) { placement->place(index, &read); }));
                                 } catch (...) {
                                     placement->place(index, nullptr);
                                     throw;
                                 }
                             }) });
        ++m_next;
    }
}

ReadSong SongReadAhead::take(size_t index)
{
    // Songs passed over (left out after all) are dropped with their reads.
    while (!m_pending.empty() && m_pending.front().index < index) {
        if (m_placement)
            m_placement->passOver(m_pending.front().index);
        m_pending.pop_front();
    }
    if (m_pending.empty() && index >= m_next && m_depth > 0) {
        // Passed over before their reads began: the reads go on from this song.
        if (m_placement)
            for (size_t j = m_next; j < index; ++j)
                m_placement->passOver(j);
        m_next = index;
        fill();
    }
    if (m_pending.empty() || m_pending.front().index != index) {
        // Out of order or no reading ahead: read it here, unshifted.
        if (m_placement)
            m_placement->close();
        if (index >= m_next)
            m_next = index + 1;
        m_pending.clear();
        ReadSong song = readSong(m_urls.at(index));
        fill();
        return song;
    }
    Pending pending = std::move(m_pending.front());
    m_pending.pop_front();
    // The next read starts before this one is waited for.
    fill();
    pending.task.wait();
    return std::move(**pending.song);
}

} // namespace ALSMerger::driver
