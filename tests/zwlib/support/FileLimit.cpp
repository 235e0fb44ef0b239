#include "FileLimit.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zwtest {

int inChildWithOpenFileLimit(unsigned limit, const std::function<int()>& work) {
    const pid_t child = ::fork();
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

std::vector<int> takeDescriptorsLeaving(int left) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    int free = 0;
    for (rlim_t fd = 0; fd < limit.rlim_cur; ++fd)
        free += ::fcntl(int(fd), F_GETFD) == -1 ? 1 : 0;
    std::vector<int> taken;
    for (int fd; free-- > left && (fd = ::dup(STDERR_FILENO)) >= 0;)
        taken.push_back(fd);
    return taken;
}

} // namespace zwtest
