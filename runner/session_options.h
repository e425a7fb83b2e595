#pragma once
// The component session drvtest-run's command line and environment ask for.

#include "command_line.h"

#include "session/component_session.h"
#include "session/environment.h"

namespace runner {

// The isolation (--in-process, DRVTEST_HOST, --host-memory), the call's time
// limit (--call-timeout) and the trace (line.traceFile, with DRVTEST_TRACE
// already taken into it), written in the runner's name.
session::ComponentSessionOptions componentSessionOptions(const CommandLine& line,
                                                         const session::Environment& environment);

} // namespace runner
