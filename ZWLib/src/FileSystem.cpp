#include "FileSystem.h"

#include "DesktopTrash.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zw {
namespace {

constexpr size_t kWriteBuffer = 256 * 1024;
constexpr const char* kTemporaryEnd = ".tmp";
// Extracted files keep at most this much of their name in their temporary name, so that a name
// near the file system's limit still gets one.
constexpr size_t kExtractStemLength = 100;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Makes a rename into the folder of `file` durable.
void syncFolderOf(const std::filesystem::path& file) {
    const int dirFd = ::open(folderOf(file).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

FileInfo fromStat(const struct stat& st) {
    FileInfo info;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    info.size = info.isRegular ? uint64_t(st.st_size) : 0;
    info.modified = st.st_mtime;
    info.mode = uint32_t(st.st_mode);
    info.device = uint64_t(st.st_dev);
    info.inode = uint64_t(st.st_ino);
    return info;
}

} // namespace

std::optional<FileInfo> linkInfo(const std::filesystem::path& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<FileInfo> targetInfo(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), info_(other.info_), error_(std::move(other.error_)) {
    other.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        info_ = other.info_;
        error_ = std::move(other.error_);
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO that slipped in after the walk must not hang the command.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        error_ = std::generic_category().message(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    info_ = fromStat(st);
    return true;
}

size_t InputFile::read(void* buffer, size_t size) {
    while (true) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return size_t(n);
        if (errno != EINTR)
            throw SourceReadError(errno, std::generic_category(), "read");
    }
}

void InputFile::rewind() {
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        throw SourceReadError(errno, std::generic_category(), "seek");
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    if (lock_ >= 0)
        ::close(lock_);
}

void OutputFile::createUniqueIn(const std::filesystem::path& folder, const std::string& prefix,
                                uint32_t mode) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            folder / (prefix + std::to_string(random()) + std::to_string(attempt) + ".tmp");
        const int fd = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                              mode_t(mode));
        if (fd < 0) {
            if (errno != EEXIST)
                throwErrno("create " + candidate.string());
            continue;
        }
        // A clean-up that took the new file before the lock did removes it: the name is then
        // left to that clean-up and another one is tried.
        struct stat opened {};
        struct stat named {};
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
            ::lstat(candidate.c_str(), &named) != 0 || opened.st_ino != named.st_ino ||
            opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock < 0) {
            const int error = errno;
            ::unlink(candidate.c_str());
            ::close(fd);
            errno = error;
            throwErrno("lock " + candidate.string());
        }
        fd_ = fd;
        lock_ = lock;
        path_ = candidate;
        return;
    }
    throwErrno("create a temporary file in " + folder.string());
}

void OutputFile::flush() {
    size_t done = 0;
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("write");
        }
        done += size_t(n);
    }
    buffer_.clear();
}

void OutputFile::write(const void* data, size_t size) {
    if (buffer_.size() + size > kWriteBuffer)
        flush();
    if (size >= kWriteBuffer) {
        buffer_.assign(static_cast<const char*>(data), size);
        flush();
    } else {
        buffer_.append(static_cast<const char*>(data), size);
    }
    position_ += size;
}

void OutputFile::patch(uint64_t offset, const void* data, size_t size) {
    flush();
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd_, bytes + done, size - done, off_t(offset + done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throwErrno("write");
        }
        done += size_t(n);
    }
}

void OutputFile::truncate(uint64_t size) {
    flush();
    if (::ftruncate(fd_, off_t(size)) != 0 || ::lseek(fd_, off_t(size), SEEK_SET) < 0)
        throwErrno("truncate");
    position_ = size;
}

void OutputFile::setMode(uint32_t mode) {
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0)
        throwErrno("chmod");
}

void OutputFile::setModified(std::filesystem::file_time_type when) {
    flush();
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(when).time_since_epoch());
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    times[1].tv_nsec = long((since % std::chrono::seconds(1)).count());
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000L;
    }
    if (::futimens(fd_, times) != 0)
        throwErrno("set the time");
}

void OutputFile::sync() {
    flush();
    if (::fsync(fd_) != 0)
        throwErrno("sync");
}

void OutputFile::syncData() {
    flush();
    if (::fdatasync(fd_) != 0)
        throwErrno("sync");
}

void OutputFile::close() {
    if (fd_ < 0)
        return;
    flush();
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throwErrno("close");
}

std::string archiveTemporaryPrefix(const std::filesystem::path& target) {
    return "." + target.filename().string() + ".";
}

std::string extractTemporaryPrefix(const std::filesystem::path& destination) {
    return "." + destination.filename().string().substr(0, kExtractStemLength) + ".zw-";
}

// prefix + digits + ".tmp", with `prefix` the part before the digits.
bool isTemporaryName(const std::string& name, const std::string& prefix) {
    const size_t endLength = std::strlen(kTemporaryEnd);
    if (name.size() <= prefix.size() + endLength || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - endLength, endLength, kTemporaryEnd) != 0)
        return false;
    return std::all_of(name.begin() + long(prefix.size()), name.end() - long(endLength),
                       [](char c) { return c >= '0' && c <= '9'; });
}

bool isTemporaryName(const std::string& name) {
    // "." + a name + "." or ".zw-" + digits + ".tmp"
    const std::string_view end(kTemporaryEnd);
    if (!name.starts_with('.') || !name.ends_with(end))
        return false;
    const std::string_view stem = std::string_view(name).substr(0, name.size() - end.size());
    const size_t lastOther = stem.find_last_not_of("0123456789");
    if (lastOther == std::string_view::npos || lastOther + 1 == stem.size())
        return false;
    const std::string_view before = stem.substr(0, lastOther + 1);
    for (const std::string_view marker : {std::string_view(".zw-"), std::string_view(".")}) {
        if (before.size() > marker.size() + 1 && before.ends_with(marker))
            return true;
    }
    return false;
}

bool removeUnlessHeld(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat opened {};
    struct stat named {};
    // Whoever writes a temporary file holds its lock until the file is renamed or removed.
    const bool removable = ::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &opened) == 0 &&
                           S_ISREG(opened.st_mode) && ::lstat(path.c_str(), &named) == 0 &&
                           opened.st_ino == named.st_ino && opened.st_dev == named.st_dev &&
                           ::unlink(path.c_str()) == 0;
    ::close(fd);
    return removable;
}

void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        if (isTemporaryName(it->path().filename().string(), prefix))
            removeUnlessHeld(it->path());
    }
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwErrno("rename to " + to.string());
    syncFolderOf(to);
}

void setModified(const std::filesystem::path& path, std::time_t when) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

std::string removeSource(const std::filesystem::path& path, bool toTrash) {
    if (toTrash) {
        std::error_code ec;
        const auto outcome = desktoptrash::moveToTrash(std::filesystem::absolute(path, ec));
        return outcome.trashed ? std::string() : outcome.problem;
    }
    if (::unlink(path.c_str()) != 0)
        return std::generic_category().message(errno);
    return {};
}

ArchiveLock::~ArchiveLock() {
    if (fd_ >= 0)
        ::close(fd_);
}

bool ArchiveLock::acquire(const std::filesystem::path& archive) {
    // An add that finished between our open and our lock has renamed a new archive over the file
    // we locked: the lock must then be taken on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = ::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat locked {};
        struct stat named {};
        if (::fstat(fd, &locked) == 0 && ::stat(archive.c_str(), &named) == 0 &&
            locked.st_ino == named.st_ino && locked.st_dev == named.st_dev) {
            fd_ = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

bool placeNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        syncFolderOf(to);
        return true;
    }
    if (errno == EEXIST)
        return false;
    if (errno != EINVAL && errno != ENOSYS)
        throwErrno("rename to " + to.string());
#endif
    // A file system without that rename: a hard link is made only where nothing is; without
    // hard links either, the last resort is to look first.
    if (::link(from.c_str(), to.c_str()) == 0) {
        ::unlink(from.c_str());
    } else if (errno == EEXIST || linkInfo(to)) {
        return false;
    } else if (::rename(from.c_str(), to.c_str()) != 0) {
        throwErrno("rename to " + to.string());
    }
    syncFolderOf(to);
    return true;
}

std::filesystem::path followFinalLink(const std::filesystem::path& path) {
    const auto link = linkInfo(path);
    if (!link || !link->isSymlink)
        return path;
    std::error_code error;
    const auto real = std::filesystem::weakly_canonical(path, error);
    return error ? path : real;
}

} // namespace zw
