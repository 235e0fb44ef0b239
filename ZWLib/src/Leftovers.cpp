/*
 * Removes the stale temporary files of one entry's destination from its folder, reading each
 * folder's temporary names only once and dropping names from that reading as their files go.
 */
#include "Leftovers.h"

#include "FileSystem.h"
#include "FolderHandle.h"

#include <algorithm>
#include <system_error>

namespace zw {

void Leftovers::removeFor(FoldersBeneath& beneath, const std::filesystem::path& folder,
                          const std::filesystem::path& destination) {
    // Only the first call for a folder reads it; later calls reuse the list, which stays empty
    // when the folder could not be opened then.
    auto [place, first] = found_.try_emplace(folder);
    std::vector<std::string>& names = place->second;
    // A folder that is not there yet holds no leftovers.
    if (first) {
        if (const auto opened = beneath.open(folder, false); opened.folder) {
            names = opened.folder->names();
            std::erase_if(names, [](const std::string& name) { return !isTemporaryName(name); });
        }
    }
    const std::string prefix = extractTemporaryPrefix(destination);
    const auto stale = [&](const std::string& name) { return isTemporaryName(name, prefix); };
    if (std::none_of(names.begin(), names.end(), stale))
        return;
    const auto opened = beneath.open(folder, false);
    if (!opened.folder)
        return;
    // A removed name leaves the list; a held one stays for a later entry.
    std::erase_if(names, [&](const std::string& name) {
        return stale(name) && opened.folder->removeUnlessHeld(name);
    });
}

} // namespace zw
