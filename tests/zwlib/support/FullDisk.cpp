#include "FullDisk.h"

#include <algorithm>
#include <cerrno>
#include <dlfcn.h>
#include <limits.h>
#include <mutex>
#include <unistd.h>

namespace {

std::mutex diskMutex;
std::string armedFolder; // empty while no disk is armed
uint64_t freeBytes = 0;
bool refused = false;

bool isBelowArmedFolder(int fd) {
    char text[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    return n > 0 && std::string(text, size_t(n)).starts_with(armedFolder + "/");
}

// How many of `wanted` bytes the disk takes; 0 with errno set when it is full.
size_t grant(int fd, size_t wanted) {
    std::lock_guard lock(diskMutex);
    if (armedFolder.empty() || wanted == 0 || !isBelowArmedFolder(fd))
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

} // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static auto* const real =
        reinterpret_cast<ssize_t (*)(int, const void*, size_t)>(::dlsym(RTLD_NEXT, "write"));
    const size_t granted = grant(fd, size);
    if (granted == 0 && size > 0)
        return -1;
    return real(fd, data, granted);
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

} // namespace zwtest
