/*
 * Copies each regular file of a source tree over its namesake in a target tree the way a careful
 * restore would: read whole, written to a hidden temporary beside the old file, flushed with
 * fdatasync, renamed over it, and then each distinct target folder flushed with fsync.
 * flushedReplace gathers and sorts the work, and onThreads hands out indices from a shared atomic
 * counter to a fixed pool, each thread reusing one buffer. The folder pass starts only after every
 * thread of the file pass has joined.
 */
#include "DiskFloor.h"

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <string>
#include <thread>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Work {
    fs::path from;
    fs::path folder; // the target's folder
    std::string name;
};

// False when the open fails or any read fails; the buffer is cleared only after a successful open.
bool readWhole(const fs::path& path, std::vector<char>& buffer) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    buffer.clear();
    char chunk[1 << 16];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        buffer.insert(buffer.end(), chunk, chunk + got);
    close(fd);
    // read returns 0 at end of file and a negative value on an error, which ends the loop early.
    return got == 0;
}

bool replace(const Work& work, std::vector<char>& buffer, size_t number) {
    if (!readWhole(work.from, buffer))
        return false;
    const int folder = open(work.folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    if (folder < 0)
        return false;
    // The item's index keeps names apart between threads: name "a.mbs" and number 7 give
    // ".a.mbs.floor-7.tmp"; O_EXCL fails the step if that name already exists.
    const std::string temporary = "." + work.name + ".floor-" + std::to_string(number) + ".tmp";
    const int fd = openat(folder, temporary.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
    bool ok = fd >= 0 && write(fd, buffer.data(), buffer.size()) == ssize_t(buffer.size()) &&
              fdatasync(fd) == 0;
    // The close runs whenever the open succeeded, even after a failed write, and a failing close
    // also fails the step.
    if (fd >= 0)
        ok = close(fd) == 0 && ok;
    // Renamed only once written, synced and closed; the rename replaces the old file within the
    // same folder.
    ok = ok && renameat(folder, temporary.c_str(), folder, work.name.c_str()) == 0;
    close(folder);
    return ok;
}

bool flushFolder(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && fsync(fd) == 0;
    if (fd >= 0)
        close(fd);
    return ok;
}

// Runs `step` on items 0 to count - 1 from `threads` threads; true when every step succeeded.
template <typename Step> bool onThreads(size_t count, unsigned threads, Step step) {
    std::atomic<size_t> next{0};
    std::atomic<bool> ok{true};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&] {
            std::vector<char> buffer;
            // next++ is atomic, so each index is claimed by exactly one thread; a failed step does
            // not stop the others.
            for (size_t i; (i = next++) < count;)
                if (!step(i, buffer))
                    ok = false;
        });
    for (auto& thread : pool)
        thread.join();
    return ok;
}

} // namespace

int flushedReplace(const fs::path& source, const fs::path& target, unsigned threads) {
    std::vector<Work> files;
    for (const auto& entry : fs::recursive_directory_iterator(source))
        if (entry.is_regular_file()) {
            const fs::path relative = entry.path().lexically_relative(source);
            files.push_back(
                {entry.path(), (target / relative).parent_path(), relative.filename().string()});
        }
    // In the order an archive of the tree lists them, so that neighbours share folders.
    std::sort(files.begin(), files.end(), [](const Work& a, const Work& b) {
        return std::tie(a.folder, a.name) < std::tie(b.folder, b.name);
    });
    std::vector<fs::path> folders;
    // The sort put equal folders side by side, so this keeps each folder once.
    for (const auto& work : files)
        if (folders.empty() || folders.back() != work.folder)
            folders.push_back(work.folder);
    const bool replaced =
        onThreads(files.size(), threads, [&](size_t i, std::vector<char>& buffer) {
            return replace(files[i], buffer, i);
        });
    const bool flushed = onThreads(folders.size(), threads, [&](size_t i, std::vector<char>&) {
        return flushFolder(folders[i]);
    });
    // 0 only when both the file pass and the folder pass succeeded.
    return replaced && flushed ? 0 : 1;
}
