// drvtest-host: the component host. The bench starts it for one component
// object and talks to it over a channel it made (a socket on descriptor 3);
// the module is loaded here, so that a component that crashes, aborts, exits
// or hangs ends this process, not the bench. The bench starts it as the
// leader of a session and process group of its own, which it ends together;
// the host holds itself to a memory limit and keeps the component's signals
// inside that group (posix/confinement.h).
#include "host/host_server.h"
#include "host/posix/confinement.h"

#include "automation/isolation/isolation_options.h"
#include "automation/module_host.h"

#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

namespace {

// The channel: a socket the bench made, on a descriptor it named.
class SocketChannel : public host::Channel {
public:
    explicit SocketChannel(int fd) : fd_(fd) {}

    bool read(unsigned char* out, std::size_t size, bool& atEnd) override {
        atEnd = false;
        std::size_t have = 0;
        while (have < size) {
            const ssize_t got = ::read(fd_, out + have, size - have);
            if (got > 0) {
                have += static_cast<std::size_t>(got);
                continue;
            }
            if (got < 0 && errno == EINTR) {
                continue;
            }
            atEnd = got == 0 && have == 0;
            return false;
        }
        return true;
    }

    bool write(const std::vector<unsigned char>& bytes) override {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t written = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (written > 0) {
                sent += static_cast<std::size_t>(written);
                continue;
            }
            if (written < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        return true;
    }

private:
    int fd_;
};

// The object from the component module the bench found, through the module
// host's checked marshalling.
class ModuleSource : public host::ObjectSource {
public:
    std::unique_ptr<automation::Dispatch> create(const std::string& module,
                                                 const std::string& progId) override {
        return automation::createFromModule(module, progId);
    }
    std::vector<std::string> progIds(const std::string& module) override {
        return automation::moduleProgIds(module);
    }
};

void printUsage(std::FILE* out) {
    std::fprintf(out,
                 "drvtest-host: the bench's component host; it is started by drvtest and drvtest-run\n"
                 "usage: drvtest-host --channel FD [--memory-limit MIB]\n"
                 "       drvtest-host --help | --version\n"
                 "  --channel FD         a socket made by the bench\n"
                 "  --memory-limit MIB   the address space the component may add, %llu to %llu\n",
                 static_cast<unsigned long long>(automation::minHostMemoryMiB),
                 static_cast<unsigned long long>(automation::maxHostMemoryMiB));
}

int usage(const char* problem) {
    if (problem != nullptr) {
        std::fprintf(stderr, "drvtest-host: %s\n", problem);
    }
    printUsage(stderr);
    return 2;
}

} // namespace

int main(int argc, char* argv[]) {
    int channel = -1;
    std::optional<std::uint64_t> memoryLimit;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--channel") == 0 && i + 1 < argc) {
            char* end = nullptr;
            const long fd = std::strtol(argv[++i], &end, 10);
            if (end != nullptr && *end == '\0' && fd >= 0 && fd < 1024) {
                channel = static_cast<int>(fd);
            }
        } else if (std::strcmp(argv[i], "--memory-limit") == 0 && i + 1 < argc) {
            memoryLimit = automation::parseHostMemoryMiB(argv[++i]);
            if (!memoryLimit) {
                const std::string problem =
                    std::string("--memory-limit needs a whole number of MiB, got \"") + argv[i] + "\"";
                return usage(problem.c_str());
            }
        } else if (std::strcmp(argv[i], "--help") == 0) {
            printUsage(stdout);
            return 0;
        } else if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("drvtest-host %s\n", DRVTEST_VERSION);
            return 0;
        } else {
            return usage(nullptr);
        }
    }
    struct stat info {};
    if (channel < 0 || ::fstat(channel, &info) != 0 || !S_ISSOCK(info.st_mode)) {
        return usage(nullptr);
    }
    // The host goes with the bench, even from inside a call that never returns.
    const pid_t bench = ::getppid();
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != bench) {
        return 2;
    }
    // Before the component is loaded: its constructors run under both. A
    // failure is told (the bench shows it as the component's output) and
    // the host serves on without: it is a fence, not the isolation itself.
    if (memoryLimit) {
        if (const std::string problem = host::limitMemory(*memoryLimit); !problem.empty()) {
            std::fprintf(stderr, "drvtest-host: %s; the component runs without a memory limit\n",
                         problem.c_str());
        }
    }
    if (const std::string problem = host::refuseSignalsOutsideGroup(bench); !problem.empty()) {
        std::fprintf(stderr, "drvtest-host: %s; the component can signal the bench\n", problem.c_str());
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A component's printf reaches the bench line by line, also when it
    // crashes right after.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    SocketChannel socket(channel);
    ModuleSource modules;
    host::PublishedWindowOwner owner;
    return host::serve(socket, modules, owner);
}
