/*
 * Passes one double from a forked child to its parent through a pipe opened before the fork; Take
 * closes the parent's write end first, so a child that never reported gives end of file instead of
 * a wait.
 */
#include "OperationTime.h"

#include <fcntl.h>
#include <unistd.h>

namespace {
int ends[2] = {-1, -1};
} // namespace

namespace OperationTime {

void Open() {
    if (pipe2(ends, O_CLOEXEC) != 0)
        ends[0] = ends[1] = -1;
}

void Report(double seconds) {
    if (ends[1] >= 0 && write(ends[1], &seconds, sizeof seconds) != sizeof seconds)
        ends[1] = -1;
}

std::optional<double> Take() {
    if (ends[0] < 0)
        return std::nullopt;
    close(ends[1]);
    double seconds = 0;
    const bool reported = read(ends[0], &seconds, sizeof seconds) == sizeof seconds;
    close(ends[0]);
    ends[0] = ends[1] = -1;
    return reported ? std::optional<double>(seconds) : std::nullopt;
}

} // namespace OperationTime
