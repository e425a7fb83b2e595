#include "scenario_run.h"

#include "step_runs.h"

#include "session/scenario/scenario_values.h"

#include "automation/variant.h"
#include "driver/state_report.h"

#include <algorithm>

namespace runner {

namespace {

// Where a step stands comes from its list, whoever made the scenario.
StepResult plannedStep(const Step& step, const std::string& name, std::size_t number, bool setupStep,
                       bool finallyStep) {
    StepResult result;
    result.number = number;
    result.command = step.title();
    result.name = name;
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

std::string inQuotes(std::string_view text) {
    return "\"" + std::string(text) + "\"";
}

// The step's name with the values the run has when the step starts (a
// secret's never).
std::string nameWithValues(const Step& step, const Scenario& scenario, Values values) {
    for (const auto& name : scenario.secretNames)
        values.erase(name);
    return substituted(std::string_view(step.name), values, Unknown{std::nullopt, true});
}

// The step as it runs with the run's values (in `read` when it uses
// values); none, with `result` failed naming the use, when the values do not
// make a step.
const Step* stepToRun(const Step& step, const Values& values, std::optional<Step>& read, StepResult& result) {
    if (!step.pattern())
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

// Keeps what `saves` names from the step's result in `values`: the answer
// as text, the report lines' values. Why a save could not be made; empty
// when all were.
std::string saveValues(const StepSaves& saves, const StepResult& result, Values& values) {
    std::string problems;
    const auto problem = [&problems](const std::string& text) {
        problems += (problems.empty() ? "" : "; ") + text;
    };
    if (saves.answer) {
        if (result.answer)
            values[*saves.answer] = *result.answer;
        else
            problem("nothing to save as " + inQuotes(*saves.answer) + ": the step gave no answer");
    }
    for (const auto& [name, label] : saves.lines) {
        std::optional<std::u16string> value;
        for (const auto& line : result.record.report) {
            const auto parsed = driver::state_report::parseLine(line);
            if (parsed && parsed->label == label) {
                value = parsed->value;
                break;
            }
        }
        if (value)
            values[name] = automation::toUtf8(*value);
        else
            problem("nothing to save as " + inQuotes(name) + ": the report has no line " +
                    inQuotes(automation::toUtf8(label)) +
                    (result.record.report.empty() ? " (no report was shown)" : ""));
    }
    return problems;
}

} // namespace

RunResult plannedRun(const Scenario& scenario, std::string suite, std::size_t row) {
    RunResult run;
    run.suite = std::move(suite);
    for (const auto* list : {&scenario.setupSteps, &scenario.steps, &scenario.finallySteps}) {
        for (std::size_t i = 0; i < list->size(); ++i)
            run.steps.push_back(plannedStep((*list)[i], shownName((*list)[i], scenario, row), i + 1,
                                            list == &scenario.setupSteps, list == &scenario.finallySteps));
    }
    return run;
}

std::optional<std::string> runStep(const Step& step, ConsoleHost& host, StepResult& result) {
    return std::visit([&](const auto& kind) { return runKind(kind, host, result); }, step.kind);
}

void runScenario(const Scenario& scenario, ConsoleHost& host, RunListener& listener, RunResult& run,
                 const RunOptions& options, std::size_t row) {
    Values values = startingValues(scenario, row);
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
        if (step.pattern() && step.name.find('$') != std::string::npos)
            result.name = nameWithValues(step, scenario, values);
        listener.stepStarting({i + 1, count, step.title(), result.name});
        bool endsRun = false;
        std::optional<Step> read;
        const Step* toRun = stepToRun(step, values, read, result);
        if (!toRun) {
            // Nothing reached the device: the run goes on as after an unmet step.
        } else if (const auto cause = runStep(*toRun, host, result)) {
            endRunAt(run, i, *cause);
            endsRun = true;
        } else if (const auto* saves = step.saves()) {
            if (const auto unsaved = saveValues(*saves, result, values); !unsaved.empty())
                result.unmet += (result.unmet.empty() ? "" : "; ") + unsaved;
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
