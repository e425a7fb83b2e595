#pragma once
// Starting, watching and ending a child process that inherits a channel and
// its output and nothing else.
//
// POSIX: the channel becomes the child's descriptor 3 and the output its
// standard output and error; the child leads a session and a process group
// of its own, and once it has ended (or is ended) every process left in its
// group is killed before the child is reaped.
// Windows: the child inherits just the two handles, runs in a process group
// of its own (no console signals) and in a job object that ends it, and
// whatever it started, when the parent goes or the child ends; the job also
// holds them to their memory limit together.

#include "platform/native_handle.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// How a child ended, as the system tells it: the wait status (POSIX) or the
// exit code (Windows). 0: it exited with status 0.
using ExitStatus = std::int64_t;

// How a child ended, in words: "it exited with status 0", "signal 11
// (SIGSEGV)", "signal 6 (SIGABRT), core dumped", "exception 0xC0000005
// (access violation)".
std::string describeEnding(ExitStatus status);

// "SIGSEGV" for 11; "signal 77" for a number without a name.
std::string signalName(int signal);

// Whether a child's text lines end in CR LF (the Windows C runtime's text
// mode): the CR then belongs to the line break.
bool childLinesEndInCarriageReturn();

class ChildProcess {
public:
    struct Setup {
        NativeHandle channel = noHandle; // the child's end of its channel
        NativeHandle output = noHandle;  // the child's standard output and error
        // What the committed memory of the child and what it starts may come
        // to, in bytes (Windows; 0: no limit). A POSIX child sets its own.
        std::uint64_t memoryLimit = 0;
        // The child in the accounts of a failure: "the component host".
        std::string role = "the child process";
    };

    // Starts `program` with `arguments` (without argv[0], UTF-8). Throws
    // platform::Failure naming the role, the program and the cause when it
    // cannot.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& arguments,
                 Setup setup);
    // Ends a child that is still running (and reaps it).
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // The child's process id.
    std::int64_t id() const;
    // What turns ready when the child ends (a pidfd that turns readable; the
    // process handle, signalled), or noHandle on a kernel without pidfds.
    NativeHandle endedHandle() const;

    // Waits for the child to end, at most `timeout`; how it ended, or nothing
    // while it runs on. Once reaped, the same status again.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds timeout);
    // Ends the child and whatever it started (if it still runs) and waits for
    // it.
    ExitStatus kill();
    // How it ended, once it has.
    std::optional<ExitStatus> status() const;

    // Ends every child not let go yet, with whatever it started, for a
    // program about to end without destroying them (POSIX: their groups are
    // killed, each is reaped where it is held; Windows: nothing to do, the
    // jobs end with the program however it ends).
    static void killAll();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// How the child names its end of the channel on its command line: the
// descriptor it gets ("3"), or the inherited handle's value.
std::string childChannelName(NativeHandle channel);

} // namespace platform
