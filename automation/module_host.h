#pragma once

#include "automation/object_factory.h"

#include <drvtest/component_abi.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace automation {

// Loads a component module (once per file, kept loaded for the life of the
// process) and returns its description. Throws automation::Error naming the
// file and the cause: missing file, the loader's error text, no entry point,
// a refused host, another ABI version.
const dt_module& loadComponentModule(const std::filesystem::path& module);

// The ProgIDs the module serves.
std::vector<std::string> moduleProgIds(const std::filesystem::path& module);

// Creates an object that the module serves under progId, wrapped as a
// Dispatch that marshals every call across the module boundary.
std::unique_ptr<Dispatch> createFromModule(const std::filesystem::path& module, const std::string& progId);

// The Linux object factory: finds the module for a ProgID (through the
// registry search path by default) and creates the object from it.
class ModuleHost : public ObjectFactory {
public:
    using ModuleFinder = std::function<std::optional<std::filesystem::path>(const std::string& progId)>;

    ModuleHost();
    explicit ModuleHost(ModuleFinder finder);

    std::unique_ptr<Dispatch> create(const std::string& progId) override;

private:
    ModuleFinder finder_;
    bool searchesRegistries_ = false;
};

// The module that serves progId, found through finder. Throws
// automation::Error (status::invalidClassString) when there is none, naming
// the registry files searched when the finder searches the registries.
std::filesystem::path requireModule(const ModuleHost::ModuleFinder& finder, bool searchesRegistries,
                                    const std::string& progId);

} // namespace automation
