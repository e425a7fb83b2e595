#include "scenario_run.h"

#include "automation/variant.h"

#include <algorithm>

namespace runner {

std::size_t RunResult::passed() const {
    return static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const StepResult& step) { return step.passed(); }));
}

RunResult runScenario(const Scenario& scenario, ConsoleHost& host, RunObserver& observer) {
    using Clock = std::chrono::steady_clock;
    RunResult run;
    const std::size_t count = scenario.steps.size();
    for (std::size_t i = 0; i < count; ++i) {
        const Step& step = scenario.steps[i];
        StepResult result;
        result.number = i + 1;
        result.command = std::string(step.command->unit);
        if (host.closed()) {
            result.unmet = "not run: an earlier automation failure ended the run";
            observer.stepFinished(result);
            run.steps.push_back(std::move(result));
            continue;
        }
        observer.stepStarting(result.number, count, step);
        const auto entries = step.entries();
        host.beginStep();
        const auto start = Clock::now();
        driver::Outcome outcome = driver::Outcome::Aborted;
        try {
            outcome = step.command->run(host, entries);
        } catch (const std::exception& error) {
            // The command run reports automation failures itself; anything
            // else escaping it leaves the driver just as unknown.
            host.showMessage(driver::BoxKind::Error, automation::fromUtf8(error.what()));
        }
        result.time = Clock::now() - start;
        result.ran = true;
        result.record = host.endStep(outcome);
        result.unmet = unmetReason(step.expect, result.record, host.failure());
        observer.stepFinished(result);
        run.steps.push_back(std::move(result));
    }
    return run;
}

} // namespace runner
