// What an interrupted extract left in the folders it wrote to: the temporary files of entries
// that never reached their names. An extract removes those of each entry it writes, unless a
// running extract still holds them.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace zw {

class Leftovers {
public:
    // Removes the stale temporary files of `destination`. Its folder is read once per extract,
    // at its first entry, and every later entry of that folder looks up that reading.
    void removeFor(const std::filesystem::path& destination);

private:
    std::map<std::filesystem::path, std::vector<std::string>> found_; // folder -> temporary names
};

} // namespace zw
