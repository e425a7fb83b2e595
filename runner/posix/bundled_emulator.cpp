// The bundled emulator on Linux: the component module the registry shipped
// beside drvtest-run names.
#include "runner/bundled_emulator.h"
#include "runner/fresh_device.h"

#include "automation/registry.h"

namespace runner {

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

BundledEmulator bundledEmulator(const std::string& progId) {
    const auto module = bundledModule(progId);
    if (!module || !isEmulatorModule(*module))
        throw FreshDeviceError(
            "--compare-with fresh-emulator needs the bench's own emulator, but the registry "
            "beside drvtest-run names " +
            (module ? module->string() : "no module for \"" + progId + "\""));
    return BundledEmulator{*module, {}};
}

} // namespace runner
