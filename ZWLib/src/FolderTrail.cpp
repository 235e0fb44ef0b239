#include "FolderTrail.h"

#include <vector>

namespace zw {

namespace fs = std::filesystem;

FolderTrail::~FolderTrail() {
    // A folder sorts before the folders inside it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
}

void FolderTrail::noteMade(const std::vector<fs::path>& folders) {
    std::lock_guard lock(mutex_);
    made_.insert(folders.begin(), folders.end());
}

void FolderTrail::keep(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        made_.erase(at);
        if (at == at.parent_path())
            break;
    }
}

bool FolderTrail::release(const fs::path& folder,
                          const std::function<bool(const fs::path&)>& inUse) {
    std::lock_guard lock(mutex_);
    bool removed = false;
    // A folder that is not empty stays, and so does every folder above it.
    for (fs::path at = folder; made_.contains(at) && !inUse(at); at = at.parent_path()) {
        std::error_code error;
        fs::remove(at, error);
        if (error)
            break;
        made_.erase(at);
        removed = true;
    }
    return removed;
}

} // namespace zw
