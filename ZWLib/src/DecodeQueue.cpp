/*
 * Worker threads take tasks from `waiting_` in the order they were pushed, while `ordered_` holds
 * every task in flight so that the calling thread only ever looks at the front one. Each task's
 * chunk sizes, completion and failure sit in a shared Slot under one mutex, and a worker signals
 * `news_` only when its slot is at the front. The caller uses full() to hold back pushes, calls
 * waitOldest() repeatedly, and calls popOldest() once a task is reported finished.
 */
#include "DecodeQueue.h"

#include <algorithm>
#include <chrono>

namespace zw {

namespace {

// How long the calling thread waits for news before it looks at the abort flag again.
constexpr auto kAbortLook = std::chrono::milliseconds(50);

} // namespace

DecodeQueue::DecodeQueue(unsigned threads, std::size_t maxInFlight,
                         const std::atomic<bool>& abortFlag)
    : maxInFlight_(std::max<std::size_t>(1, maxInFlight)), abortFlag_(abortFlag) {
    // Zero threads still gets one worker, just as a zero maxInFlight becomes a limit of one.
    const unsigned count = std::max(1u, threads);
    try {
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { work(); });
    } catch (...) {
        // If starting a thread fails, the workers already running are stopped and joined before
        // the exception leaves; destroying a joinable std::thread would end the program.
        stop();
        throw;
    }
}

DecodeQueue::~DecodeQueue() {
    stop();
}

void DecodeQueue::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        // Clearing `waiting_` means queued tasks never start; tasks already running see `advance`
        // answer false at their next chunk.
        waiting_.clear();
    }
    workToDo_.notify_all();
    for (auto& worker : workers_)
        if (worker.joinable())
            worker.join();
    workers_.clear();
}

bool DecodeQueue::full() const {
    std::lock_guard lock(mutex_);
    return ordered_.size() >= maxInFlight_;
}

bool DecodeQueue::empty() const {
    std::lock_guard lock(mutex_);
    return ordered_.empty();
}

void DecodeQueue::push(Task task) {
    auto slot = std::make_shared<Slot>();
    slot->task = std::move(task);
    {
        std::lock_guard lock(mutex_);
        ordered_.push_back(slot);
        waiting_.push_back(std::move(slot));
    }
    workToDo_.notify_one();
}

DecodeQueue::News DecodeQueue::waitOldest() {
    std::unique_lock lock(mutex_);
    News news;
    if (ordered_.empty())
        return news;
    Slot& oldest = *ordered_.front();
    // The predicate is checked before any wait, so news that came in before the call is taken at
    // once, without a notify.
    news_.wait_for(lock, kAbortLook, [&] { return oldest.finished || !oldest.chunks.empty(); });
    // A task hands in all its chunks before it finishes, so the chunks taken here are its last.
    news.chunks.swap(oldest.chunks);
    news.finished = oldest.finished;
    // A failed task's exception is rethrown on the calling thread, where the callbacks are made,
    // and only once the task is finished.
    if (oldest.finished && oldest.failure)
        std::rethrow_exception(oldest.failure);
    return news;
}

void DecodeQueue::popOldest() {
    std::lock_guard lock(mutex_);
    if (!ordered_.empty())
        ordered_.pop_front();
}

void DecodeQueue::work() {
    for (;;) {
        std::shared_ptr<Slot> slot;
        {
            std::unique_lock lock(mutex_);
            // Wakes for a waiting task or for a stop; a stop wins, so a worker leaves even when
            // tasks are still queued.
            workToDo_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            slot = std::move(waiting_.front());
            waiting_.pop_front();
        }
        // Called by the task after each chunk: it records the size under the lock and wakes the
        // caller only if this task is the oldest; false tells the task to give up.
        const Advance advance = [&](std::size_t bytes) {
            std::lock_guard lock(mutex_);
            if (stopping_ || abortFlag_.load())
                return false;
            slot->chunks.push_back(bytes);
            tellIfOldest(*slot);
            return true;
        };
        std::exception_ptr failure;
        try {
            // The task runs outside the lock so that the workers decode in parallel; only
            // `advance` and the completion step take the lock.
            slot->task(advance);
        } catch (...) {
            failure = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            slot->failure = failure;
            // `failure` and `finished` are set together under the lock, so the caller never sees a
            // finished task without its failure.
            slot->finished = true;
            tellIfOldest(*slot);
        }
    }
}

void DecodeQueue::tellIfOldest(const Slot& slot) {
    // The caller looks at a new oldest task's state before it waits, so news of the others can
    // wait until then.
    if (!ordered_.empty() && ordered_.front().get() == &slot)
        news_.notify_one();
}

} // namespace zw
