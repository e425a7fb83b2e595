#pragma once
// drvtest-run SCENARIO...: the scenarios played one after another on one
// component, each in the report as a suite of its own.

#include "command_line.h"
#include "interruption.h"
#include "workflow.h"

#include "session/component_session.h"

namespace runner {

// Runs line.inputs with a component of the session `options` assemble; the
// exit status (exitMet when every step met its expectation).
int runScenarioFiles(const CommandLine& line, Interruption& interruption,
                     const session::ComponentSessionOptions& options);

// drvtest-run --list SCENARIO...: every step each run would make, one a
// line, on standard output; nothing is sent to a component. exitMet, or
// exitBadInput for a bad scenario.
int listScenarioFiles(const CommandLine& line);

} // namespace runner
