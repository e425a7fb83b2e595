#pragma once
// The component in a process of its own: every object is created in a
// component host, drvtest-host, started for it, and reached over a private
// channel (automation/isolation/protocol.h) through the same Dispatch
// interface as a component loaded into the bench. A component that crashes,
// aborts, exits or hangs fails the call in progress; the bench goes on.
// Linux: the host loads the component module; Windows: the host creates the
// in-process COM server by its ProgID, in a host of the server's bitness.

#include "automation/module_host.h"
#include "automation/object_factory.h"
#if defined(_WIN32)
#include "automation/com/com_apartment.h"
#endif

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

// What turns ready when a call's answer (or the component's end) arrives:
// Linux: a descriptor that turns readable (QSocketNotifier); Windows: an
// event handle that is signalled (QWinEventNotifier).
#if defined(_WIN32)
using AnswerReady = void*;
#else
using AnswerReady = int;
#endif

namespace isolation {
class HostConnection;

// A creation started in a component host whose answer has not been read.
struct PendingCreation {
    PendingCreation();
    PendingCreation(PendingCreation&&) noexcept;
    PendingCreation& operator=(PendingCreation&&) noexcept;
    ~PendingCreation();

    std::string progId;
    std::unique_ptr<HostConnection> host;
    std::string during; // "while it loaded module ... and created ..."
};
} // namespace isolation

// What a caller does about a call the component has not answered for a while.
class SlowAnswerPolicy {
public:
    virtual ~SlowAnswerPolicy() = default;
    // How long a call goes unanswered before keepWaiting is asked, and then
    // again between two questions.
    virtual std::chrono::milliseconds interval() const = 0;
    // The call (`what`: "OpenSmen", or "the creation of ...") has gone
    // unanswered for `waited`. True: wait another interval. False: end the
    // component, which fails the call. `answerReady` turns readable when the
    // answer (or the component's end) arrives, so that a question put to an
    // operator can withdraw itself then.
    virtual bool keepWaiting(std::string_view what, std::chrono::milliseconds waited,
                             AnswerReady answerReady) = 0;
};

// Whether `what` (as keepWaiting hears it) is the loading of the module and
// the creation of its object rather than a call.
inline bool isCreation(std::string_view what) {
    return what.starts_with("while it loaded");
}

// A call gets `limit`, then the component is ended (drvtest-run
// --call-timeout). Loading the module and creating its object get at least
// creationLimit: a module may take its time to load, more so under a
// sanitizer.
class CallTimeLimit : public SlowAnswerPolicy {
public:
    static constexpr std::chrono::milliseconds creationLimit{60000};

    explicit CallTimeLimit(std::chrono::milliseconds limit) : limit_(limit) {}
    std::chrono::milliseconds interval() const override { return limit_; }
    bool keepWaiting(std::string_view what, std::chrono::milliseconds waited, AnswerReady) override {
        return isCreation(what) && waited < creationLimit;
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
};

// Kills every component host this program started and has not let go yet,
// with whatever they started, at once: for a program about to end on a
// signal without destroying its objects (drvtest-run interrupted). The
// objects fail their calls afterwards ("the component ended ...: signal 9").
// Safe from any thread, not from a signal handler.
void endAllComponentHosts();

// The component host program: the file DRVTEST_HOST names, else drvtest-host
// beside the running program (Windows: the host of the bench's own bitness).
std::filesystem::path hostProgramPath();

#if defined(_WIN32)
// Windows: the host of the given bitness beside the running program:
// drvtest-host.exe (64-bit) or drvtest-host32.exe (32-bit). DRVTEST_HOST
// names the one of the bench's own bitness instead.
std::filesystem::path hostProgramPath(int bitness);
#endif

// Creates each object in a component host of its own. The module is found as
// ModuleHost finds it (the registry search path by default); the errors of a
// failed creation read as ModuleHost's, and a component that ends during its
// creation is one more cause.
//
// Windows: the class's registration decides (isolation/host_choice.h): an
// in-process server of the bench's bitness runs in drvtest-host.exe, one
// registered for the other bitness only in the host of that bitness, and a
// local server (already a process of its own) is created directly.
class IsolatedObjectFactory : public ObjectFactory {
public:
    explicit IsolatedObjectFactory(IsolationOptions options = {});
#if !defined(_WIN32)
    IsolatedObjectFactory(ModuleHost::ModuleFinder finder, IsolationOptions options = {});
#endif

#if !defined(_WIN32)
    // Starts creating progId's object in a host now, without waiting: the
    // next create(progId) takes it over, so that the host's start overlaps
    // with the caller's own (the window's start-up). A fault is not reported
    // here: create() meets it again and reports it.
    void prepare(const std::string& progId);
#endif

    std::unique_ptr<Dispatch> create(const std::string& progId) override;

private:
#if defined(_WIN32)
    // Looking the class up is a COM call: the thread joins an apartment for
    // it (a window's thread is one already; the runner's is not).
    std::shared_ptr<ComApartment> apartment_;
    std::unique_ptr<ObjectFactory> direct_; // for local servers, made when first needed
#else
    std::optional<isolation::PendingCreation> pending_;
    ModuleHost::ModuleFinder finder_;
    bool searchesRegistries_ = false;
#endif
    IsolationOptions options_;
};

// Creates the object a module serves under progId in a component host
// (Windows: `module` is empty and the host creates progId through COM).
std::unique_ptr<Dispatch> createIsolated(const std::filesystem::path& module, const std::string& progId,
                                         const IsolationOptions& options = {});

// The ProgIDs a module serves, learned in a component host of its own: a
// module that crashes or exits while it loads is an automation::Error naming
// the cause, not the end of the caller.
std::vector<std::string> isolatedModuleProgIds(const std::filesystem::path& module,
                                               const IsolationOptions& options = {});

// For the benchmark: one bare round trip over an isolated object's channel,
// `bytes` there and back, with no marshalling. False when `object` is not
// isolated or the round trip failed.
bool pingIsolated(Dispatch& object, std::span<const unsigned char> bytes);

} // namespace automation
