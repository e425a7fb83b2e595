// On Linux both sides' modules are found in the registries: the emulator
// module twice is one register.
#include "runner/shared_register.h"

#include "automation/registry.h"
#include "runner/bundled_emulator.h"

#include <filesystem>

namespace runner {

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
