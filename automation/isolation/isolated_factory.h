#pragma once
// The component in a process of its own (Linux): every object is created in
// a component host, drvtest-host, started for it, and reached over a private
// channel (automation/isolation/protocol.h) through the same Dispatch
// interface as a component loaded into the bench. A component that crashes,
// aborts, exits or hangs fails the call in progress; the bench goes on.

#include "automation/module_host.h"
#include "automation/object_factory.h"

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation {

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
    virtual bool keepWaiting(std::string_view what, std::chrono::milliseconds waited, int answerReady) = 0;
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
    bool keepWaiting(std::string_view what, std::chrono::milliseconds waited, int) override {
        return isCreation(what) && waited < creationLimit;
    }

private:
    std::chrono::milliseconds limit_;
};

struct IsolationOptions {
    // Null: a call may take as long as it takes.
    std::shared_ptr<SlowAnswerPolicy> slowAnswer;
    // Empty: hostProgramPath().
    std::filesystem::path hostProgram;
};

// The component host program: the file DRVTEST_HOST names, else drvtest-host
// beside the running program.
std::filesystem::path hostProgramPath();

// Creates each object in a component host of its own. The module is found as
// ModuleHost finds it (the registry search path by default); the errors of a
// failed creation read as ModuleHost's, and a component that ends during its
// creation is one more cause.
class IsolatedObjectFactory : public ObjectFactory {
public:
    explicit IsolatedObjectFactory(IsolationOptions options = {});
    IsolatedObjectFactory(ModuleHost::ModuleFinder finder, IsolationOptions options = {});

    // Starts creating progId's object in a host now, without waiting: the
    // next create(progId) takes it over, so that the host's start overlaps
    // with the caller's own (the window's start-up). A fault is not reported
    // here: create() meets it again and reports it.
    void prepare(const std::string& progId);

    std::unique_ptr<Dispatch> create(const std::string& progId) override;

private:
    std::optional<isolation::PendingCreation> pending_;
    ModuleHost::ModuleFinder finder_;
    bool searchesRegistries_ = false;
    IsolationOptions options_;
};

// Creates the object a module serves under progId in a component host.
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
