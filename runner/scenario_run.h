#pragma once
// Runs a scenario's steps through the catalogue, one after the other, and
// tells its listener about each.

#include "console_host.h"
#include "run_listener.h"
#include "session/scenario/expectation.h"
#include "session/scenario/scenario.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct RunOptions {
    // The first step that does not meet its expectation ends the run (the
    // "finally" steps still run).
    bool failFast = false;
    // Asked before and after each step: why the run is to stop (an
    // interruption), or empty. The step running then is an error with that
    // cause, the steps after it are not run, the "finally" steps are.
    std::function<std::string()> stopCause;
};

// Every step of the run, none run yet: what a report holds when the run
// ends before it begins. The steps' names are those of the table's row `row`.
RunResult plannedRun(const Scenario& scenario, std::string suite, std::size_t row = 0);

// Runs one step on `host` exactly as the window runs its command (or makes
// the member access) and fills `result` in: ran, time, what it showed and
// whether it met its expectation. The cause when the step ends the run (the
// automation failed, the component is gone); none otherwise.
std::optional<std::string> runStep(const Step& step, ConsoleHost& host, StepResult& result);

// Every step runs exactly as the window runs its command, then the
// "finally" steps. An automation failure is an error of its step and ends
// the run: the steps after it, "finally" ones included, are not run (the
// driver is in an unknown state). The run starts with the vars and the
// values of the table's row `row`; a step that uses values is read with
// them as it runs (one whose values are missing fails, naming them), and
// what a step saves is there for the steps after it.
void runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener, RunResult& run,
                 const RunOptions& options = {}, std::size_t row = 0);
RunResult runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener);

} // namespace runner
