// Reads the files of an add and compresses them on worker threads, while the caller takes the
// compressed blocks back strictly in order. A reader thread cuts each file into blocks; the
// blocks in flight never hold more than a fixed memory budget, whatever the file sizes, and no
// more source files are open than the process can spare. The bytes produced depend only on the
// files and the level, never on the number of threads or on timing. Destroying the pipeline stops
// the reader and the workers within a block's work.
#pragma once

#include "BlockDeflate.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zw {

struct PipelineSource {
    std::filesystem::path path;
    bool store = false; // kept as it is: no deflate
};

class EntryPipeline {
public:
    // At most `maxOpenFiles` sources are open at once (each until the last of its blocks is
    // gone). One that cannot be opened for want of descriptors is tried once more when none is.
    EntryPipeline(std::vector<PipelineSource> sources, int level, unsigned threads, size_t budget,
                  size_t maxOpenFiles = kNoFileLimit);
    ~EntryPipeline();
    EntryPipeline(const EntryPipeline&) = delete;
    EntryPipeline& operator=(const EntryPipeline&) = delete;

    // The next block in source order, once compressed. Each source yields its blocks up to
    // one marked `last`, or a single `failed` job. Call release() when done with it.
    std::shared_ptr<BlockJob> next();
    // Gives a taken block's memory back to the budget.
    void release(BlockJob& job);

    // The most memory the blocks in flight held at once.
    size_t peakInFlight() const;

    // The number of workers an add uses: ZWLIB_THREADS when set, else every core.
    static unsigned defaultThreads();
    // ZWLIB_THREADS, when it is set to a number the library takes.
    static std::optional<unsigned> threadsAsked();
    static constexpr size_t kDefaultBudget = 48u << 20;
    static constexpr size_t kNoFileLimit = size_t(-1);

private:
    void stop();
    void readAll();
    void readSource(size_t index);
    bool reserve(size_t cost);
    // A source file that counts as open until the last block reading from it is gone; waits
    // until the pipeline may open one more.
    std::shared_ptr<InputFile> countedFile();
    // Waits until no source file is open; false when the pipeline stops.
    bool noFileOpen();
    void submit(std::shared_ptr<BlockJob> job, bool compress);
    void work();

    std::vector<PipelineSource> sources_;
    int level_;
    size_t budget_;
    size_t maxOpenFiles_;

    // Before the blocks: a block's source file counts itself out under them when it closes.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::shared_ptr<BlockJob>> ordered_; // every block, in source order
    std::deque<std::shared_ptr<BlockJob>> waiting_; // blocks no worker has taken yet
    size_t inFlight_ = 0;
    size_t peak_ = 0;
    size_t openFiles_ = 0;
    bool stopping_ = false;
    bool readerDone_ = false;
    std::exception_ptr failure_;

    std::vector<std::thread> workers_;
    std::thread reader_;
};

} // namespace zw
