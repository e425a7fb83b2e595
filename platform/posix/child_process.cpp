#include "platform/child_process.h"

#include "platform/system_error.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace platform {

namespace {

// The child leads a session and a process group of its own: the signals
// sent to the bench's group (Ctrl+C in a terminal, a CI job that is
// cancelled) do not reach it, it has no controlling terminal, and what it
// starts stays in its group, which the bench ends together.
#if defined(POSIX_SPAWN_SETSID)
constexpr int ownGroup = POSIX_SPAWN_SETSID;
#else
constexpr int ownGroup = POSIX_SPAWN_SETPGROUP; // process group 0: one of its own
#endif

// The child's fixed descriptors.
constexpr int childChannel = 3;
constexpr int firstClosed = 4;

// A copy of fd at 10 or above, so that placing the child's descriptors 0 to
// 3 never overwrites one that is still to be placed.
UniqueHandle highCopy(NativeHandle fd, const std::string& role) {
    const int copy = ::fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 10);
    if (copy < 0) {
        throw Failure("cannot prepare " + role + "'s channel: " + std::strerror(errno));
    }
    return UniqueHandle(copy);
}

int openPidFd(pid_t pid) {
#if defined(SYS_pidfd_open)
    const long fd = ::syscall(SYS_pidfd_open, pid, 0);
    if (fd >= 0) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(fd);
    }
#else
    (void)pid;
#endif
    return -1;
}

// posix_spawn's attributes and file actions, destroyed when they go.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The children not reaped yet: their pids still name their groups.
std::mutex& unreapedLock() {
    static std::mutex lock;
    return lock;
}

std::set<pid_t>& unreaped() {
    static std::set<pid_t> pids;
    return pids;
}

} // namespace

std::string signalName(int signal) {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 32))
    if (const char* name = ::sigabbrev_np(signal)) {
        return std::string("SIG") + name;
    }
#endif
    return "signal " + std::to_string(signal);
}

bool childLinesEndInCarriageReturn() {
    return false;
}

std::string childChannelName(NativeHandle) {
    return std::to_string(childChannel);
}

std::string describeEnding(ExitStatus status) {
    const int waitStatus = static_cast<int>(status);
    if (WIFEXITED(waitStatus)) {
        return "it exited with status " + std::to_string(WEXITSTATUS(waitStatus));
    }
    if (WIFSIGNALED(waitStatus)) {
        const int signal = WTERMSIG(waitStatus);
        std::string text = "signal " + std::to_string(signal) + " (" + signalName(signal) + ")";
        if (WCOREDUMP(waitStatus)) {
            text += ", core dumped";
        }
        return text;
    }
    return "wait status " + std::to_string(waitStatus);
}

struct ChildProcess::State {
    std::optional<int> reap(bool block);
    // Kills every process of the child's group; only while the child is
    // not reaped.
    void endGroup();

    pid_t pid = -1;
    UniqueHandle pidFd;
    std::optional<int> status;
};

ChildProcess::ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                           Setup setup)
    : state_(std::make_unique<State>()) {
    const UniqueHandle channel = highCopy(setup.channel, setup.role);
    const UniqueHandle output = highCopy(setup.output, setup.role);
    SpawnSetup spawn;
    posix_spawn_file_actions_addopen(&spawn.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&spawn.actions, static_cast<int>(output.get()), 1);
    posix_spawn_file_actions_adddup2(&spawn.actions, static_cast<int>(output.get()), 2);
    posix_spawn_file_actions_adddup2(&spawn.actions, static_cast<int>(channel.get()), childChannel);
    // Nothing else of the parent's reaches the child: a component must not
    // hold the bench's files, sockets or the other end of its own channel.
    posix_spawn_file_actions_addclosefrom_np(&spawn.actions, firstClosed);
    // The child starts with no signal blocked and every signal at its default.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&spawn.attributes, &none);
    posix_spawnattr_setsigdefault(&spawn.attributes, &all);
    posix_spawnattr_setflags(&spawn.attributes,
                             static_cast<short>(POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | ownGroup));

    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program.string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);

    pid_t pid = -1;
    if (const int failure =
            ::posix_spawn(&pid, program.c_str(), &spawn.actions, &spawn.attributes, argv.data(), environ);
        failure != 0) {
        throw Failure("cannot start " + setup.role + " \"" + program.string() +
                      "\": " + std::strerror(failure));
    }
    state_->pid = pid;
    state_->pidFd.reset(openPidFd(pid));
    const std::lock_guard lock(unreapedLock());
    unreaped().insert(pid);
}

ChildProcess::~ChildProcess() {
    if (!state_->status) {
        kill();
    }
}

std::int64_t ChildProcess::id() const {
    return state_->pid;
}

NativeHandle ChildProcess::endedHandle() const {
    return state_->pidFd.get();
}

std::optional<ExitStatus> ChildProcess::status() const {
    return state_->status;
}

std::optional<int> ChildProcess::State::reap(bool block) {
    if (status) {
        return status;
    }
    for (;;) {
        // Seen ended but not reaped yet: until it is, its pid still names its
        // process group, and no other process can take that number.
        siginfo_t ended{};
        const int seen =
            ::waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT | (block ? 0 : WNOHANG));
        if (seen < 0 && errno == EINTR) {
            continue;
        }
        if (seen < 0) {
            // Reaped elsewhere (a SIGCHLD handler of the program's): its
            // status is lost, the child is gone, and its group can no longer
            // be told apart from a newcomer's, so it is left alone.
            const std::lock_guard lock(unreapedLock());
            unreaped().erase(pid);
            status = 0;
            pidFd.reset();
            return status;
        }
        if (ended.si_pid != pid) {
            return std::nullopt;
        }
        break;
    }
    // Whatever the child started goes with it, also after a clean end: a
    // process it forked would hold its channel and its output open.
    {
        const std::lock_guard lock(unreapedLock());
        endGroup();
        unreaped().erase(pid);
    }
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
    status = waitStatus;
    pidFd.reset();
    return status;
}

void ChildProcess::State::endGroup() {
    ::kill(-pid, SIGKILL);
}

void ChildProcess::killAll() {
    const std::lock_guard lock(unreapedLock());
    for (const pid_t pid : unreaped()) {
        ::kill(-pid, SIGKILL);
    }
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (auto ended = state_->reap(false)) {
            return ended;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            return std::nullopt;
        }
        if (state_->pidFd) {
            pollfd watched{static_cast<int>(state_->pidFd.get()), POLLIN, 0};
            ::poll(&watched, 1, static_cast<int>(left.count()));
        } else {
            std::this_thread::sleep_for(std::min(left, std::chrono::milliseconds(5)));
        }
    }
}

ExitStatus ChildProcess::kill() {
    if (!state_->status) {
        state_->endGroup();
        state_->reap(true);
    }
    return *state_->status;
}

} // namespace platform
