#pragma once
// What a run gives, step by step, for the console and the reports: the
// same for a scenario run, a comparison and a trace replay.

#include "session/scenario/expectation.h"

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace runner {

struct StepResult {
    std::size_t number = 0;   // counted from 1 in its list ("setup", "steps", "finally")
    std::string command;      // the unit name
    std::string name;         // the step's own name; empty when it has none
    bool finallyStep = false; // one of the steps that run whatever failed
    bool setupStep = false;   // one of the steps that run before the others
    bool ran = false;         // false when the run ended before the step
    // The step ended the run: the automation failed, the component is gone,
    // the run was interrupted. `unmet` says why.
    bool endedRun = false;
    StepRecord record;
    std::string unmet; // empty when the step met its expectation; for a step not run, why not
    std::chrono::duration<double> time{0};
    // What came back different, one item each (a replay); `unmet` joins them.
    std::vector<std::string> differences;
    // What a read or a call answered, as text (for a "save"); none without an answer.
    std::optional<std::string> answer;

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

// "setup step 2", "step 3", "finally step 1": where the step is in its scenario.
std::string stepPlace(const StepResult& step);

// The one way a run ends early: the step at `index` is an error with
// `cause`, and every step after it that has not run is skipped, naming the
// step that ended the run.
void endRunAt(RunResult& run, std::size_t index, const std::string& cause);

} // namespace runner
