/*
 * Opens a file read-only and reads it at explicit offsets with pread, retrying interrupted reads.
 */
#include "ArchiveFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zwlib {

ArchiveFile::~ArchiveFile() {
    close();
}

std::optional<uint64_t> ArchiveFile::open(const std::filesystem::path& path) {
    // Any earlier descriptor is closed first, so reopening does not leak it.
    close();
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || st.st_size < 0) {
        close();
        return std::nullopt;
    }
    return uint64_t(st.st_size);
}

void ArchiveFile::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

std::size_t ArchiveFile::readAt(uint64_t offset, void* buffer, std::size_t n) const {
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd_, bytes + done, n - done, off_t(offset + done));
        // An interrupted read is retried. A zero return means end of file and an error stops the
        // loop, so the count returned may be short.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += std::size_t(got);
    }
    return done;
}

} // namespace zwlib
