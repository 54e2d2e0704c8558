#include "merger/SongReadAhead.h"

#include <algorithm>
#include <thread>

namespace ALSMerger::driver {

SongReadAhead::SongReadAhead(const std::vector<SongSpec>& songs, size_t first, size_t depth)
    : m_next(first)
    , m_depth(depth)
{
    m_urls.reserve(songs.size());
    for (const SongSpec& song : songs)
        m_urls.push_back(song.leftOut ? QString() : song.url);
    fill();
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
        m_pending.push_back({ m_next, song, tressom::PoolTask([url, song] { song->emplace(readSong(url)); }) });
        ++m_next;
    }
}

ReadSong SongReadAhead::take(size_t index)
{
    // Songs passed over (left out after all) are dropped with their reads.
    while (!m_pending.empty() && m_pending.front().index < index)
        m_pending.pop_front();
    if (m_pending.empty() || m_pending.front().index != index) {
        // Out of order or no reading ahead: read it here.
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
