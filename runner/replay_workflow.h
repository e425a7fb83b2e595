#pragma once
// drvtest-run --replay TRACE: a trace's accesses made again on a component
// from `makeFactory`, every answer compared with the one the trace holds.

#include "command_line.h"
#include "interruption.h"
#include "workflow.h"

namespace runner {

// Replays line.inputs.front(); the exit status (exitMet when nothing came
// back different).
int replayTraceFile(const CommandLine& line, Interruption& interruption, const FactoryMaker& makeFactory);

} // namespace runner
