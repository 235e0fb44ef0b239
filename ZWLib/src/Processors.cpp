/*
 * Counts the processors this process may run on, from its Linux affinity mask or else the standard
 * library's count.
 */
#include "Processors.h"

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace zw {

unsigned usableProcessors() {
#ifdef __linux__
    // The set grows until it holds every processor the system numbers.
    for (int count = 1024; count <= 65536; count *= 2) {
        cpu_set_t* set = CPU_ALLOC(count);
        if (set == nullptr)
            break;
        const size_t size = CPU_ALLOC_SIZE(count);
        CPU_ZERO_S(size, set);
        // The call fails when the set is smaller than the kernel's mask, so the set doubles from
        // 1024 to 65536.
        const bool known = ::sched_getaffinity(0, size, set) == 0;
        const int usable = known ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (known)
            return unsigned(std::max(1, usable));
    }
#endif
    // hardware_concurrency may give 0 when unknown.
    return std::max(1u, std::thread::hardware_concurrency());
}

} // namespace zw
