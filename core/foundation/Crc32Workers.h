#pragma once
// CRC-32 taken on worker threads where it is zlib's, so the thread that reads and writes the
// bytes goes on with its copy meanwhile: alone zlib's would cost that thread as much again as the
// copy. Folded with carry-less multiplication it runs many times faster than the copy, and is
// taken at once: handing pieces over then costs more than it saves, above all on a busy machine.
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace tressom {

// Pieces of bytes are numbered in the order they are added; the CRC of a run of consecutive
// pieces is that of their bytes taken in one go. A piece's bytes are read until it is done and
// must stay as they are until then. One thread adds, waits and takes.
class Crc32Workers {
public:
    using Ticket = uint64_t;

    // The threads start with the first piece large enough to hand over; when none can be started
    // every piece is taken at once on the adding thread.
    explicit Crc32Workers(unsigned threads = threadsNeeded());
    // Two with zlib's CRC, none with a folded one.
    static unsigned threadsNeeded();
    // Pieces not yet started are dropped; those under way are finished first.
    ~Crc32Workers();
    Crc32Workers(const Crc32Workers&) = delete;
    Crc32Workers& operator=(const Crc32Workers&) = delete;

    // The number the next piece will get.
    Ticket next() const { return m_next; }
    // Queues the bytes, split over the threads when there are many; returns next().
    Ticket add(const void* data, size_t size);
    // Whether every piece numbered below `end` is done.
    bool doneBefore(Ticket end);
    void waitBefore(Ticket end);
    // The CRC of the pieces from `first` up to `end` (not included), once they are done; the
    // pieces below `end` are forgotten. `first` is the oldest piece not yet taken.
    uint32_t take(Ticket first, Ticket end);

private:
    struct Piece {
        const unsigned char* data = nullptr;
        size_t size = 0;
        uint32_t crc = 0;
        bool done = false;
    };

    void push(const unsigned char* data, size_t size);
    void start();
    // Takes the first piece not started, if it lies below `below`; whether there was one.
    bool runOne(std::unique_lock<std::mutex>& lock, Ticket below);
    void work();
    void markDone(Ticket ticket, uint32_t crc);

    unsigned m_threadCount;
    bool m_started = false;
    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_finished;
    // Pieces from m_oldest on, not yet taken.
    std::deque<Piece> m_pieces;
    Ticket m_oldest = 0;
    Ticket m_next = 0;
    // The first piece no worker has started.
    Ticket m_unstarted = 0;
    // Every piece below this is done.
    Ticket m_doneBelow = 0;
    bool m_stop = false;
};

} // namespace tressom
