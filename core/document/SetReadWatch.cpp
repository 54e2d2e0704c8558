#include "document/SetReadWatch.h"

#include <atomic>
#include <map>
#include <mutex>

namespace {

struct Listeners {
    std::mutex mutex;
    std::map<int, SetReadWatch::Listener> byToken;
    int nextToken = 1;
    // Read without the lock, so a load with nobody listening costs one load of an atomic.
    std::atomic<size_t> count { 0 };
};

Listeners& listeners()
{
    static Listeners* shared = new Listeners;
    return *shared;
}

} // namespace

int SetReadWatch::listen(Listener listener)
{
    Listeners& all = listeners();
    const std::lock_guard lock(all.mutex);
    const int token = all.nextToken++;
    all.byToken.emplace(token, std::move(listener));
    all.count = all.byToken.size();
    return token;
}

void SetReadWatch::stopListening(int token)
{
    Listeners& all = listeners();
    const std::lock_guard lock(all.mutex);
    all.byToken.erase(token);
    all.count = all.byToken.size();
}

void SetReadWatch::tell(const QString& path, const std::optional<ReadReason>& failure, const tressom::FileStamp& read)
{
    Listeners& all = listeners();
    if (all.count.load(std::memory_order_relaxed) == 0)
        return;
    // Called under the lock: a listener that stops listening waits until none of its calls runs.
    const std::lock_guard lock(all.mutex);
    for (const auto& [token, listener] : all.byToken)
        listener(path, failure, read);
}
