#include "FolderTrail.h"

#include <vector>

namespace zw {

namespace fs = std::filesystem;

namespace {

// False for a path that is not there; a link counts as there, whatever it names.
bool present(const fs::path& path, std::error_code& error) {
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) {
        error.clear();
        return false;
    }
    return !error;
}

} // namespace

FolderTrail::~FolderTrail() {
    // A folder sorts before the folders inside it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code ignored;
        fs::remove(*it, ignored);
    }
}

void FolderTrail::make(const fs::path& folder, std::error_code& error) {
    error.clear();
    std::vector<fs::path> missing;
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        if (present(at, error) || error)
            break;
        missing.push_back(at);
        if (at == at.parent_path())
            break;
    }
    if (error)
        return;
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (fs::create_directory(*it, error))
            made_.insert(*it);
        if (error)
            return;
    }
}

void FolderTrail::keep(const fs::path& folder) {
    for (fs::path at = folder; !at.empty(); at = at.parent_path()) {
        made_.erase(at);
        if (at == at.parent_path())
            break;
    }
}

void FolderTrail::release(const fs::path& folder) {
    // A folder that is not empty stays, and so does every folder above it.
    for (fs::path at = folder; made_.contains(at); at = at.parent_path()) {
        std::error_code error;
        fs::remove(at, error);
        if (error)
            break;
        made_.erase(at);
    }
}

} // namespace zw
