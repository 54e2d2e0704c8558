#include "foundation/ParallelWork.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <sched.h>
#include <thread>
#include <vector>

namespace tressom {

namespace {

// Set while this thread runs someone's work: a call from inside work runs inline, so a pool
// thread never waits on the pool.
thread_local bool insideWork = false;

struct InsideWork {
    const bool before = insideWork;
    InsideWork() { insideWork = true; }
    ~InsideWork() { insideWork = before; }
};

} // namespace

// One call's indices, taken one at a time by the caller and by the pool threads that joined it.
struct ParallelJob {
    // Owned: a task's work may outlive the call that made it.
    const std::function<void(size_t)> work;
    const size_t count;
    std::atomic<size_t> next { 0 };
    // Pool threads still to join; guarded by the pool's lock.
    size_t openSeats = 0;

    std::mutex lock;
    std::condition_variable done;
    size_t helping = 0; // pool threads inside run(); guarded by `lock`
    std::exception_ptr failure;
    size_t failedAt;

    ParallelJob(std::function<void(size_t)> work, size_t count) : work(std::move(work)), count(count), failedAt(count) {}

    void run()
    {
        const InsideWork inside;
        for (size_t i = next++; i < count; i = next++)
            try {
                work(i);
            } catch (...) {
                const std::lock_guard<std::mutex> guard(lock);
                if (i < failedAt) {
                    failedAt = i;
                    failure = std::current_exception();
                }
            }
    }

    // Every index taken and no pool thread still inside.
    bool ended()
    {
        const std::lock_guard<std::mutex> guard(lock);
        return next.load() >= count && helping == 0;
    }

    void waitForHelpers()
    {
        std::unique_lock<std::mutex> guard(lock);
        done.wait(guard, [&] { return helping == 0; });
    }
};

namespace {

// Threads made once, on the first parallel call, and kept for the life of the process. Never
// destroyed: exit neither waits for them nor tears down what they might still hold.
class Pool {
public:
    static Pool& instance()
    {
        static Pool* pool = new Pool(treeWalkThreads() > 1 ? treeWalkThreads() - 1 : 0);
        return *pool;
    }

    size_t size() const { return m_threads.size(); }

    // Offers the job to up to `seats` pool threads.
    void offer(const std::shared_ptr<ParallelJob>& job, size_t seats)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            job->openSeats = seats;
            m_jobs.push_back(job);
        }
        for (size_t s = 0; s < seats; ++s)
            m_wake.notify_one();
    }

    // Takes back the seats no pool thread has taken: from here on only the threads already in
    // the job touch it.
    void withdraw(const std::shared_ptr<ParallelJob>& job)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        job->openSeats = 0;
        m_jobs.erase(std::remove(m_jobs.begin(), m_jobs.end(), job), m_jobs.end());
    }

private:
    explicit Pool(size_t threads)
    {
        m_threads.reserve(threads);
        for (size_t t = 0; t < threads; ++t)
            m_threads.emplace_back([this] { serve(); });
    }

    void serve()
    {
        while (true) {
            std::shared_ptr<ParallelJob> job;
            {
                std::unique_lock<std::mutex> guard(m_lock);
                m_wake.wait(guard, [this] { return !m_jobs.empty(); });
                job = m_jobs.front();
                if (--job->openSeats == 0)
                    m_jobs.pop_front();
                // Counted before the pool's lock is let go, so a withdraw that follows sees it.
                const std::lock_guard<std::mutex> jobGuard(job->lock);
                ++job->helping;
            }
            job->run();
            {
                const std::lock_guard<std::mutex> jobGuard(job->lock);
                --job->helping;
            }
            job->done.notify_all();
        }
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::deque<std::shared_ptr<ParallelJob>> m_jobs;
    std::vector<std::thread> m_threads;
};

} // namespace

void forEachIndexInParallel(size_t count, size_t threads, const std::function<void(size_t)>& work)
{
    const size_t wanted = std::min(threads, count);
    auto job = std::make_shared<ParallelJob>(work, count);
    if (wanted <= 1 || insideWork) {
        job->run();
    } else {
        Pool& pool = Pool::instance();
        const size_t seats = std::min(wanted - 1, pool.size());
        if (seats > 0)
            pool.offer(job, seats);
        // The caller works too, so the job finishes even when every pool thread is busy elsewhere.
        job->run();
        if (seats > 0) {
            pool.withdraw(job);
            job->waitForHelpers();
        }
    }
    if (job->failure)
        std::rethrow_exception(job->failure);
}

PoolTask::PoolTask(std::function<void()> work)
    : m_job(std::make_shared<ParallelJob>([work = std::move(work)](size_t) { work(); }, 1))
{
    Pool* pool = insideWork ? nullptr : &Pool::instance();
    if (pool && pool->size() > 0)
        pool->offer(m_job, 1);
    else
        m_job->run();
}

PoolTask::~PoolTask() { drop(); }

PoolTask::PoolTask(PoolTask&& other) noexcept = default;

PoolTask& PoolTask::operator=(PoolTask&& other) noexcept
{
    if (this != &other) {
        drop();
        m_job = std::move(other.m_job);
    }
    return *this;
}

void PoolTask::drop()
{
    // A pool thread that took the work holds the job and ends it by itself.
    if (m_job)
        Pool::instance().withdraw(m_job);
    m_job.reset();
}

bool PoolTask::done() const
{
    return !m_job || m_job->ended();
}

void PoolTask::wait()
{
    if (!m_job)
        return;
    Pool::instance().withdraw(m_job);
    // Untaken, it runs here.
    m_job->run();
    m_job->waitForHelpers();
    const std::shared_ptr<ParallelJob> job = std::move(m_job);
    if (job->failure)
        std::rethrow_exception(job->failure);
}

void PoolTask::cancel()
{
    if (!m_job)
        return;
    Pool::instance().withdraw(m_job);
    m_job->waitForHelpers();
    m_job.reset();
}

size_t usableCores()
{
    // Read once: threads are made as many as the cores the process had at its start.
    static const size_t cores = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
            return size_t(CPU_COUNT(&set));
        return size_t(std::max(1u, std::thread::hardware_concurrency()));
    }();
    return cores;
}

size_t memoryBoundThreads()
{
    return std::min<size_t>(treeWalkThreads(), 4);
}

size_t treeWalkThreads()
{
    return std::min<size_t>(4 * usableCores(), 8);
}

} // namespace tressom
