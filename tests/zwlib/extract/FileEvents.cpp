/*
 * Records successful renames and folder syncs, in the order they happen. The test program defines
 * renameat and fsync itself, and each one finds the system's function through dlsym(RTLD_NEXT) and
 * forwards the call to it. The events go into one mutex-guarded list, which clearFileEvents
 * empties and folderSyncedAfterRename scans.
 */
#include "FileEvents.h"

#include <dlfcn.h>
#include <filesystem>
#include <limits.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct FileEvent {
    bool renamed; // else a folder was synced
    std::string path;
};

std::mutex eventsMutex;
std::vector<FileEvent> events;

// readlink does not end its text with a null, hence the explicit length; a failed lookup gives an
// empty path.
std::string pathOf(int fd) {
    char text[PATH_MAX];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = ::readlink(link.c_str(), text, sizeof text);
    return n > 0 ? std::string(text, size_t(n)) : std::string();
}

void note(bool renamed, std::string path) {
    std::lock_guard lock(eventsMutex);
    events.push_back({renamed, std::move(path)});
}

template <typename Function> Function* next(const char* name) {
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) {
    static auto* const real = next<int(int, const char*, int, const char*)>("renameat");
    const int result = real(fromFolder, from, toFolder, to);
    // The destination name is relative to toFolder, so that folder's own path goes in front of it.
    if (result == 0)
        note(true, pathOf(toFolder) + "/" + to);
    return result;
}

extern "C" int fsync(int fd) {
    static auto* const real = next<int(int)>("fsync");
    // Checked before the call is forwarded; only folders are noted, and syncs of plain files pass
    // through unrecorded.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode))
        note(false, pathOf(fd));
    return real(fd);
}

namespace zwtest {

void clearFileEvents() {
    std::lock_guard lock(eventsMutex);
    events.clear();
}

bool folderSyncedAfterRename(const std::string& file) {
    const std::string folder = std::filesystem::path(file).parent_path().string();
    std::lock_guard lock(eventsMutex);
    bool renamed = false, synced = false;
    for (const auto& event : events) {
        if (event.renamed && event.path == file) {
            renamed = true;
            // A later rename of the same file cancels any earlier sync: rename, sync, rename gives
            // false.
            synced = false;
        } else if (!event.renamed && event.path == folder) {
            synced = true;
        }
    }
    return renamed && synced;
}

} // namespace zwtest
