// The bundled emulator on every platform: what tells its module from
// another's (finding it is the platform's; creating it is the component
// session's, session::ComponentSessionOptions::servingModule).
#include "runner/bundled_emulator.h"

namespace runner {

bool isEmulatorModule(const std::filesystem::path& module) {
    return module.stem() == "drvtest_emulator";
}

} // namespace runner
