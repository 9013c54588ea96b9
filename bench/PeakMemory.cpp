#include "PeakMemory.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>

namespace velmar::bench {

std::map<std::string, OneShot>& oneShots() {
    static std::map<std::string, OneShot> runs;
    return runs;
}

double peakMiBInOwnProcess(const std::string& name) {
    // fork and exec, not a spawn that shares this process's memory: Linux starts a child's
    // peak at the resident size of the process it was copied from, which here is small.
    const pid_t pid = ::fork();
    if (pid < 0)
        return -1;
    if (pid == 0) {
        ::execl("/proc/self/exe", "velmar_bench", "--peak-of", name.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

int runOneShot(const std::string& name) {
    const auto found = oneShots().find(name);
    if (found == oneShots().end()) {
        std::fprintf(stderr, "no case %s\n", name.c_str());
        return 1;
    }
    found->second();
    return 0;
}

}  // namespace velmar::bench
