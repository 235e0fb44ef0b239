// Compresses one source file into its own buffer: deflate at the asked level (zlib), or stored
// when the level is 0, the name has a store suffix, or deflate does not make the data smaller.
#pragma once

#include "FileSystem.h"
#include "SpillBuffer.h"

#include <cstdint>
#include <functional>

namespace zw {

struct EncodedEntry {
    uint16_t method = 0;
    uint32_t crc32 = 0;
    uint64_t sourceSize = 0;
    SpillBuffer data;

    explicit EncodedEntry(std::filesystem::path scratchFolder) : data(std::move(scratchFolder)) {}
};

// `progress` receives the source bytes read, chunk by chunk, once per byte of the file.
void encodeEntry(InputFile& source, int level, bool storeOnly, EncodedEntry& out,
                 const std::function<void(uint64_t)>& progress);

} // namespace zw
