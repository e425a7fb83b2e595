/*
 * Keeps the planned runs and fills in results as events arrive, so that a report can be taken at
 * any moment. The public methods lock the mutex, because an ending may come from another thread
 * than the steps. Once endAll() has run, later step events are dropped.
 */
#include "report_keeper.h"

#include <algorithm>

namespace runner {

ReportKeeper::ReportKeeper(std::vector<RunResult> planned) : runs_(std::move(planned)) {}

void ReportKeeper::runBegun(const RunBegun& event) {
    const std::lock_guard lock(mutex_);
    current_ = event.index;
}

void ReportKeeper::stepStarting(const StepStarting& step) {
    {
        const std::lock_guard lock(mutex_);
        if (!ended_)
            running_ = step.number - 1;
    }
}

void ReportKeeper::stepFinished(const StepResult& result) {
    {
        const std::lock_guard lock(mutex_);
        if (ended_)
            return;
        auto& steps = runs_.at(current_).steps;
        // The number alone does not identify a step; the setup and finally flags must match too. A
        // result without a planned step is dropped.
        const auto kept = std::find_if(steps.begin(), steps.end(), [&](const StepResult& step) {
            return step.number == result.number && step.finallyStep == result.finallyStep &&
                   step.setupStep == result.setupStep;
        });
        if (kept != steps.end())
            *kept = result;
        running_.reset();
    }
}

void ReportKeeper::endAll(const std::string& cause) {
    const std::lock_guard lock(mutex_);
    // What the run does after this is not reported: the report tells where it ended.
    ended_ = true;
    // Between two steps nothing is running, so the first step not yet run takes the cause instead.
    std::optional<std::size_t> ending = running_;
    if (!ending && current_ < runs_.size()) {
        const auto& steps = runs_[current_].steps;
        const auto next =
            std::find_if(steps.begin(), steps.end(), [](const StepResult& step) { return !step.ran; });
        if (next != steps.end())
            ending = static_cast<std::size_t>(next - steps.begin());
    }
    if (ending && current_ < runs_.size())
        endRunAt(runs_[current_], *ending, cause);
    skipFrom(current_ + 1, cause);
}

void ReportKeeper::skipRest(const std::string& cause) {
    const std::lock_guard lock(mutex_);
    skipFrom(current_ + 1, cause);
}

// The caller must already hold the mutex, which is not recursive. A firstRun past the end changes
// nothing.
void ReportKeeper::skipFrom(std::size_t firstRun, const std::string& cause) {
    for (std::size_t run = firstRun; run < runs_.size(); ++run) {
        for (auto& step : runs_[run].steps) {
            if (!step.ran)
                step.unmet = "not run: " + cause;
        }
    }
}

std::vector<RunResult> ReportKeeper::runs() const {
    const std::lock_guard lock(mutex_);
    return runs_;
}

} // namespace runner
