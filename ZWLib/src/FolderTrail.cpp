#include "FolderTrail.h"

#include <vector>

namespace zw {

namespace fs = std::filesystem;

void FolderTrail::releaseAll(FoldersBeneath& beneath) {
    std::lock_guard lock(mutex_);
    // A folder sorts before the folders inside it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
        beneath.remove(it->second);
    made_.clear();
}

void FolderTrail::noteMade(const std::vector<MadeFolder>& folders) {
    std::lock_guard lock(mutex_);
    for (const auto& folder : folders)
        made_.insert_or_assign(folder.path, folder);
}

void FolderTrail::keep(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        made_.erase(at);
        if (at == at.parent_path())
            break;
    }
}

bool FolderTrail::release(const fs::path& folder, const std::function<bool(const fs::path&)>& inUse,
                          FoldersBeneath& beneath) {
    std::lock_guard lock(mutex_);
    bool removed = false;
    // A folder that is not empty stays, and so does every folder above it.
    for (fs::path at = folder; made_.contains(at) && !inUse(at); at = at.parent_path()) {
        if (!beneath.remove(made_.at(at)))
            break;
        made_.erase(at);
        removed = true;
    }
    return removed;
}

} // namespace zw
