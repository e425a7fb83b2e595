// The isolated factory on Linux: the module is found as ModuleHost finds it
// and loaded in a host of its own; creations may start ahead.
#include "automation/isolation/module_backend.h"

#include "automation/error.h"
#include "automation/registry.h"

namespace automation::isolation {

namespace {

class ModuleBackend : public IsolationBackend {
public:
    explicit ModuleBackend(ModuleHost::ModuleFinder finder)
        : searchesRegistries_(!finder),
          finder_(finder ? std::move(finder) : ModuleHost::ModuleFinder(&findModule)) {}

    void prepare(const std::string& progId, const IsolationOptions& options,
                 std::optional<PendingCreation>& pending) override {
        try {
            const std::filesystem::path module = requireModule(finder_, searchesRegistries_, progId);
            pending = startCreation(module, progId, options);
        } catch (const std::exception&) {
            // create() finds the same fault again and reports it.
            pending.reset();
        }
    }

    std::unique_ptr<Dispatch> create(const std::string& progId, const IsolationOptions& options,
                                     std::optional<PendingCreation>& prepared) override {
        std::optional<PendingCreation> pending;
        pending.swap(prepared);
        if (pending && pending->progId != progId) {
            pending.reset();
        }
        // Outside the try: a module that cannot be found reads as ModuleHost's error.
        const std::filesystem::path module =
            pending ? std::filesystem::path() : requireModule(finder_, searchesRegistries_, progId);
        try {
            if (!pending) {
                pending = startCreation(module, progId, options);
            }
            return finishCreation(std::move(*pending));
        } catch (const Error& e) {
            throw Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
        }
    }

private:
    bool searchesRegistries_;
    ModuleHost::ModuleFinder finder_;
};

} // namespace

std::unique_ptr<IsolationBackend> moduleBackend(ModuleHost::ModuleFinder finder) {
    return std::make_unique<ModuleBackend>(std::move(finder));
}

std::unique_ptr<IsolationBackend> makeIsolationBackend() {
    return moduleBackend();
}

std::unique_ptr<IsolationBackend> makeModuleIsolationBackend(const ModuleFile& file) {
    return moduleBackend(
        [module = file.module](const std::string&) { return std::optional<std::filesystem::path>(module); });
}

} // namespace automation::isolation
