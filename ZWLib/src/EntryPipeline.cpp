/*
 * Runs the add's compression as a producer and consumer pipeline around one mutex and one
 * condition variable. The reader thread cuts each source into blocks and waits in reserve() for
 * budget and in countedFile() for an open-file slot. It queues each block in both ordered_ and
 * waiting_, and the workers take blocks from waiting_ and mark them done. next() hands blocks to
 * the caller only from the front of ordered_, so output keeps source order whatever finishes
 * first. release() returns the budget, and stop() wakes and joins every thread.
 */
#include "EntryPipeline.h"

#include "Descriptors.h"
#include "FileSystem.h"
#include "Processors.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace zw {

EntryPipeline::EntryPipeline(std::vector<PipelineSource> sources, int level, unsigned threads,
                             size_t budget, size_t maxOpenFiles)
    : sources_(std::move(sources)), level_(level), budget_(budget),
      maxOpenFiles_(std::max<size_t>(1, maxOpenFiles)) {
    const unsigned count = std::max(1u, threads);
    // If starting a thread throws, stop() joins the threads already running before the rethrow;
    // destroying a joinable std::thread would end the process.
    try {
        for (unsigned i = 0; i < count; ++i)
            workers_.emplace_back([this] { work(); });
        reader_ = std::thread([this] { readAll(); });
    } catch (...) {
        stop();
        throw;
    }
}

EntryPipeline::~EntryPipeline() {
    stop();
}

void EntryPipeline::stop() {
    {
        std::lock_guard lock(mutex_);
        // Setting the flag under the lock before notify_all makes every wait predicate see it, so
        // no thread sleeps through the stop.
        stopping_ = true;
    }
    changed_.notify_all();
    if (reader_.joinable())
        reader_.join();
    for (auto& worker : workers_) {
        if (worker.joinable())
            worker.join();
    }
    workers_.clear();
}

std::optional<unsigned> EntryPipeline::threadsAsked() {
    if (const char* asked = std::getenv("ZWLIB_THREADS")) {
        const long n = std::strtol(asked, nullptr, 10);
        // Values outside 1..256 fall back, as does text strtol cannot read, which gives 0: "8"
        // yields 8, while "abc" and "300" yield nullopt.
        if (n >= 1 && n <= 256)
            return unsigned(n);
    }
    return std::nullopt;
}

unsigned EntryPipeline::defaultThreads() {
    return threadsAsked().value_or(usableProcessors());
}

size_t EntryPipeline::peakInFlight() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

// Waits until the budget has room for `cost`; false when the pipeline stops. A block always
// fits into an empty pipeline, so that a budget below one block still makes progress.
bool EntryPipeline::reserve(size_t cost) {
    std::unique_lock lock(mutex_);
    // With the 48 MiB default budget and 40 MiB in flight, a 16 MiB block waits until release()
    // frees enough.
    changed_.wait(lock, [&] { return stopping_ || inFlight_ == 0 || inFlight_ + cost <= budget_; });
    if (stopping_)
        return false;
    inFlight_ += cost;
    peak_ = std::max(peak_, inFlight_);
    return true;
}

std::shared_ptr<InputFile> EntryPipeline::countedFile() {
    {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || openFiles_ < maxOpenFiles_; });
        ++openFiles_;
    }
    // The deleter gives the slot back and wakes waiters, so a file counts as open while any block
    // job still shares it.
    return std::shared_ptr<InputFile>(new InputFile, [this](InputFile* file) {
        delete file;
        {
            std::lock_guard lock(mutex_);
            --openFiles_;
        }
        changed_.notify_all();
    });
}

bool EntryPipeline::noFileOpen() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return stopping_ || openFiles_ == 0; });
    return !stopping_;
}

void EntryPipeline::submit(std::shared_ptr<BlockJob> job, bool compress) {
    {
        std::lock_guard lock(mutex_);
        // Jobs that are not compressed, such as failure reports, are done at once and go only into
        // ordered_, where no worker sees them.
        if (!compress)
            job->done = true;
        ordered_.push_back(job);
        if (compress)
            waiting_.push_back(std::move(job));
    }
    changed_.notify_all();
}

void EntryPipeline::readAll() {
    try {
        for (size_t i = 0; i < sources_.size(); ++i) {
            readSource(i);
            std::lock_guard lock(mutex_);
            // Checking the flag after each source stops the reader between sources once the
            // pipeline is stopping.
            if (stopping_)
                break;
        }
    } catch (...) {
        std::lock_guard lock(mutex_);
        // A failure is recorded, not thrown, so next() can rethrow it on the caller's thread.
        failure_ = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        readerDone_ = true;
    }
    changed_.notify_all();
}

void EntryPipeline::readSource(size_t index) {
    auto file = countedFile();
    auto fail = [&](std::string error) {
        auto job = std::make_shared<BlockJob>();
        job->item = index;
        job->failed = true;
        job->error = std::move(error);
        // reserve(0) claims no budget, but it returns false once the pipeline stops, and then no
        // failure job is queued.
        if (reserve(0))
            submit(std::move(job), false);
    };
    bool opened = file->open(sources_[index].path);
    // Out of descriptors: the files in flight are written and closed first.
    if (!opened && isOutOfDescriptors(file->errorNumber())) {
        // This file's own slot is given up first; otherwise noFileOpen() would wait on it forever.
        file.reset();
        if (!noFileOpen())
            return;
        file = countedFile();
        opened = file->open(sources_[index].path);
    }
    if (!opened)
        return fail(file->errorText());
    std::vector<uint8_t> window; // the final bytes of the block before
    // One block is read ahead, so that the last one is known to be last.
    std::vector<uint8_t> current(kBlockSize);
    try {
        current.resize(file->read(current.data(), current.size()));
        while (true) {
            std::vector<uint8_t> following;
            // A short read means the end of the file, so no further block is read. An empty file
            // yields one empty block marked last, and a file of exactly kBlockSize yields a full
            // block marked last after the read ahead returns 0.
            if (current.size() == kBlockSize) {
                following.resize(kBlockSize);
                following.resize(file->read(following.data(), following.size()));
            }
            auto job = std::make_shared<BlockJob>();
            job->item = index;
            job->last = following.empty();
            // Every block is charged as a full block, even a short last one.
            job->budgetCost = blockBudgetCost(kBlockSize);
            if (!sources_[index].store && level_ != 0) {
                // The previous block's tail, up to kDeflateWindow bytes, becomes this block's
                // dictionary; a source's first block gets an empty one.
                job->dictionary = std::move(window);
                window.assign(current.end() - long(std::min(current.size(), kDeflateWindow)),
                              current.end());
            }
            job->input = std::move(current);
            // The shared file keeps this source counted as open until its last block job is gone.
            job->file = file;
            if (!reserve(job->budgetCost))
                return;
            submit(std::move(job), true);
            if (following.empty())
                return;
            current = std::move(following);
        }
    } catch (const SourceReadError& error) {
        fail(error.code().message());
    }
}

void EntryPipeline::work() {
    // Each worker keeps one stream for deflate and one for store-only files.
    std::unique_ptr<BlockDeflater> deflater;
    BlockDeflater storer(0);
    while (true) {
        std::shared_ptr<BlockJob> job;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
            if (stopping_)
                return;
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        try {
            // The deflate stream is made on the first deflate job, so a worker that only sees
            // stored sources never allocates it.
            if (sources_[job->item].store || level_ == 0) {
                storer.run(*job);
            } else {
                if (!deflater)
                    deflater = std::make_unique<BlockDeflater>(level_);
                deflater->run(*job);
            }
        } catch (...) {
            // A failed job is still marked done; next() checks failure_ first, so the caller gets
            // the exception rather than the block.
            std::lock_guard lock(mutex_);
            failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            job->done = true;
        }
        changed_.notify_all();
    }
}

std::shared_ptr<BlockJob> EntryPipeline::next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        // A block is handed out only when it is the front of ordered_ and done, which keeps source
        // order even when workers finish out of order.
        return failure_ || (!ordered_.empty() && ordered_.front()->done) ||
               (ordered_.empty() && readerDone_);
    });
    if (failure_)
        std::rethrow_exception(failure_);
    if (ordered_.empty())
        throw std::logic_error("no block left in the pipeline");
    auto job = std::move(ordered_.front());
    ordered_.pop_front();
    return job;
}

void EntryPipeline::release(BlockJob& job) {
    {
        std::lock_guard lock(mutex_);
        inFlight_ -= job.budgetCost;
        // Zeroing the cost makes a second release of the same job subtract nothing.
        job.budgetCost = 0;
    }
    // Swapping with an empty vector frees the output's capacity, which clear() would keep.
    std::vector<uint8_t>().swap(job.output);
    changed_.notify_all();
}

} // namespace zw
