/*
 * Wraps POSIX calls for the archive library: stat queries that return FileInfo, an InputFile that
 * opens only regular files without blocking, and an OutputFile that creates an exclusive,
 * flock-held temporary file through a FolderHandle, buffers writes and renames itself only while
 * its name still leads to its own inode. Temporary names are a prefix, a random token and ".tmp".
 * isTemporaryName accepts exactly that form, so removeStaleTemporaries hands only matching names
 * to removeUnlessHeld. Once an OutputFile has failed, it keeps the errno and throws it again on
 * every later write. ArchiveLock and placeNewFile keep concurrent adds from replacing one
 * another's archive.
 */
#include "FileSystem.h"

#include "DesktopTrash.h"
#include "FolderHandle.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <string_view>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace zw {
namespace {

// Writes are gathered up to this size before one write call; a single write of this size or more
// is sent at once instead of being merged.
constexpr size_t kWriteBuffer = 256 * 1024;
constexpr std::string_view kTemporaryMarker = ".zw-";
constexpr size_t kTokenLength = 16; // hex digits
constexpr std::string_view kTemporaryEnd = ".tmp";
// The longest file name the file systems we write to take, in bytes.
constexpr size_t kNameLimit = 255;
// What a temporary name adds to the name it stands for.
constexpr size_t kTemporaryExtra =
    1 + kTemporaryMarker.size() + kTokenLength + kTemporaryEnd.size();

// 16 hex digits from a generator seeded once per thread from the system's random source.
std::string randomToken() {
    // Each thread gets its own generator, so no locking is needed. It is seeded by combining two
    // 32-bit random_device draws into 64 bits.
    thread_local std::mt19937_64 generator{[] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device();
    }()};
    static constexpr char kDigits[] = "0123456789abcdef";
    uint64_t value = generator();
    // Digits are taken from the lowest nibble upward, so the 16 digits use all 64 bits of one
    // draw.
    std::string token(kTokenLength, '0');
    for (char& digit : token) {
        digit = kDigits[value & 0xF];
        value >>= 4;
    }
    return token;
}

// Accepts exactly 16 lowercase hex characters, the alphabet randomToken uses, so an upper-case or
// shorter token does not count.
bool isToken(std::string_view text) {
    return text.size() == kTokenLength && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// "." + the name, cut at a character boundary where the whole temporary name would pass the limit.
std::string temporaryPrefix(const std::filesystem::path& standsFor) {
    std::string name = standsFor.filename().string();
    if (name.size() > kNameLimit - kTemporaryExtra) {
        // With 1 + 4 + 16 + 4 = 25 extra bytes, the name keeps at most 230 bytes. If byte 230 is a
        // UTF-8 continuation byte (10xxxxxx), the cut moves back to a lead or ASCII byte, so no
        // multibyte character is split and the whole name stays within 255.
        size_t cut = kNameLimit - kTemporaryExtra;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut;
        name.resize(cut);
    }
    return "." + name + std::string(kTemporaryMarker);
}

// Reads errno when it throws, so nothing may run between the failing call and this one;
// createUniqueIn restores errno for that reason.
[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// Makes a rename into the folder of `file` durable.
void syncFolderOf(const std::filesystem::path& file) {
    std::error_code error;
    // A folder that cannot be opened is passed over silently: the rename has already happened, and
    // only its durability is not pressed.
    if (const SharedFolder folder = openFolder(folderOf(file), error))
        folder->sync();
}

FileInfo fromStat(const struct stat& st) {
    FileInfo info;
    info.isDirectory = S_ISDIR(st.st_mode);
    info.isRegular = S_ISREG(st.st_mode);
    info.isSymlink = S_ISLNK(st.st_mode);
    // Only regular files report a size; directories, links and others report 0 whatever st_size
    // holds.
    info.size = info.isRegular ? uint64_t(st.st_size) : 0;
    info.modified = st.st_mtime;
    info.mode = uint32_t(st.st_mode);
    info.device = uint64_t(st.st_dev);
    info.inode = uint64_t(st.st_ino);
    return info;
}

} // namespace

// For callers that only need to know whether something is there; the reason is dropped.
std::optional<FileInfo> linkInfo(const std::filesystem::path& path) {
    std::error_code ignored;
    return linkInfo(path, ignored);
}

std::optional<FileInfo> linkInfo(const std::filesystem::path& path, std::error_code& error) {
    struct stat st {};
    // lstat makes a symbolic link describe itself, not its target. The error is cleared on
    // success, so a reused error_code carries no earlier failure.
    if (::lstat(path.c_str(), &st) != 0) {
        error.assign(errno, std::generic_category());
        return std::nullopt;
    }
    error.clear();
    return fromStat(st);
}

std::optional<FileInfo> targetInfo(const std::filesystem::path& path) {
    struct stat st {};
    // stat follows links, so a dangling link gives nothing, just as a missing path does.
    if (::stat(path.c_str(), &st) != 0)
        return std::nullopt;
    return fromStat(st);
}

std::optional<FileInfo> linkInfoIn(const std::filesystem::path& folder, const std::string& name) {
    std::error_code ignored;
    const SharedFolder open = openFolder(folder, ignored);
    struct stat st {};
    // fstatat resolves the name against the folder's descriptor. A folder that cannot be opened
    // gives nothing, the same as a missing name.
    if (!open || ::fstatat(open->native(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return std::nullopt;
    return fromStat(st);
}

InputFile::~InputFile() {
    if (fd_ >= 0)
        ::close(fd_);
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd_(other.fd_), info_(other.info_), error_(std::move(other.error_)),
      errorNumber_(other.errorNumber_) {
    // The source is left at -1, so only one destructor closes the descriptor.
    other.fd_ = -1;
}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    // Without this check, a self-move would close the descriptor it is about to keep.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        info_ = other.info_;
        error_ = std::move(other.error_);
        errorNumber_ = other.errorNumber_;
        other.fd_ = -1;
    }
    return *this;
}

bool InputFile::open(const std::filesystem::path& path) {
    // O_NONBLOCK: opening a FIFO that slipped in after the walk must not hang the command.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0) {
        // errorNumber_ is set only here; the not-regular case below fills error_ alone.
        errorNumber_ = errno;
        error_ = std::generic_category().message(errorNumber_);
        return false;
    }
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        error_ = "not a regular file";
        ::close(fd_);
        fd_ = -1;
        return false;
    }
    // Once the type is known, O_NONBLOCK is cleared so later reads block normally. A failing fcntl
    // is ignored.
    const int flags = ::fcntl(fd_, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
    info_ = fromStat(st);
    return true;
}

size_t InputFile::read(void* buffer, size_t size) {
    // Retries on EINTR. A short read is returned as it is, so callers loop until 0.
    while (true) {
        const ssize_t n = ::read(fd_, buffer, size);
        if (n >= 0)
            return size_t(n);
        if (errno != EINTR)
            throw SourceReadError(errno, std::generic_category(), "read");
    }
}

void InputFile::rewind() {
    // lseek returns the new offset, so anything but 0, including -1, counts as a failure.
    if (::lseek(fd_, 0, SEEK_SET) != 0)
        throw SourceReadError(errno, std::generic_category(), "seek");
}

OutputFile::~OutputFile() {
    if (fd_ >= 0)
        ::close(fd_);
    // The lock lives on the open file that lock_ shares with fd_, so it is released only when both
    // are closed.
    if (lock_ >= 0)
        ::close(lock_);
}

void OutputFile::createUniqueIn(const std::filesystem::path& folder, const std::string& prefix,
                                uint32_t mode) {
    std::error_code error;
    auto opened = openFolder(folder, error);
    if (!opened)
        throw std::system_error(error, "open the folder " + folder.string());
    createUniqueIn(std::move(opened), folder, prefix, mode);
}

void OutputFile::createUniqueIn(std::shared_ptr<const FolderHandle> folder,
                                const std::filesystem::path& shownFolder, const std::string& prefix,
                                uint32_t mode) {
    const int at = folder->native();
    // Up to 100 names are tried. EEXIST and a lost lock race move on to the next name, and any
    // other open error throws at once. After 100 misses it throws with whatever errno the last
    // attempt left.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string name = prefix + randomToken() + std::string(kTemporaryEnd);
        // O_CREAT with O_EXCL never takes an existing name, and O_NOFOLLOW refuses a link placed
        // there. The final mode is `mode` minus the creation mask.
        const int fd = ::openat(at, name.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode_t(mode));
        if (fd < 0) {
            if (errno != EEXIST)
                throwErrno("create " + (shownFolder / name).string());
            continue;
        }
        // A clean-up that took the new file before the lock did removes it: the name is then
        // left to that clean-up and another one is tried.
        struct stat opened {};
        // leadsTo compares what the name leads to now with the descriptor's device and inode, so
        // the file is kept only if the name still points at it after the lock.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &opened) != 0 ||
            !folder->leadsTo(name, uint64_t(opened.st_dev), uint64_t(opened.st_ino))) {
            ::close(fd);
            continue;
        }
        // The duplicate shares the open file and so the flock. close() can then release fd_ while
        // lock_ holds the lock until renameTo or the destructor.
        const int lock = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (lock < 0) {
            // Saved because unlinkat and close may overwrite errno before throwErrno reads it.
            const int error = errno;
            ::unlinkat(at, name.c_str(), 0);
            ::close(fd);
            errno = error;
            throwErrno("lock " + (shownFolder / name).string());
        }
        // Members are set only after every step has succeeded, so a throw leaves the object
        // untouched.
        fd_ = fd;
        lock_ = lock;
        folder_ = std::move(folder);
        name_ = name;
        device_ = uint64_t(opened.st_dev);
        inode_ = uint64_t(opened.st_ino);
        path_ = shownFolder / name;
        return;
    }
    throwErrno("create a temporary file in " + shownFolder.string());
}

bool OutputFile::stillNamed() const {
    // False when nothing was created yet (no folder) or when the name now leads to another device
    // or inode.
    return folder_ && folder_->leadsTo(name_, device_, inode_);
}

void OutputFile::renameTo(const std::string& name) {
    if (!stillNamed())
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                "its temporary file " + path_.string() +
                                    " was replaced by something else");
    // Both names resolve against the same open folder, not a path, so the file stays in the folder
    // it was made in.
    if (::renameat(folder_->native(), name_.c_str(), folder_->native(), name.c_str()) != 0)
        throwErrno("rename to " + name);
    // No clean-up takes a file by its final name: the lock has done its work.
    ::close(lock_);
    lock_ = -1;
    name_ = name;
    // For example, /a/.x.zw-<token>.tmp renamed to "x" becomes /a/x.
    path_ = path_.parent_path() / name;
}

void OutputFile::removeName() {
    if (stillNamed())
        ::unlinkat(folder_->native(), name_.c_str(), 0);
}

void OutputFile::checkUnfailed() const {
    if (failure_ != 0)
        throw std::system_error(failure_, std::generic_category(), failedStep_);
}

void OutputFile::failWith(const std::string& what) {
    // An errno of 0 becomes EIO so that failure_ is nonzero and checkUnfailed fires from then on.
    failure_ = errno != 0 ? errno : EIO;
    failedStep_ = what;
    // What the system took of the buffer stays in the file, and the rest never follows it: a
    // write after a partial one would put the whole buffer behind the part already written.
    buffer_.clear();
    throw std::system_error(failure_, std::generic_category(), what);
}

void OutputFile::flush() {
    checkUnfailed();
    size_t done = 0;
    // Loops over partial writes and retries on EINTR. The buffer is cleared only after all of it
    // went out.
    while (done < buffer_.size()) {
        const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC; // the system took nothing, and would take nothing again
            failWith("write");
        }
        done += size_t(n);
    }
    buffer_.clear();
}

void OutputFile::write(const void* data, size_t size) {
    checkUnfailed();
    // With 200 KiB buffered, a write of 100 KiB first flushes the 200 and then buffers the 100. A
    // write of 300 KiB flushes what is buffered and then writes the 300 directly. position_ counts
    // accepted bytes, buffered ones included, and does not move when a flush throws.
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
    // The buffer goes out first. Otherwise a patch of bytes still buffered would be overwritten by
    // the later flush.
    flush();
    const auto* bytes = static_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        // pwrite does not move the descriptor's offset, so later writes still append at the end.
        const ssize_t n = ::pwrite(fd_, bytes + done, size - done, off_t(offset + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            failWith("write");
        }
        done += size_t(n);
    }
}

void OutputFile::truncate(uint64_t size) {
    flush();
    // The offset moves too. After 500 bytes, truncate(100) leaves a 100-byte file, and the next
    // write lands at offset 100 with position 100.
    if (::ftruncate(fd_, off_t(size)) != 0 || ::lseek(fd_, off_t(size), SEEK_SET) < 0)
        failWith("truncate");
    position_ = size;
}

void OutputFile::setMode(uint32_t mode) {
    // 07777 keeps the permission bits plus setuid, setgid and sticky, and drops the file-type bits
    // a FileInfo::mode carries. A failure here throws but is not recorded as a failure of writing.
    if (::fchmod(fd_, mode_t(mode & 07777)) != 0)
        throwErrno("chmod");
}

void OutputFile::setModified(std::filesystem::file_time_type when) {
    flush();
    const auto since = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::file_clock::to_sys(when).time_since_epoch());
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time as it is.
    times[0].tv_nsec = UTIME_OMIT;
    times[1].tv_sec = std::chrono::duration_cast<std::chrono::seconds>(since).count();
    times[1].tv_nsec = long((since % std::chrono::seconds(1)).count());
    // Times before 1970 give a negative remainder. -1.5 s gives -1 s and -500000000 ns, which
    // becomes -2 s and 500000000 ns.
    if (times[1].tv_nsec < 0) {
        times[1].tv_sec -= 1;
        times[1].tv_nsec += 1000000000L;
    }
    if (::futimens(fd_, times) != 0)
        throw TimeNotKept(errno, std::generic_category(), "set the time");
}

void OutputFile::sync() {
    flush();
    // A failed sync may have lost written pages, and a second sync would not say so again.
    if (::fsync(fd_) != 0)
        failWith("sync");
}

void OutputFile::syncData() {
    flush();
    // Recorded as a failure for the same reason as sync above.
    if (::fdatasync(fd_) != 0)
        failWith("sync");
}

void OutputFile::close() {
    if (fd_ < 0)
        return;
    flush();
    const int fd = fd_;
    // fd_ is cleared before close, so a failed close is never retried and the destructor does not
    // close the descriptor again. lock_ stays open. If the flush throws, fd_ stays open.
    fd_ = -1;
    if (::close(fd) != 0)
        failWith("close");
}

// Both prefixes have the same form, so one isTemporaryName recognises the temporaries of archives
// and of extracted files.
std::string archiveTemporaryPrefix(const std::filesystem::path& target) {
    return temporaryPrefix(target);
}

std::string extractTemporaryPrefix(const std::filesystem::path& destination) {
    return temporaryPrefix(destination);
}

bool isTemporaryName(const std::string& name, const std::string& prefix) {
    // The length must match exactly. With the prefix ".a.zw-" (6 bytes), only names of 26 bytes
    // qualify.
    return name.size() == prefix.size() + kTokenLength + kTemporaryEnd.size() &&
           name.starts_with(prefix) && name.ends_with(kTemporaryEnd) &&
           isToken(std::string_view(name).substr(prefix.size(), kTokenLength));
}

bool isTemporaryName(const std::string& name) {
    // "." + at least one character + ".zw-" + the token + ".tmp"
    const size_t tail = kTemporaryMarker.size() + kTokenLength + kTemporaryEnd.size();
    // The prefix is taken as everything before the token and ".tmp" and must end in ".zw-".
    // ".a.zw-<token>.tmp" (26 bytes) passes, while ".zw-<token>.tmp" (25 bytes) is too short
    // because the stood-for name would be empty.
    if (name.size() < 2 + tail || !name.starts_with('.'))
        return false;
    return isTemporaryName(name,
                           name.substr(0, name.size() - kTokenLength - kTemporaryEnd.size())) &&
           std::string_view(name).substr(name.size() - tail).starts_with(kTemporaryMarker);
}

uint32_t creationMask() {
    // Read from the process's status where the system shows it: setting and restoring the mask
    // would change it for a moment for every thread of the program.
    std::ifstream status("/proc/self/status");
    // The value after "Umask:" is read as octal; strtoul skips the spaces before it. The fallback
    // below is used only when no such line is found.
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("Umask:"))
            return uint32_t(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return uint32_t(mask);
}

void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& prefix) {
    std::error_code error;
    // A folder that cannot be opened means there is nothing to remove.
    const SharedFolder opened = openFolder(folder, error);
    if (!opened)
        return;
    for (const std::string& name : opened->names())
        if (isTemporaryName(name, prefix))
            opened->removeUnlessHeld(name);
}

std::filesystem::path folderOf(const std::filesystem::path& file) {
    // "a.zip" gives ".", and "dir/a.zip" gives "dir".
    return file.parent_path().empty() ? std::filesystem::path(".") : file.parent_path();
}

void replaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename replaces `to` in one step.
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
        // The trash is given an absolute path. Success returns an empty string and failure returns
        // the trash's message.
        const auto outcome = desktoptrash::moveToTrash(std::filesystem::absolute(path, ec));
        return outcome.trashed ? std::string() : outcome.problem;
    }
    if (::unlink(path.c_str()) != 0)
        return std::generic_category().message(errno);
    return {};
}

ArchiveLock::~ArchiveLock() {
    // Closing the descriptor releases the flock.
    if (fd_ >= 0)
        ::close(fd_);
}

bool ArchiveLock::acquire(const std::filesystem::path& archive) {
    // An add that finished between our open and our lock has renamed a new archive over the file
    // we locked: the lock must then be taken on the new one.
    for (int attempt = 0; attempt < 100; ++attempt) {
        // Any open failure, not only a missing file, returns true with nothing held.
        const int fd = ::open(archive.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            return true;
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        struct stat locked {};
        struct stat named {};
        // If the path now names another inode, the lock is dropped and the file is opened again,
        // up to 100 times; after that it returns false.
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
    // RENAME_NOREPLACE fails with EEXIST instead of replacing. EINVAL and ENOSYS, where the file
    // system or kernel lacks this rename, fall through to the link path.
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
        // Something already at `to`, seen through EEXIST or by looking, means nothing is moved.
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
    // weakly_canonical resolves every link along the path, not only the last, and returns an
    // absolute path. On error the path is returned unchanged.
    const auto real = std::filesystem::weakly_canonical(path, error);
    return error ? path : real;
}

} // namespace zw
