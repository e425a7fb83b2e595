#pragma once

#include "driver/driver_object.h"

#include <string>

namespace app {

// What the bench was asked to do on its command line.
struct CommandLine {
    enum class Action { Run, Help, Version, Register, Unregister, Invalid };
    Action action = Action::Run;
    std::string module;                        // for Register / Unregister
    std::string traceFile;                     // --trace FILE, empty when not tracing
    std::string recordFile;                    // --record FILE, empty when not recording
    bool inProcess = false;                    // --in-process: the component in the bench's own process
    std::string progId = driver::driverProgId; // --progid PROGID: the object to create (checked)
    std::string error;                         // for Invalid
};

} // namespace app
