#pragma once
// How each kind of step runs on the runner's command host: a command exactly
// as the window runs it, a member access through the same driver object (and
// trace). Each fills `result` in (ran, time, what it showed, whether it met
// its expectation) and gives the cause when the step ends the run (the
// automation failed, the component is gone).

#include "console_host.h"
#include "scenario_run.h"

#include <optional>
#include <string>

namespace runner {

std::optional<std::string> runKind(const CommandStep& step, ConsoleHost& host, StepResult& result);
std::optional<std::string> runKind(const ReadStep& step, ConsoleHost& host, StepResult& result);
std::optional<std::string> runKind(const PutStep& step, ConsoleHost& host, StepResult& result);
std::optional<std::string> runKind(const CallStep& step, ConsoleHost& host, StepResult& result);

} // namespace runner
