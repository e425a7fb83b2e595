#include "scenario_run.h"

#include "step_runs.h"

#include "automation/variant.h"

#include <algorithm>

namespace runner {

namespace {

// Where a step stands comes from its list, whoever made the scenario.
StepResult plannedStep(const Step& step, std::size_t number, bool setupStep, bool finallyStep) {
    StepResult result;
    result.number = number;
    result.command = step.title();
    result.name = step.name;
    result.finallyStep = finallyStep;
    result.setupStep = setupStep;
    result.unmet = "not run";
    return result;
}

// Every step after `after` but the "finally" ones is not run, for `cause`.
void skipUntilFinally(RunResult& run, std::size_t after, const std::string& cause) {
    for (std::size_t later = after + 1; later < run.steps.size(); ++later) {
        if (!run.steps[later].finallyStep)
            run.steps[later].unmet = cause;
    }
}

} // namespace

RunResult plannedRun(const Scenario& scenario, std::string suite) {
    RunResult run;
    run.suite = std::move(suite);
    for (const auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
        for (std::size_t i = 0; i < list->size(); ++i)
            run.steps.push_back(
                plannedStep((*list)[i], i + 1, list == &scenario.setupSteps, list == &scenario.finallySteps));
    }
    return run;
}

std::optional<std::string> runStep(const Step& step, ConsoleHost& host, StepResult& result) {
    return std::visit([&](const auto& kind) { return runKind(kind, host, result); }, step.kind);
}

void runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener, RunResult& run,
                 const RunOptions& options) {
    const auto order = runOrder(scenario);
    const std::size_t count = order.size();
    const auto stopCause = [&options] { return options.stopCause ? options.stopCause() : std::string(); };
    // By --fail-fast, an interruption or a failed setup step: only the
    // "finally" steps run on.
    bool stopped = false;
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = *order[i];
        StepResult& result = run.steps[i];
        const bool finallyStep = result.finallyStep;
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
        if (const auto cause = runStep(step, host, result)) {
            endRunAt(run, i, *cause);
            endsRun = true;
        }
        if (!endsRun && !finallyStep) {
            if (const auto cause = stopCause(); !cause.empty()) {
                endRunAt(run, i, result.unmet.empty() ? cause : cause + "; " + result.unmet);
                stopped = true;
                endsRun = true;
            }
        }
        if (!endsRun && result.setupStep && !result.unmet.empty()) {
            // The scenario's steps need what the setup makes.
            stopped = true;
            skipUntilFinally(run, i, "not run: " + stepPlace(result) + " failed");
        } else if (!endsRun && options.failFast && !result.unmet.empty() && !finallyStep && !stopped) {
            stopped = true;
            skipUntilFinally(run, i, "not run: --fail-fast after " + stepPlace(result));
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
