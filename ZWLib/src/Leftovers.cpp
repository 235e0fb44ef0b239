#include "Leftovers.h"

#include "FileSystem.h"

#include <algorithm>
#include <system_error>

namespace zw {

void Leftovers::removeFor(const std::filesystem::path& destination) {
    const std::filesystem::path folder = destination.parent_path();
    auto [place, first] = found_.try_emplace(folder);
    std::vector<std::string>& names = place->second;
    if (first) {
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
             it.increment(error)) {
            std::string name = it->path().filename().string();
            if (isTemporaryName(name))
                names.push_back(std::move(name));
        }
    }
    const std::string prefix = extractTemporaryPrefix(destination);
    std::erase_if(names, [&](const std::string& name) {
        return isTemporaryName(name, prefix) && removeUnlessHeld(folder / name);
    });
}

} // namespace zw
