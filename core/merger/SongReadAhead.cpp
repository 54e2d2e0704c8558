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

SongReadAhead::~SongReadAhead()
{
    for (auto& pending : m_pending)
        if (pending.second.valid())
            pending.second.wait();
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
        m_pending.emplace_back(m_next, std::async(std::launch::async, [url] { return readSong(url); }));
        ++m_next;
    }
}

ReadSong SongReadAhead::take(size_t index)
{
    // Songs passed over (left out after all) are dropped with their reads.
    while (!m_pending.empty() && m_pending.front().first < index)
        m_pending.pop_front();
    if (m_pending.empty() || m_pending.front().first != index) {
        // Out of order or no reading ahead: read it here.
        if (index >= m_next)
            m_next = index + 1;
        m_pending.clear();
        ReadSong song = readSong(m_urls.at(index));
        fill();
        return song;
    }
    std::future<ReadSong> pending = std::move(m_pending.front().second);
    m_pending.pop_front();
    // The next read starts before this one is waited for.
    fill();
    return pending.get();
}

} // namespace ALSMerger::driver
