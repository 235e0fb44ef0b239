/*
 * Runs test work in a forked child whose open-file limit is lowered first, and reports the child's
 * exit code. DescriptorTaker, at a report the test picks, duplicates standard error until only
 * `left_` descriptors under the soft limit stay free; verdict then checks the run's result and
 * messages.
 */
#include "FileLimit.h"

#include <cstdio>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zwtest {

int inChildWithOpenFileLimit(unsigned limit, const std::function<int()>& work) {
    const pid_t child = ::fork();
    // The child exits with work's result; exit codes keep only the low 8 bits, and 255 is kept for
    // a failed setrlimit, so work returning 255 also reads as -1.
    if (child == 0) {
        const rlimit lowered{limit, limit};
        ::_exit(::setrlimit(RLIMIT_NOFILE, &lowered) == 0 ? work() : 255);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
        WEXITSTATUS(status) == 255)
        return -1;
    return WEXITSTATUS(status);
}

void DescriptorTaker::atReport(bool reached) {
    // midway_ is updated after this test, so the chosen report itself takes only through
    // `reached`, and every later report takes only with everyReport_.
    const bool take = left_ >= 0 && (reached || (midway_ && everyReport_));
    midway_ = midway_ || reached;
    if (!take)
        return;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd)
        free += ::fcntl(int(fd), F_GETFD) == -1 ? 1 : 0;
    // Example: limit 64 with 10 open gives free 54; with left_ 4 the loop dups while 54..5 exceed
    // 4, taking 50 descriptors, and stops early if dup fails.
    for (int fd; free-- > left_ && (fd = ::dup(STDERR_FILENO)) >= 0;)
        taken_.push_back(fd);
}

int DescriptorTaker::verdict(int32_t result, int32_t expected,
                             const std::vector<std::string>& messages) const {
    // With left_ set, a run that never took any descriptor fails even when its result and messages
    // are right.
    const bool tookThem = left_ < 0 || !taken_.empty();
    if (result == expected && messages.empty() && tookThem)
        return 0;
    std::fprintf(stderr, "result %d, %zu descriptors taken\n", result, taken_.size());
    for (const auto& text : messages)
        std::fprintf(stderr, "%s\n", text.c_str());
    return 1;
}

} // namespace zwtest
