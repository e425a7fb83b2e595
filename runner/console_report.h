#pragma once
// The runner's console output: each step with its command, the lines the
// window would have shown, and whether it met its expectation; a progress
// line while a step runs (only on a terminal); the totals at the end.

#include "scenario_run.h"

#include <ostream>
#include <string>

namespace runner {

class ConsoleReport : public RunObserver {
public:
    // `progress` is null when the output is not a terminal.
    ConsoleReport(std::ostream& out, std::ostream* progress);

    void stepStarting(std::size_t number, std::size_t count, const Step& step) override;
    void stepFinished(const StepResult& result) override;
    // Before each scenario when a run has several.
    void scenarioStarting(const std::string& file);
    // "N passed, M failed", over every scenario of the run.
    void finish(const RunResult& run);
    void finish(const std::vector<RunResult>& runs);

protected:
    // Erases the progress line, if one shows, before other output.
    void eraseProgress();
    std::ostream& out() { return out_; }

private:
    std::ostream& out_;
    std::ostream* progress_;
    std::size_t progressWidth_ = 0;
};

// The commands with their aliases and fields (both names, kind, limit,
// pick-list items, default: a secret's origin, never its value) and the labels
// of the report a command shows, for --commands and the README.
std::string commandsText();

} // namespace runner
