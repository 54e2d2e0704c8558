/*
 * Computes CRC-32 values over numbered pieces of memory, on worker threads once a large enough
 * piece arrives and on the adding thread otherwise. add() appends pieces to a deque, runOne() lets
 * workers and a waiting caller claim them in order, markDone() stores each result, and take()
 * combines a finished run and drops it. The mutex guards the deque and its counters; a piece's
 * number less m_oldest is its index, so the two must move together.
 */
#include "foundation/Crc32Workers.h"

#include "foundation/Crc32.h"

#include <algorithm>
#include <limits>
#include <system_error>
#include <zlib.h>

namespace tressom {

namespace {

// Below this a piece is taken at once: handing it over would cost about as much.
constexpr size_t kHandOver = size_t(64) << 10;
// A piece is split so each thread gets at least this much.
constexpr size_t kLeastPart = size_t(256) << 10;

uint32_t crcOf(const unsigned char* data, size_t size) { return Crc32::of(data, size); }

} // namespace

Crc32Workers::Crc32Workers(unsigned threads) : m_threadCount(threads) {}

unsigned Crc32Workers::threadsNeeded() { return Crc32::current() == Crc32::Method::zlib ? 2 : 0; }

Crc32Workers::~Crc32Workers()
{
    {
        const std::lock_guard lock(m_mutex);
        // Set under the mutex, so a worker between its test and its wait cannot miss the wake-up.
        m_stop = true;
    }
    m_work.notify_all();
    for (std::thread& thread : m_threads)
        thread.join();
}

void Crc32Workers::start()
{
    // Set before the attempt, so a failed start is not tried again with the next piece.
    m_started = true;
    try {
        for (unsigned i = 0; i < m_threadCount; ++i)
            m_threads.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // Fewer threads, or none: the pieces are then taken on the adding thread.
    }
}

Crc32Workers::Ticket Crc32Workers::add(const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    if (size >= kHandOver && !m_started)
        start();
    if (size < kHandOver || m_threads.empty()) {
        const uint32_t crc = crcOf(bytes, size);
        push(bytes, size);
        markDone(m_next - 1, crc);
        return m_next;
    }
    // With two threads, 1 MiB holds four least parts and is clamped to 2 pieces; 100 KiB gives 0
    // and becomes 1.
    const size_t parts = std::clamp<size_t>(size / kLeastPart, 1, m_threads.size());
    const size_t partSize = size / parts;
    for (size_t i = 0; i < parts; ++i)
        push(bytes + i * partSize, i + 1 < parts ? partSize : size - i * partSize);
    if (parts > 1)
        m_work.notify_all();
    else
        m_work.notify_one();
    return m_next;
}

void Crc32Workers::push(const unsigned char* data, size_t size)
{
    const std::lock_guard lock(m_mutex);
    m_pieces.push_back(Piece { data, size, 0, false });
    ++m_next;
}

void Crc32Workers::markDone(Ticket ticket, uint32_t crc)
{
    {
        const std::lock_guard lock(m_mutex);
        Piece& piece = m_pieces[size_t(ticket - m_oldest)];
        piece.crc = crc;
        piece.done = true;
        // Moves only over an unbroken run: with piece 4 under way and 5 done it stays at 4, then
        // goes to 6 when 4 finishes.
        while (m_doneBelow < m_oldest + m_pieces.size() && m_pieces[size_t(m_doneBelow - m_oldest)].done)
            ++m_doneBelow;
    }
    m_finished.notify_all();
}

bool Crc32Workers::runOne(std::unique_lock<std::mutex>& lock, Ticket below)
{
    // Pieces taken at once are done already.
    while (m_unstarted < m_oldest + m_pieces.size() && m_pieces[size_t(m_unstarted - m_oldest)].done)
        ++m_unstarted;
    if (m_unstarted >= std::min<Ticket>(below, m_oldest + m_pieces.size()))
        return false;
    const Ticket ticket = m_unstarted++;
    const Piece piece = m_pieces[size_t(ticket - m_oldest)];
    // The sum is taken unlocked so others can add and claim meanwhile; markDone() locks the mutex
    // itself and would deadlock otherwise.
    lock.unlock();
    const uint32_t crc = crcOf(piece.data, piece.size);
    markDone(ticket, crc);
    lock.lock();
    return true;
}

void Crc32Workers::work()
{
    std::unique_lock lock(m_mutex);
    while (!m_stop) {
        if (!runOne(lock, std::numeric_limits<Ticket>::max()))
            m_work.wait(lock);
    }
}

bool Crc32Workers::doneBefore(Ticket end)
{
    const std::lock_guard lock(m_mutex);
    return m_doneBelow >= end;
}

void Crc32Workers::waitBefore(Ticket end)
{
    std::unique_lock lock(m_mutex);
    // Rather than wait for a worker that has not got round to it, this thread takes a piece itself.
    while (m_doneBelow < end) {
        if (!runOne(lock, end))
            m_finished.wait(lock);
    }
}

uint32_t Crc32Workers::take(Ticket first, Ticket end)
{
    waitBefore(end);
    const std::lock_guard lock(m_mutex);
    uint32_t crc = 0;
    for (Ticket t = first; t < end; ++t) {
        const Piece& piece = m_pieces[size_t(t - m_oldest)];
        // Starts from 0, the CRC of no bytes; combining needs the length of the piece being
        // appended.
        crc = uint32_t(crc32_combine(crc, piece.crc, z_off_t(piece.size)));
    }
    const size_t forget = size_t(end - m_oldest);
    m_pieces.erase(m_pieces.begin(), m_pieces.begin() + ptrdiff_t(forget));
    m_oldest = end;
    // runOne() may not yet have stepped over pieces done at once, so the counter could still point
    // at forgotten ones.
    m_unstarted = std::max(m_unstarted, m_oldest);
    return crc;
}

} // namespace tressom
