#pragma once
// Work spread over a few threads, the caller's among them.
#include <cstddef>
#include <functional>
#include <memory>

namespace tressom {

struct ParallelJob;

// Runs work(i) for every i below count on up to `threads` threads (the caller's among them) and
// returns when all are done. Should work throw, the exception of the lowest such i is thrown here.
void forEachIndexInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work);

// One piece of work handed to the same pool while its maker goes on. Waiting for it runs it on
// the waiting thread when no pool thread has taken it yet, so a wait never depends on a free
// pool thread. Made from inside pool work, or with no pool thread, it runs at once on its
// maker's thread. Dropped without a wait, it never starts if no pool thread has taken it; one
// that has goes on to its end, so the work must own what it uses.
class PoolTask {
public:
    explicit PoolTask(std::function<void()> work);
    ~PoolTask();
    PoolTask(PoolTask&& other) noexcept;
    PoolTask& operator=(PoolTask&& other) noexcept;
    PoolTask(const PoolTask&) = delete;
    PoolTask& operator=(const PoolTask&) = delete;

    // The work has ended, thrown or not.
    bool done() const;
    // Returns once the work has ended; throws what it threw.
    void wait();
    // Withdraws the work unless a pool thread has taken it, and returns once that thread has
    // ended it: nothing of the work runs after this returns. What it threw is dropped.
    void cancel();

private:
    void drop();

    std::shared_ptr<ParallelJob> m_job;
};

// The cores this process may run on: a machine's cores less those its affinity (a container's
// cpuset, taskset) keeps it off.
size_t usableCores();

// Threads for work that mostly waits on memory: a few take most of the gain.
size_t memoryBoundThreads();

// Threads for walks of a large tree: each mostly waits for the next node to arrive, so more of
// them keep gaining where more arithmetic would not. Four a core, at most eight: a thread that
// waits for another's read or block leaves its core to the others.
size_t treeWalkThreads();

} // namespace tressom
