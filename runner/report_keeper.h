#pragma once
// The results of a run as they come in, kept where a report can be written
// from at any moment: when the run ends, and when it is interrupted while a
// step is still running.

#include "run_listener.h"

#include <mutex>
#include <optional>
#include <vector>

namespace runner {

class ReportKeeper : public RunListener {
public:
    // Each scenario's run as planned, none of its steps run yet.
    explicit ReportKeeper(std::vector<RunResult> planned);

    void runBegun(const RunBegun& event) override;
    void stepStarting(const StepStarting& step) override;
    void stepFinished(const StepResult& result) override;
    void endedEarly(const std::string& cause) override { endAll(cause); }

    // Ends the run here: the step running (else the next one of the current
    // scenario) is an error with `cause`, every step not run yet is skipped.
    void endAll(const std::string& cause);
    // The scenarios after the current one are not run, for `cause`.
    void skipRest(const std::string& cause);
    // Every run as it stands, for a report.
    std::vector<RunResult> runs() const;

private:
    void skipFrom(std::size_t firstRun, const std::string& cause);

    mutable std::mutex mutex_;
    std::vector<RunResult> runs_;
    std::size_t current_ = 0;
    std::optional<std::size_t> running_; // the index of the step running
    bool ended_ = false;
};

} // namespace runner
