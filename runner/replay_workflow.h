#pragma once
// drvtest-run --replay TRACE: a trace's accesses made again on a component,
// every answer compared with the one the trace holds.

#include "command_line.h"
#include "interruption.h"
#include "workflow.h"

#include "session/component_session.h"

namespace runner {

// Replays line.inputs.front() on a component of the platform's factory the
// `options` ask for, with a new trace of its own in options.traceFile; the
// exit status (exitMet when nothing came back different).
int replayTraceFile(const CommandLine& line, Interruption& interruption,
                    const session::ComponentSessionOptions& options);

} // namespace runner
