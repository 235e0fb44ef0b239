// A disk that fills up, for the tests of what a write onto a full disk leaves behind. The test
// program defines write() and exports it (ENABLE_EXPORTS), so that the library loaded into it
// calls it first; while a folder is armed, the writes into files below it take from a fixed
// number of free bytes, and once those are gone they fail with ENOSPC, as on a full file system.
// Space freed by removing a file is not given back. Every other write goes to the system as is.
#pragma once

#include <cstdint>
#include <string>

namespace zwtest {

class FullDisk {
public:
    // Arms `folder` (a resolved path) with `freeBytes` left on its disk.
    FullDisk(const std::string& folder, uint64_t freeBytes);
    ~FullDisk();
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

    // True once a write was refused for want of space.
    static bool filled();
};

} // namespace zwtest
