#include "FullDisk.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <optional>
#include <regex>
#include <unistd.h>

namespace {

std::mutex diskMutex;
std::string armedFolder; // empty while no disk is armed
uint64_t freeBytes = 0;
bool refused = false;

// The disk full for a moment: the writes still to come into the files it names.
enum class Moment { Idle, CutShort, Refuse, RefuseSync, Passed };
std::string momentFolder;
std::regex momentName;
uint64_t momentTaken = 0;
Moment moment = Moment::Idle;
bool momentPassed = false;

// The path of the file the descriptor is open on; empty when the system does not say.
std::string pathOf(int fd) {
    char text[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

bool isBelow(const std::string& path, const std::string& folder) {
    return path.starts_with(folder + "/");
}

// How many of `wanted` bytes the momentarily full disk takes, when the file is one it names.
bool isMomentsFile(const std::string& path) {
    return isBelow(path, momentFolder) &&
           std::regex_search(path.substr(path.rfind('/') + 1), momentName);
}

std::optional<size_t> grantForAMoment(const std::string& path, size_t wanted) {
    if ((moment != Moment::CutShort && moment != Moment::Refuse) || !isMomentsFile(path))
        return std::nullopt;
    if (moment == Moment::CutShort) {
        moment = Moment::Refuse;
        return size_t(std::min<uint64_t>(wanted, momentTaken));
    }
    moment = Moment::Passed;
    momentPassed = true;
    return 0;
}

// How many of `wanted` bytes the disk takes; 0 with errno set when it is full.
size_t grant(int fd, size_t wanted) {
    std::lock_guard lock(diskMutex);
    const bool momentWrites = moment == Moment::CutShort || moment == Moment::Refuse;
    if (wanted == 0 || (armedFolder.empty() && !momentWrites))
        return wanted;
    const std::string path = pathOf(fd);
    if (const auto granted = grantForAMoment(path, wanted)) {
        if (*granted == 0)
            errno = ENOSPC;
        return *granted;
    }
    if (armedFolder.empty() || !isBelow(path, armedFolder))
        return wanted;
    if (freeBytes == 0) {
        refused = true;
        errno = ENOSPC;
        return 0;
    }
    const size_t granted = size_t(std::min<uint64_t>(wanted, freeBytes));
    freeBytes -= granted;
    return granted;
}

// True when the sync of the file is to fail, with errno set.
bool refuseSync(int fd) {
    std::lock_guard lock(diskMutex);
    if (moment != Moment::RefuseSync || !isMomentsFile(pathOf(fd)))
        return false;
    moment = Moment::Passed;
    momentPassed = true;
    errno = ENOSPC;
    return true;
}

} // namespace

extern "C" int fsync(int fd) {
    static auto* const real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
    return refuseSync(fd) ? -1 : real(fd);
}

extern "C" int fdatasync(int fd) {
    static auto* const real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
    return refuseSync(fd) ? -1 : real(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static auto* const real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    const size_t granted = grant(fd, size);
    if (granted == 0 && size > 0)
        return -1;
    return real(fd, data, granted);
}

extern "C" ssize_t pwrite(int fd, const void* data, size_t size, off_t offset) {
    static auto* const real = reinterpret_cast<ssize_t (*)(int, const void*, size_t, off_t)>(
        ::dlsym(RTLD_NEXT, "pwrite"));
    const size_t granted = grant(fd, size);
    if (granted == 0 && size > 0)
        return -1;
    return real(fd, data, granted, offset);
}

namespace zwtest {

FullDisk::FullDisk(const std::string& folder, uint64_t bytes) {
    std::lock_guard lock(diskMutex);
    armedFolder = folder;
    freeBytes = bytes;
    refused = false;
}

FullDisk::~FullDisk() {
    std::lock_guard lock(diskMutex);
    armedFolder.clear();
}

bool FullDisk::filled() {
    std::lock_guard lock(diskMutex);
    return refused;
}

MomentarilyFullDisk::MomentarilyFullDisk(const std::string& folder, const std::string& name,
                                         FullAt at, uint64_t taken) {
    std::lock_guard lock(diskMutex);
    momentFolder = folder;
    momentName = std::regex(name);
    momentTaken = taken;
    moment = at == FullAt::Write ? Moment::CutShort : Moment::RefuseSync;
    momentPassed = false;
}

MomentarilyFullDisk::~MomentarilyFullDisk() {
    std::lock_guard lock(diskMutex);
    moment = Moment::Idle;
}

bool MomentarilyFullDisk::passed() {
    std::lock_guard lock(diskMutex);
    return momentPassed;
}

} // namespace zwtest
