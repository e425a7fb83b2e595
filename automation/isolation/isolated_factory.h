#pragma once
// The component in a process of its own: every object is created in a
// component host, drvtest-host, started for it, and reached over a private
// channel (automation/isolation/protocol.h) through the same Dispatch
// interface as a component loaded into the bench. A component that crashes,
// aborts, exits or hangs fails the call in progress; the bench goes on.
// Linux: the host loads the component module; Windows: the host creates the
// in-process COM server by its ProgID, in a host of the server's bitness.

#include "automation/isolation/isolation_options.h"
#include "automation/object_factory.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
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

// Starts creating progId's object in a component host: the module it loads
// (empty on Windows: the host creates the ProgID's in-process server through
// COM), the options the host gets. Throws automation::Error when the host
// cannot even start; a host that ends meanwhile is told by finishCreation.
PendingCreation startCreation(const std::filesystem::path& module, const std::string& progId,
                              const IsolationOptions& options);
// Waits for the creation's answer: the object, or automation::Error with the
// cause.
std::unique_ptr<Dispatch> finishCreation(PendingCreation pending);

// How the platform's component backend makes an isolated object: the module
// host on Linux finds the ProgID's module and starts it in a host; COM on
// Windows reads the class's registration and chooses the host of its
// bitness, or creates a local server directly.
class IsolationBackend {
public:
    virtual ~IsolationBackend() = default;
    // Starts creating progId's object now, without waiting, into `pending`
    // (nothing when the backend does not start creations ahead). A fault is
    // not reported here: create() meets it again and reports it.
    virtual void prepare(const std::string& progId, const IsolationOptions& options,
                         std::optional<PendingCreation>& pending) = 0;
    // Creates progId's object, taking over `pending` when it is for progId.
    virtual std::unique_ptr<Dispatch> create(const std::string& progId, const IsolationOptions& options,
                                             std::optional<PendingCreation>& pending) = 0;
};

// The platform's backend (isolation/module_backend.cpp on Linux, the
// registry search path finding the modules; com/com_isolation_backend.cpp on
// Windows).
std::unique_ptr<IsolationBackend> makeIsolationBackend();
// The platform's backend with every ProgID served by `file`
// (object_factory.h), in a component host of the bench's bitness (a
// comparison's reference: the bundled emulator). Throws automation::Error
// when a COM server is named without its class.
std::unique_ptr<IsolationBackend> makeModuleIsolationBackend(const ModuleFile& file);
} // namespace isolation

// Kills every component host this program started and has not let go yet,
// with whatever they started, at once: for a program about to end on a
// signal without destroying its objects (drvtest-run interrupted). The
// objects fail their calls afterwards ("the component ended ...: signal 9").
// Safe from any thread, not from a signal handler.
void endAllComponentHosts();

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
    // With a backend of the caller's (Linux: isolation::moduleBackend with a
    // module finder of its own).
    IsolatedObjectFactory(std::unique_ptr<isolation::IsolationBackend> backend,
                          IsolationOptions options = {});
    ~IsolatedObjectFactory() override;

    // Starts creating progId's object in a host now, without waiting: the
    // next create(progId) takes it over, so that the host's start overlaps
    // with the caller's own (the window's start-up). A fault is not reported
    // here: create() meets it again and reports it. Windows: nothing; the
    // class's registration is read when create() joins its apartment.
    void prepare(const std::string& progId);

    std::unique_ptr<Dispatch> create(const std::string& progId) override;
    // Every object of this factory's, made before or after, hands its host
    // the window before its next call (OwnerWindowId).
    void setOwnerWindow(std::uint64_t window) override;

private:
    std::unique_ptr<isolation::IsolationBackend> backend_;
    std::optional<isolation::PendingCreation> pending_;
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
