// Runs the decoding of extracted entries on worker threads while the calling thread takes their
// news back strictly in the order the entries were handed in. A task reports each chunk it has
// written through its `advance` hook; the calling thread receives those chunk sizes, in order,
// for the oldest task only, so that it can send every callback itself. At most a fixed number
// of tasks is in flight. Destroying the queue stops the workers within a chunk's work: `advance`
// answers false from then on, and tasks not yet started never run.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace zw {

class DecodeQueue {
public:
    // Answers false when the task must give up (the queue stops, or `abortFlag` is raised).
    using Advance = std::function<bool(std::size_t bytes)>;
    using Task = std::function<void(const Advance& advance)>;

    DecodeQueue(unsigned threads, std::size_t maxInFlight, const std::atomic<bool>& abortFlag);
    ~DecodeQueue();
    DecodeQueue(const DecodeQueue&) = delete;
    DecodeQueue& operator=(const DecodeQueue&) = delete;

    bool full() const;
    bool empty() const;
    void push(Task task);

    // What the oldest task has done since the last look: the chunks it has written, and whether
    // it is finished. Waits until there is news, or briefly, so that the caller can look at its
    // abort flag now and then. What the task threw is thrown here.
    struct News {
        std::vector<std::size_t> chunks;
        bool finished = false;
    };
    News waitOldest();
    // Forgets the oldest task once waitOldest() has reported it finished.
    void popOldest();

private:
    struct Slot {
        Task task;
        std::vector<std::size_t> chunks;
        bool finished = false;
        std::exception_ptr failure;
    };
    void stop();
    void work();
    // Under the lock: wakes the caller when `slot` is the one it waits for.
    void tellIfOldest(const Slot& slot);

    std::size_t maxInFlight_;
    const std::atomic<bool>& abortFlag_;
    mutable std::mutex mutex_;
    std::condition_variable workToDo_;          // for the workers: a task waits, or the queue stops
    std::condition_variable news_;              // for the caller: the oldest task has news
    std::deque<std::shared_ptr<Slot>> ordered_; // every task in flight, oldest first
    std::deque<std::shared_ptr<Slot>> waiting_; // tasks no worker has taken yet
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace zw
