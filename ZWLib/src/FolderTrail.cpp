#include "FolderTrail.h"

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
    // A folder that is not empty stays, and so does every folder above it.
    for (auto it = made_.rbegin(); it != made_.rend(); ++it) {
        std::error_code ignored;
        if (!fs::remove(*it, ignored))
            break;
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
            made_.push_back(*it);
        if (error)
            return;
    }
}

} // namespace zw
