#include "FileSystem.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zw {
namespace {

constexpr size_t kWriteBuffer = 256 * 1024;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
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
}

void OutputFile::createUniqueIn(const std::filesystem::path& folder, const std::string& prefix,
                                uint32_t mode) {
    std::random_device random;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto candidate =
            folder / (prefix + std::to_string(random()) + std::to_string(attempt) + ".tmp");
        fd_ = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     mode_t(mode));
        if (fd_ >= 0) {
            path_ = candidate;
            return;
        }
        if (errno != EEXIST)
            throwErrno("create " + candidate.string());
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

void OutputFile::sync() {
    flush();
    if (::fsync(fd_) != 0)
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

std::filesystem::path folderOf(const std::filesystem::path& file) {
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (::rename(from.c_str(), to.c_str()) != 0)
        throwErrno("rename to " + to.string());
    const int dirFd = ::open(folderOf(to).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

void setModified(const std::filesystem::path& path, std::time_t when) {
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = when;
    times[1].tv_nsec = 0;
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

bool removeSource(const std::filesystem::path& path, bool toTrash) {
    if (toTrash)
        return QFile::moveToTrash(QFile::decodeName(path.c_str()));
    return ::unlink(path.c_str()) == 0;
}

} // namespace zw
