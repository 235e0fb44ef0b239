/*
 * Compresses one block of a split source file with a raw deflate stream that belongs to one worker
 * and is reset, not rebuilt, for each block, and takes the block's CRC-32 on the way. At level 0
 * no stream is created, and the input becomes the output unchanged.
 */
#include "BlockDeflate.h"

#include <new>
#include <stdexcept>
#include <zlib.h>

namespace zw {

struct BlockDeflater::Stream {
    z_stream z{};
};

BlockDeflater::BlockDeflater(int level) : level_(level) {
    if (level_ == 0)
        return;
    stream_ = std::make_unique<Stream>();
    // Raw deflate, as ZIP stores it (no zlib header).
    if (deflateInit2(&stream_->z, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
}

BlockDeflater::~BlockDeflater() {
    if (stream_)
        deflateEnd(&stream_->z);
}

// Example: a full 256 KiB block of 262144 bytes costs 524288 + 262 + 64 + 32768 = 557382 bytes.
size_t blockBudgetCost(size_t inputSize) {
    // Input, output (deflate's bound plus the flush marker) and the dictionary copy.
    return 2 * inputSize + inputSize / 1000 + 64 + kDeflateWindow;
}

void BlockDeflater::run(BlockJob& job) {
    job.inputSize = job.input.size();
    // The CRC is taken over the uncompressed input before the level-0 swap empties `input`.
    job.crc32 = uint32_t(crc32(crc32(0, nullptr, 0), job.input.data(), uInt(job.input.size())));
    if (level_ == 0) {
        job.output.swap(job.input);
        return;
    }
    z_stream& z = stream_->z;
    if (deflateReset(&z) != Z_OK)
        throw std::runtime_error("deflate failed");
    if (!job.dictionary.empty() &&
        deflateSetDictionary(&z, job.dictionary.data(), uInt(job.dictionary.size())) != Z_OK)
        throw std::runtime_error("deflate failed");
    // The 16 spare bytes past deflateBound leave room for the flush marker, so one deflate call
    // can take all the input; the check below relies on that.
    job.output.resize(deflateBound(&z, uLong(job.input.size())) + 16);
    z.next_in = job.input.data();
    z.avail_in = uInt(job.input.size());
    z.next_out = job.output.data();
    z.avail_out = uInt(job.output.size());
    // Only the item's last block is finished; the others are sync-flushed, which ends them on a
    // byte boundary and leaves the final-block bit clear.
    const int rc = deflate(&z, job.last ? Z_FINISH : Z_SYNC_FLUSH);
    if (rc != (job.last ? Z_STREAM_END : Z_OK) || z.avail_in != 0)
        throw std::runtime_error("deflate failed");
    job.output.resize(job.output.size() - z.avail_out);
    // Frees the input's memory as soon as the block is compressed, not when the job goes away;
    // `inputSize` keeps its length.
    std::vector<uint8_t>().swap(job.input);
}

} // namespace zw
