#include "run_result.h"

#include <algorithm>

namespace runner {

std::size_t RunResult::passed() const {
    return static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const StepResult& step) { return step.passed(); }));
}

std::size_t RunResult::skipped() const {
    return static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const StepResult& step) { return !step.ran; }) -
        std::count_if(steps.begin(), steps.end(),
                      [](const StepResult& step) { return !step.ran && step.endedRun; }));
}

std::size_t RunResult::errors() const {
    return static_cast<std::size_t>(
        std::count_if(steps.begin(), steps.end(), [](const StepResult& step) { return step.endedRun; }));
}

std::string stepPlace(const StepResult& step) {
    return std::string(step.setupStep     ? "setup step "
                       : step.finallyStep ? "finally step "
                                          : "step ") +
           std::to_string(step.number);
}

void endRunAt(RunResult& run, std::size_t index, const std::string& cause) {
    if (index >= run.steps.size())
        return;
    StepResult& ending = run.steps[index];
    ending.endedRun = true;
    ending.unmet = cause;
    const std::string where = stepPlace(ending);
    for (std::size_t i = index + 1; i < run.steps.size(); ++i) {
        if (!run.steps[i].ran)
            run.steps[i].unmet = "not run: the run ended at " + where;
    }
}

} // namespace runner
