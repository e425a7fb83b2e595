#include "scenario_run.h"

#include "scenario_values.h"
#include "step_runs.h"

#include "automation/variant.h"

#include <algorithm>

namespace runner {

namespace {

StepResult plannedStep(const Step& step, std::size_t number, bool finallyStep) {
    StepResult result;
    result.number = number;
    result.command = step.title();
    result.name = step.name;
    result.finallyStep = finallyStep;
    result.unmet = "not run";
    return result;
}

} // namespace

RunResult plannedRun(const Scenario& scenario, std::string suite) {
    RunResult run;
    run.suite = std::move(suite);
    for (std::size_t i = 0; i < scenario.steps.size(); ++i)
        run.steps.push_back(plannedStep(scenario.steps[i], i + 1, false));
    for (std::size_t i = 0; i < scenario.finallySteps.size(); ++i)
        run.steps.push_back(plannedStep(scenario.finallySteps[i], i + 1, true));
    return run;
}

std::optional<std::string> runStep(const Step& step, ConsoleHost& host, StepResult& result) {
    return std::visit([&](const auto& kind) { return runKind(kind, host, result); }, step.kind);
}

namespace {

// The step as it runs with the run's values (in `read` when it uses
// values); none, with `result` failed naming the use, when the values do not
// make a step.
const Step* stepToRun(const Step& step, const Values& values, std::optional<Step>& read, StepResult& result) {
    if (!step.pattern)
        return &step;
    try {
        read = stepWithValues(step, Place{}, values);
        return &*read;
    } catch (const SubstitutionError& error) {
        result.unmet = error.what();
    } catch (const ScenarioError& error) {
        result.unmet = std::string("with the run's values: ") + error.what();
    }
    result.ran = true;
    return nullptr;
}

} // namespace

void runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener, RunResult& run,
                 const RunOptions& options, std::size_t row) {
    Values values = startingValues(scenario, row);
    const std::size_t count = scenario.steps.size() + scenario.finallySteps.size();
    const auto stopCause = [&options] { return options.stopCause ? options.stopCause() : std::string(); };
    bool stopped = false; // by --fail-fast or an interruption: only the "finally" steps run on
    for (std::size_t i = 0; i < count; ++i) {
        const bool finallyStep = i >= scenario.steps.size();
        const Step& step = finallyStep ? scenario.finallySteps[i - scenario.steps.size()] : scenario.steps[i];
        StepResult& result = run.steps[i];
        if (!stopped && !finallyStep && !host.closed()) {
            if (const auto cause = stopCause(); !cause.empty()) {
                endRunAt(run, i, cause);
                stopped = true;
            }
        }
        if (host.closed() || (stopped && !finallyStep)) {
            listener.stepFinished(result);
            continue;
        }
        listener.stepStarting({i + 1, count, step.title(), step.name});
        bool endsRun = false;
        std::optional<Step> read;
        const Step* toRun = stepToRun(step, values, read, result);
        if (!toRun) {
            // Nothing reached the device: the run goes on as after an unmet step.
        } else if (const auto cause = runStep(*toRun, host, result)) {
            endRunAt(run, i, *cause);
            endsRun = true;
        } else if (const auto unsaved = saveValues(step.saves, result, values); !unsaved.empty()) {
            result.unmet += (result.unmet.empty() ? "" : "; ") + unsaved;
        }
        if (!endsRun && !finallyStep) {
            if (const auto cause = stopCause(); !cause.empty()) {
                endRunAt(run, i, result.unmet.empty() ? cause : cause + "; " + result.unmet);
                stopped = true;
                endsRun = true;
            }
        }
        if (!endsRun && options.failFast && !result.unmet.empty() && !finallyStep && !stopped) {
            stopped = true;
            for (std::size_t later = i + 1; later < scenario.steps.size(); ++later)
                run.steps[later].unmet = "not run: --fail-fast after step " + std::to_string(result.number);
        }
        listener.stepFinished(result);
    }
}

RunResult runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener) {
    auto run = plannedRun(scenario, {});
    runScenario(scenario, host, listener, run);
    return run;
}

} // namespace runner
