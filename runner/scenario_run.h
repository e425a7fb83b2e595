#pragma once
// Runs a scenario's steps through the catalogue, one after the other, and
// tells an observer about each.

#include "console_host.h"
#include "expectation.h"
#include "scenario.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct StepResult {
    std::size_t number = 0;   // counted from 1, the "finally" steps on from the others
    std::string command;      // the unit name
    std::string name;         // the step's own name; empty when it has none
    bool finallyStep = false; // one of the steps that run whatever failed
    bool ran = false;         // false when the run ended before the step
    // The step ended the run: the automation failed, the component is gone,
    // the run was interrupted. `unmet` says why.
    bool endedRun = false;
    StepRecord record;
    std::string unmet; // empty when the step met its expectation; for a step not run, why not
    std::chrono::duration<double> time{0};

    bool passed() const { return ran && unmet.empty(); }
};

struct RunResult {
    std::string suite; // the scenario's name, for reports
    std::vector<StepResult> steps;
    std::size_t passed() const;
    std::size_t failed() const { return steps.size() - passed(); }
    std::size_t skipped() const;
    std::size_t errors() const;
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void stepStarting(std::size_t number, std::size_t count, const Step& step) = 0;
    virtual void stepFinished(const StepResult& result) = 0;
};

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
// ends before it begins.
RunResult plannedRun(const Scenario& scenario, std::string suite);

// The one way a run ends early: the step at `index` is an error with
// `cause`, and every step after it that has not run is skipped, naming the
// step that ended the run.
void endRunAt(RunResult& run, std::size_t index, const std::string& cause);

// Runs one step on `host` exactly as the window runs its command (or makes
// the member access) and fills `result` in: ran, time, what it showed and
// whether it met its expectation. The cause when the step ends the run (the
// automation failed, the component is gone); none otherwise.
std::optional<std::string> runStep(const Step& step, ConsoleHost& host, StepResult& result);

// Every step runs exactly as the window runs its command, then the
// "finally" steps. An automation failure is an error of its step and ends
// the run: the steps after it, "finally" ones included, are not run (the
// driver is in an unknown state).
void runScenario(const Scenario& scenario, ConsoleHost& host, RunObserver& observer, RunResult& run,
                 const RunOptions& options = {});
RunResult runScenario(const Scenario& scenario, ConsoleHost& host, RunObserver& observer);

} // namespace runner
