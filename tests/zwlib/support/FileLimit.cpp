#include "FileLimit.h"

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

} // namespace zwtest
