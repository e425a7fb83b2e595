// The isolated factory on Windows: the class's registration decides
// (isolation/host_choice.h). An in-process server of the bench's bitness
// runs in drvtest-host.exe, one registered for the other bitness only in the
// host of that bitness, and a local server (already a process of its own)
// is created directly.
#include "automation/isolation/isolated_factory.h"

#include "automation/error.h"
#include "automation/isolation/host_choice.h"
#include "com_apartment.h"
#include "com_object_factory.h"

namespace automation::isolation {

namespace {

constexpr int benchBitness = sizeof(void*) * 8;

class ComIsolationBackend : public IsolationBackend {
public:
    // Looking the class up is a COM call in the apartment create() joins:
    // nothing starts ahead.
    void prepare(const std::string&, const IsolationOptions&, std::optional<PendingCreation>&) override {}

    std::unique_ptr<Dispatch> create(const std::string& progId, const IsolationOptions& givenOptions,
                                     std::optional<PendingCreation>&) override {
        // The thread joins an apartment for the lookup (a window's thread is
        // one already; the runner's is not).
        if (!apartment_) {
            apartment_ = joinApartment();
        }
        const auto choice = chooseHost(com::classRegistration(progId));
        if (choice == HostChoice::direct) {
            // A local server runs in a process of its own already; anything
            // else fails in COM's words, as it does in-process.
            if (!direct_) {
                direct_ = std::make_unique<com::ComObjectFactory>();
            }
            return direct_->create(progId);
        }
        IsolationOptions options = givenOptions;
        if (options.hostProgram.empty() || choice == HostChoice::otherBitness) {
            options.hostProgram = hostProgramPath(hostBitness(choice, benchBitness));
        }
        try {
            return createIsolated({}, progId, options);
        } catch (const Error& e) {
            const std::string message = e.what();
            if (message.starts_with("cannot create")) {
                throw;
            }
            throw Error(e.status(), "cannot create \"" + progId + "\": " + message);
        }
    }

private:
    std::shared_ptr<ComApartment> apartment_;
    std::unique_ptr<ObjectFactory> direct_; // for local servers, made when first needed
};

// A server file named by its class (the bundled emulator): no registration
// to read, the host of the bench's bitness loads the file and creates the
// class (host/windows/main.cpp), whatever ProgID is asked for.
class ServerFileBackend : public IsolationBackend {
public:
    explicit ServerFileBackend(ModuleFile file) : file_(std::move(file)) {}

    void prepare(const std::string&, const IsolationOptions&, std::optional<PendingCreation>&) override {}

    std::unique_ptr<Dispatch> create(const std::string& progId, const IsolationOptions& givenOptions,
                                     std::optional<PendingCreation>&) override {
        IsolationOptions options = givenOptions;
        if (options.hostProgram.empty()) {
            options.hostProgram = hostProgramPath();
        }
        try {
            return createIsolated(file_.module, file_.classId, options);
        } catch (const Error& e) {
            throw Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
        }
    }

private:
    ModuleFile file_;
};

} // namespace

std::unique_ptr<IsolationBackend> makeIsolationBackend() {
    return std::make_unique<ComIsolationBackend>();
}

std::unique_ptr<IsolationBackend> makeModuleIsolationBackend(const ModuleFile& file) {
    if (file.classId.empty()) {
        throw Error(status::invalidArg,
                    "the COM server " + file.module.string() + " is named without the class it serves");
    }
    return std::make_unique<ServerFileBackend>(file);
}

} // namespace automation::isolation
