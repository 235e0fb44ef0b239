// An archive opened for reading at given offsets. Each read names its own offset, so the
// workers of an extract and the calling thread read side by side without sharing a position.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

namespace zwlib {

class ArchiveFile {
public:
    ArchiveFile() = default;
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    // The file's size when it could be opened; nothing else when not.
    std::optional<uint64_t> open(const std::filesystem::path& path);
    void close();
    // Reads up to n bytes from `offset` on; fewer only where the file ends or a read fails.
    std::size_t readAt(uint64_t offset, void* buffer, std::size_t n) const;

private:
    int fd_ = -1;
};

} // namespace zwlib
