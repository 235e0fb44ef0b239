// The folders an extract makes on the way to its files. A folder made only for files that were
// skipped (a wrong password, damaged data, a failed write, a cancel) is taken away again, so that
// the extract leaves no empty folders behind; a folder that receives a file, or that the archive
// names as a folder, stays. Files written at the same time may share the folders made for them:
// a folder goes only once it is empty. Another user who can write the extraction folder may put
// a link where a made folder was: a folder goes only through the folder that holds it, and only
// while its name still leads to the folder made.
#pragma once

#include "FolderHandle.h"

#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

namespace zw {

class FolderTrail {
public:
    FolderTrail() = default;
    FolderTrail(const FolderTrail&) = delete;
    FolderTrail& operator=(const FolderTrail&) = delete;

    // The extract made these folders; any thread may tell.
    void noteMade(const std::vector<MadeFolder>& folders);
    // A file landed in `folder`, or the archive names it: it and every folder above it stay.
    void keep(const std::filesystem::path& folder);
    // A file meant for `folder` was skipped: the folders made on its way go, innermost first, as
    // far as they are empty and not `inUse` by a file still being written. True when any went.
    bool release(const std::filesystem::path& folder,
                 const std::function<bool(const std::filesystem::path&)>& inUse,
                 FoldersBeneath& beneath);
    // Removes every folder still held, innermost first, as far as it is empty: what is left of
    // an extract that stopped half way.
    void releaseAll(FoldersBeneath& beneath);

private:
    std::mutex mutex_;
    std::map<std::filesystem::path, MadeFolder> made_;
};

} // namespace zw
