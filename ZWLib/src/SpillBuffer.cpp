/*
 * Keeps an entry's bytes in memory up to 8 MiB and in a scratch file after that, then hands them
 * back in order in 256 KiB chunks through forEachChunk.
 */
#include "SpillBuffer.h"

namespace zw {
namespace {

constexpr size_t kMemoryLimit = 8 * 1024 * 1024;
constexpr size_t kChunk = 256 * 1024;

} // namespace

SpillBuffer::SpillBuffer(std::filesystem::path scratchFolder)
    : scratchFolder_(std::move(scratchFolder)) {
}

void SpillBuffer::append(const uint8_t* data, size_t size) {
    // The switch happens once: the first append that would take the total past 8 MiB first moves
    // what memory holds into the scratch file, so the order is kept. A total of exactly 8 MiB
    // stays in memory.
    if (!scratch_ && memory_.size() + size > kMemoryLimit) {
        scratch_ = std::make_unique<OutputFile>();
        scratch_->createScratchIn(scratchFolder_);
        scratch_->write(memory_.data(), memory_.size());
        memory_.clear();
        memory_.shrink_to_fit();
    }
    if (scratch_)
        scratch_->write(data, size);
    else
        memory_.insert(memory_.end(), data, data + size);
    size_ += size;
}

void SpillBuffer::clear() {
    memory_.clear();
    // Dropping the scratch file means the next append starts in memory again.
    scratch_.reset();
    size_ = 0;
}

void SpillBuffer::forEachChunk(const std::function<void(uint8_t*, size_t)>& consume) {
    if (!scratch_) {
        for (size_t pos = 0; pos < memory_.size(); pos += kChunk)
            consume(memory_.data() + pos, std::min(kChunk, memory_.size() - pos));
        return;
    }
    std::vector<uint8_t> chunk(kChunk);
    for (uint64_t pos = 0; pos < size_;) {
        const size_t n = scratch_->readAt(pos, chunk.data(), chunk.size());
        // Getting no bytes before size_ are read means the file holds less than was written;
        // throwing ends what would otherwise be an endless loop.
        if (n == 0)
            throw std::runtime_error("scratch file shorter than written");
        consume(chunk.data(), n);
        pos += n;
    }
}

} // namespace zw
