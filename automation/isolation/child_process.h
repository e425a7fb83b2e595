#pragma once
// Starting, watching and ending a child process: what the component host
// needs and nothing else. Linux: a descriptor-based child; Windows: a process
// in a job of its own that inherits only its channel and its output.

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace automation::isolation {

#if defined(_WIN32)

// A kernel handle closed when it goes.
class UniqueHandle {
public:
    UniqueHandle() = default;
    explicit UniqueHandle(void* handle) : handle_(handle) {}
    ~UniqueHandle() { reset(); }
    UniqueHandle(UniqueHandle&& other) noexcept : handle_(other.release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueHandle(const UniqueHandle&) = delete;
    UniqueHandle& operator=(const UniqueHandle&) = delete;

    void* get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }
    void* release() {
        void* handle = handle_;
        handle_ = nullptr;
        return handle;
    }
    void reset(void* handle = nullptr);

private:
    void* handle_ = nullptr;
};

// How a Windows process ended, in words: "it exited with status 3",
// "exception 0xC0000005 (access violation)".
std::string describeExitCode(unsigned long exitCode);
inline std::string describeEnding(unsigned long exitCode) {
    return describeExitCode(exitCode);
}

// A started child. It inherits its channel's end and the write end of its
// output pipe (as standard output and error) and nothing else, and runs in a
// job object that ends it, and whatever it started, when the parent goes or
// the child ends; it gets no console signals (a process group of its own).
class ChildProcess {
public:
    struct Handles {
        void* channel = nullptr; // named on the child's command line
        void* output = nullptr;  // the child's standard output and error
    };

    // Starts `program` with `arguments` (without argv[0], UTF-8); its job
    // may commit at most `memoryLimit` bytes (0: no limit). Throws
    // automation::Error naming the program and the cause when it cannot.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 Handles handles, std::uint64_t memoryLimit = 0);
    // Ends a child that is still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The process handle: signalled when the child ends.
    void* endedHandle() const { return process_.get(); }

    // Waits for the child to end, at most `timeout`; its exit code, or
    // nothing while it runs on.
    std::optional<unsigned long> waitFor(std::chrono::milliseconds timeout);
    // Ends the child (if it still runs) and waits for it.
    unsigned long kill();
    std::optional<unsigned long> status() const { return status_; }

    // For the same interface as on Linux: the jobs end every child when the
    // program ends, however it ends.
    static void killAll();

private:
    // Ends every process left in the job.
    void endJob();

    UniqueHandle process_;
    UniqueHandle job_;
    std::optional<unsigned long> status_;
};

#else

// A file descriptor closed when it goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            reset(other.release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// How a child ended, in words: "it exited with status 0",
// "signal 11 (SIGSEGV)", "signal 6 (SIGABRT), core dumped".
std::string describeWaitStatus(int waitStatus);
inline std::string describeEnding(int waitStatus) {
    return describeWaitStatus(waitStatus);
}

// "SIGSEGV" for 11; "signal 77" for a number without a name.
std::string signalName(int signal);

// A started child. The bench's side of its channel and the read end of its
// output are given to it on fixed descriptors; every other descriptor of the
// parent stays closed in the child. It leads a session and a process group
// of its own, which ends with it: once the child has ended (or is ended),
// every process left in its group is killed before the child is reaped.
class ChildProcess {
public:
    struct Descriptors {
        int channel = -1; // becomes the child's descriptor 3
        int output = -1;  // becomes the child's standard output and error
    };

    // Starts `program` with `arguments` (without argv[0]). Throws
    // automation::Error naming the program and the cause when it cannot.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 Descriptors descriptors);
    // Kills a child that is still running and reaps it.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    // A descriptor that turns readable when the child ends (a pidfd), or -1
    // on a kernel without them.
    int endedFd() const { return pidFd_.get(); }

    // Waits for the child to end, at most `timeout`; its wait status, or
    // nothing while it runs on. Once reaped, the same status again.
    std::optional<int> waitFor(std::chrono::milliseconds timeout);
    // Ends the child and its group with SIGKILL (if it still runs) and
    // reaps it.
    int kill();
    // The wait status, once the child has been reaped.
    std::optional<int> status() const { return status_; }

    // Kills the groups of every child not reaped yet, for a program that
    // ends without letting them go; each is reaped where it is held, as
    // usual.
    static void killAll();

private:
    std::optional<int> reap(bool block);
    // Kills every process of the child's group; only while the child is
    // not reaped.
    void endGroup();

    pid_t pid_ = -1;
    UniqueFd pidFd_;
    std::optional<int> status_;
};

#endif

} // namespace automation::isolation
