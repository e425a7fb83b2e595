#include "session_options.h"

#include <chrono>
#include <cstdint>
#include <iostream>

namespace runner {

session::ComponentSessionOptions componentSessionOptions(const CommandLine& line,
                                                         const session::Environment& environment) {
    session::ComponentSessionOptions options;
    options.inProcess = line.inProcess;
    options.hostProgram = environment.hostProgram;
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(
        std::chrono::milliseconds(static_cast<std::int64_t>(line.callTimeout * 1000)));
    options.hostMemoryMiB = line.hostMemoryMiB;
    options.traceFile = line.traceFile;
    options.programName = "drvtest-run";
    options.traceErrors = &std::cerr;
    return options;
}

} // namespace runner
