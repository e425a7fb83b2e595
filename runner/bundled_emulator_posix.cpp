// The bundled emulator on Linux: the component module the registry shipped
// beside drvtest-run names.
#include "bundled_emulator.h"
#include "fresh_device.h"

#include "automation/module_host.h"
#include "automation/registry.h"

namespace runner {

// Goes through the shipped registries in order and returns the first module found for `progId`. A
// registry that throws is skipped, so an unreadable first one does not hide an entry in the
// second.
std::optional<std::filesystem::path> bundledModule(const std::string& progId) {
    for (const auto& file : automation::shippedRegistryPaths()) {
        try {
            if (auto module = automation::Registry::load(file).find(progId))
                return module;
        } catch (const std::exception&) {
            // A shipped registry that does not read names nothing.
        }
    }
    return std::nullopt;
}

bool isEmulatorModule(const std::filesystem::path& module) {
    // Only the file name without its last extension counts: drvtest_emulator.so matches in any
    // folder, libdrvtest_emulator.so does not.
    return module.stem() == "drvtest_emulator";
}

BundledEmulator bundledEmulator(const std::string& progId) {
    const auto module = bundledModule(progId);
    // A module with another file name is refused just like a missing one; the message then gives
    // its path instead of the ProgID.
    if (!module || !isEmulatorModule(*module))
        throw FreshDeviceError(
            "--compare-with fresh-emulator needs the bench's own emulator, but the registry "
            "beside drvtest-run names " +
            (module ? module->string() : "no module for \"" + progId + "\""));
    return BundledEmulator{*module, {}};
}

std::unique_ptr<automation::ObjectFactory> bundledEmulatorFactory(const BundledEmulator& emulator,
                                                                  bool inProcess,
                                                                  automation::IsolationOptions options) {
    // Answers with the chosen module whatever ProgID it is asked for, so no registry lookup
    // happens here. The path is captured by copy, so the finder does not depend on `emulator`
    // staying alive.
    const automation::ModuleHost::ModuleFinder pinned = [module = emulator.module](const std::string&) {
        return std::optional<std::filesystem::path>(module);
    };
    if (inProcess)
        return std::make_unique<automation::ModuleHost>(pinned);
    return std::make_unique<automation::IsolatedObjectFactory>(pinned, std::move(options));
}

// Returns an explanation when both ProgIDs lead to an emulator module, and nothing when there is
// no objection or a module cannot be found. The check goes by file name, so two copies in
// different folders count too.
std::optional<std::string> sharedRegisterProblem(const std::string& driverProgId,
                                                 const std::string& referenceProgId) {
    std::optional<std::filesystem::path> driverModule;
    std::optional<std::filesystem::path> referenceModule;
    try {
        driverModule = automation::findModule(driverProgId);
        referenceModule = automation::findModule(referenceProgId);
    } catch (const std::exception&) {
        return std::nullopt; // the creation says what is wrong with the registry
    }
    if (!driverModule || !referenceModule || !isEmulatorModule(*driverModule) ||
        !isEmulatorModule(*referenceModule))
        return std::nullopt;
    return "--compare-with " + referenceProgId + ": the reference would be the bench's emulator (" +
           referenceModule->string() + ") on the same register as the driver under test (" +
           driverModule->string() +
           "), and two emulators cannot share one register; --compare-with fresh-emulator gives the "
           "reference a new register of its own";
}

} // namespace runner
