// One block of a source file and its compressed form. A large file is cut into blocks that are
// compressed independently and joined again: every block but the last ends on a byte boundary
// with an empty stored block, is primed with the 32 KiB before it, and leaves the final-block
// bit clear, so the joined blocks form one valid deflate stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zw {

class InputFile;

constexpr size_t kBlockSize = 256 * 1024;
constexpr size_t kDeflateWindow = 32 * 1024;

struct BlockJob {
    size_t item = 0;
    bool last = false;   // the item's final block
    bool failed = false; // the item's file could not be read; `error` says why
    std::string error;
    std::vector<uint8_t> dictionary; // the previous block's final bytes
    std::vector<uint8_t> input;
    uint64_t inputSize = 0; // kept after `input` is released
    std::vector<uint8_t> output;
    uint32_t crc32 = 0;
    size_t budgetCost = 0;
    bool done = false;
    std::shared_ptr<InputFile> file; // the open source, for its facts and a second pass
};

// Compresses `job.input` into `job.output` (kept as it is when `level` is 0) and takes its
// CRC-32. Each worker owns one, so that its deflate state is set up once, not per block.
class BlockDeflater {
public:
    explicit BlockDeflater(int level);
    ~BlockDeflater();
    BlockDeflater(const BlockDeflater&) = delete;
    BlockDeflater& operator=(const BlockDeflater&) = delete;

    void run(BlockJob& job);

private:
    int level_;
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// The worst-case bytes a block of `inputSize` occupies while in flight.
size_t blockBudgetCost(size_t inputSize);

} // namespace zw
