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

rlim_t raisedLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        return 0;
    if (limit.rlim_cur != limit.rlim_max) {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        // An unlimited hard limit cannot be the soft one: the system's own ceiling then stays.
        if (::setrlimit(RLIMIT_NOFILE, &raised) == 0)
            return raised.rlim_cur;
    }
    return limit.rlim_cur;
}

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

std::size_t spareDescriptors() {
    const rlim_t limit = raisedLimit();
    const auto listed = listedDescriptors();
    const std::size_t open = listed ? *listed : probedDescriptors(limit);
    const std::size_t most =
        limit == RLIM_INFINITY ? std::size_t(-1) : std::size_t(std::min<rlim_t>(limit, SIZE_MAX));
    return most > open ? most - open : 0;
}

} // namespace zw
