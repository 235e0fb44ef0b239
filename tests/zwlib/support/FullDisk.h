// A disk that fills up, for the tests of what a write onto a full disk leaves behind. The test
// program defines write() and pwrite() and exports them (ENABLE_EXPORTS), so that the library
// loaded into it, and Qt, call them first; while a folder is armed, the writes into files below
// it take from a fixed number of free bytes, and once those are gone they fail with ENOSPC, as on
// a full file system. Space freed by removing a file is not given back. Every other write goes
// to the system as is.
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

// A disk that is full for a moment only, as when another program takes the room and frees it
// again. At the next write into a file below `folder` (a resolved path) whose name the regular
// expression `name` finds in (any file, when empty), the disk takes only `taken` of its bytes,
// the write after it into such a file fails with ENOSPC, and every later one goes through whole.
// With FullAt::Sync the writes all go through, and the next sync of such a file fails with ENOSPC,
// as a network file system reports a full disk only when the data reaches it.
enum class FullAt { Write, Sync };

class MomentarilyFullDisk {
public:
    MomentarilyFullDisk(const std::string& folder, const std::string& name, FullAt at,
                        uint64_t taken = 1000);
    ~MomentarilyFullDisk();
    MomentarilyFullDisk(const MomentarilyFullDisk&) = delete;
    MomentarilyFullDisk& operator=(const MomentarilyFullDisk&) = delete;

    // True once the disk refused a write or a sync.
    static bool passed();
};

} // namespace zwtest
