#pragma once
// What a program tells the component hosts it starts: how long a call may
// go unanswered and who decides then, which host program, how much memory,
// where the accounts of an unclean end go. Below both the host connection
// (the transport) and the isolated object factory, which include it.

#include "platform/native_handle.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// What turns ready when a call's answer (or the component's end) arrives:
// Linux: a descriptor that turns readable (QSocketNotifier); Windows: an
// event handle that is signalled (QWinEventNotifier).
using AnswerReady = platform::NativeHandle;

// What a host was asked to do.
enum class CallKind {
    creation, // loading the module and creating its object
    call,     // a call of the object (a lookup, a put, a method)
};

// A call the component has not answered yet, as a slow-answer policy hears
// of it.
struct UnansweredCall {
    CallKind kind = CallKind::call;
    // "OpenSmen", or the creation in words ("while it loaded module ... and
    // created ...").
    std::string_view what;
};

// What a caller does about a call the component has not answered for a while.
class SlowAnswerPolicy {
public:
    virtual ~SlowAnswerPolicy() = default;
    // How long a call goes unanswered before keepWaiting is asked, and then
    // again between two questions.
    virtual std::chrono::milliseconds interval() const = 0;
    // The call has gone unanswered for `waited`. True: wait another
    // interval. False: end the component, which fails the call.
    // `answerReady` turns ready when the answer (or the component's end)
    // arrives, so that a question put to an operator can withdraw itself then.
    virtual bool keepWaiting(const UnansweredCall& call, std::chrono::milliseconds waited,
                             AnswerReady answerReady) = 0;
};

// A call gets `limit`, then the component is ended (drvtest-run
// --call-timeout). Loading the module and creating its object get at least
// creationLimit: a module may take its time to load, more so under a
// sanitizer.
class CallTimeLimit : public SlowAnswerPolicy {
public:
    static constexpr std::chrono::milliseconds creationLimit{60000};

    explicit CallTimeLimit(std::chrono::milliseconds limit) : limit_(limit) {}
    std::chrono::milliseconds interval() const override { return limit_; }
    bool keepWaiting(const UnansweredCall& call, std::chrono::milliseconds waited, AnswerReady) override {
        return call.kind == CallKind::creation && waited < creationLimit;
    }

private:
    std::chrono::milliseconds limit_;
};

// The accounts of component hosts that did not end cleanly when their object
// was let go: the component crashed or exited with a status other than 0
// while it released its object, or did not end in time and was stopped. The
// object's owner learns of it here (a destructor cannot tell); each account
// also goes to standard error as it happens.
class ReleaseFailures {
public:
    void add(std::string account);
    bool empty() const;
    std::vector<std::string> accounts() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> accounts_;
};

// The range of a component host's memory limit, in MiB.
inline constexpr std::uint64_t minHostMemoryMiB = 16;
inline constexpr std::uint64_t maxHostMemoryMiB = std::uint64_t{1} << 24; // 16 TiB

// A memory limit as a person writes it (a command line): a whole number of
// MiB within the range, nothing else.
std::optional<std::uint64_t> parseHostMemoryMiB(std::string_view text);

// Half the machine's physical memory in MiB (at least minHostMemoryMiB, at
// most maxHostMemoryMiB): the limit a host gets unless told otherwise.
std::uint64_t defaultHostMemoryMiB();

// The bench's main window as the component hosts are to know it: its native
// id, set by the window once it is shown (and again when its native window
// changes), read before each call of an object in a host, from whichever
// thread makes it; 0 while there is none. Each host is handed the id before
// its next call whenever it differs from the one it has
// (automation/owner_window.h says what the host does with it).
class OwnerWindowId {
public:
    void set(std::uint64_t window) { window_.store(window, std::memory_order_relaxed); }
    std::uint64_t get() const { return window_.load(std::memory_order_relaxed); }

private:
    std::atomic<std::uint64_t> window_{0};
};

struct IsolationOptions {
    // Null: a call may take as long as it takes.
    std::shared_ptr<SlowAnswerPolicy> slowAnswer;
    // Empty: hostProgramPath().
    std::filesystem::path hostProgram;
    // How much memory the component host may take, in MiB (drvtest-run
    // --host-memory); 0: defaultHostMemoryMiB(). A component that wants more
    // has its allocation fail (or ends, failing the call). Linux: the address
    // space the host may add to what it had before it loaded the component;
    // Windows: the memory committed by the host and what it starts, together.
    std::uint64_t hostMemoryMiB = 0;
    // Null: a host that does not end cleanly when let go is only told on
    // standard error.
    std::shared_ptr<ReleaseFailures> releaseFailures;
    // Null: the hosts get no window to own what their components show
    // (IsolatedObjectFactory makes one of its own).
    std::shared_ptr<OwnerWindowId> ownerWindow;
};

// The memory limit the options give a host, in MiB.
std::uint64_t memoryLimitMiB(const IsolationOptions& options);

// The component host program beside the running program: drvtest-host
// (Windows: the host of the bench's own bitness). A program that is told of
// another (DRVTEST_HOST) puts it in IsolationOptions::hostProgram.
std::filesystem::path hostProgramPath();

// The host of the given bitness beside the running program (Windows:
// drvtest-host.exe for 64-bit, drvtest-host32.exe for 32-bit).
std::filesystem::path hostProgramPath(int bitness);

} // namespace automation
