// The folders made on the way to one extracted file. An entry that is skipped after its folders
// were made (a wrong password, damaged data, a failed write, a cancel) takes them away again,
// so that it leaves no empty folders behind; a file put in place keeps them.
#pragma once

#include <filesystem>
#include <system_error>
#include <vector>

namespace zw {

class FolderTrail {
public:
    FolderTrail() = default;
    // Removes the folders this trail made, innermost first, as far as they are still empty,
    // unless keep() was called.
    ~FolderTrail();
    FolderTrail(const FolderTrail&) = delete;
    FolderTrail& operator=(const FolderTrail&) = delete;

    // Makes `folder` and every missing folder above it.
    void make(const std::filesystem::path& folder, std::error_code& error);
    void keep() { made_.clear(); }

private:
    std::vector<std::filesystem::path> made_; // outermost first
};

} // namespace zw
