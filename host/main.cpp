// drvtest-host: the component host. The bench starts it for one component
// object and talks to it over a channel it made (a socket on descriptor 3);
// the module is loaded here, so that a component that crashes, aborts, exits
// or hangs ends this process, not the bench.
#include "host/host_server.h"

#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char* argv[]) {
    int channel = -1;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (end != nullptr && *end == '\0' && fd >= 0 && fd < 1024) {
                channel = static_cast<int>(fd);
            }
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("drvtest-host %s\n", DRVTEST_VERSION);
            return 0;
        } else {
            channel = -1;
            break;
        }
    }
    struct stat info {};
    if (channel < 0 || ::fstat(channel, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        std::fprintf(stderr,
                     "drvtest-host: the bench's component host; it is started by drvtest and drvtest-run\n"
                     "usage: drvtest-host --channel FD (a socket made by the bench)\n");
        return 2;
    }
    // The host goes with the bench, even from inside a call that never returns.
    const pid_t bench = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != bench) {
        return 2;
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A component's printf reaches the bench line by line, also when it
    // crashes right after.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return host::serve(channel);
}
