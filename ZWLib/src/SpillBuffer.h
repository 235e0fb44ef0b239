// Bytes of one entry on their way into the archive: kept in memory while small, moved to an
// unnamed scratch file beside the archive when they grow. Each entry owns its own buffer, so
// entries can be prepared independently of the order in which they are appended.
#pragma once

#include "FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace zw {

class SpillBuffer {
public:
    explicit SpillBuffer(std::filesystem::path scratchFolder);

    void append(const uint8_t* data, size_t size);
    uint64_t size() const { return size_; }
    void clear();
    // Hands the bytes over in order, in chunks.
    void forEachChunk(const std::function<void(uint8_t*, size_t)>& consume);

private:
    std::filesystem::path scratchFolder_;
    std::vector<uint8_t> memory_;
    std::unique_ptr<OutputFile> scratch_;
    uint64_t size_ = 0;
};

} // namespace zw
