// The bundled emulator on every platform: made by the platform's factory
// from the file found for it.
#include "runner/bundled_emulator.h"

namespace runner {

std::unique_ptr<automation::ObjectFactory> bundledEmulatorFactory(const BundledEmulator& emulator,
                                                                  bool inProcess,
                                                                  automation::IsolationOptions options) {
    if (inProcess)
        return automation::makeModuleObjectFactory(emulator);
    return std::make_unique<automation::IsolatedObjectFactory>(
        automation::isolation::makeModuleIsolationBackend(emulator), std::move(options));
}

bool isEmulatorModule(const std::filesystem::path& module) {
    return module.stem() == "drvtest_emulator";
}

} // namespace runner
