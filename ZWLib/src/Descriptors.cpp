#include "Descriptors.h"

#include <algorithm>
#include <cstdint>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/resource.h>

namespace zw {

namespace {

// Where the system lists a process's open descriptors, one name each.
constexpr const char* kOpenDescriptors = "/proc/self/fd";
// Without that list the descriptors are probed one by one, this far at most.
constexpr rlim_t kMostProbed = 1 << 16;

// The descriptors open now, not counting the one that reads the list; nothing when the system
// does not list them.
std::optional<std::size_t> listedDescriptors() {
    DIR* listing = ::opendir(kOpenDescriptors);
    if (!listing)
        return std::nullopt;
    std::size_t open = 0;
    while (const dirent* entry = ::readdir(listing))
        if (entry->d_name[0] != '.')
            ++open;
    ::closedir(listing);
    return open > 0 ? open - 1 : 0;
}

std::size_t probedDescriptors(rlim_t limit) {
    std::size_t open = 0;
    for (rlim_t fd = 0; fd < std::min(limit, kMostProbed); ++fd)
        if (::fcntl(int(fd), F_GETFD) != -1)
            ++open;
    return open;
}

} // namespace

void raiseOpenFileLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max)
        return;
    // An unlimited hard limit cannot be the soft one: the system's own ceiling then stays.
    limit.rlim_cur = limit.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &limit);
}

std::size_t spareDescriptors() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    const auto listed = listedDescriptors();
    const std::size_t open = listed ? *listed : probedDescriptors(limit.rlim_cur);
    const std::size_t most = limit.rlim_cur == RLIM_INFINITY
                                 ? std::size_t(-1)
                                 : std::size_t(std::min<rlim_t>(limit.rlim_cur, SIZE_MAX));
    return most > open ? most - open : 0;
}

} // namespace zw
