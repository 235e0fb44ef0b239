// What an interrupted extract left in the folders it wrote to: the temporary files of entries
// that never reached their names. An extract removes those of each entry it writes, unless a
// running extract still holds them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zw {

class FoldersBeneath;

class Leftovers {
public:
    // Removes the stale temporary files of `destination`, which lands in `folder` below the
    // extraction folder. The folder is reached as the entry's file will be, through `beneath`,
    // never by its path, so that a link on the way cannot carry the clean-up out of the
    // extraction folder. It is read once per extract, at its first entry, and every later entry
    // of that folder looks up that reading.
    void removeFor(FoldersBeneath& beneath, const std::filesystem::path& folder,
                   const std::filesystem::path& destination);

private:
    std::map<std::filesystem::path, std::vector<std::string>> found_; // folder -> temporary names
};

} // namespace zw
