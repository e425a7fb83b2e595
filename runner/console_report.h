#pragma once
// The runner's console output: each step with its command, the lines the
// window would have shown, and whether it met its expectation; a progress
// line while a step runs (only on a terminal); the totals at the end.

#include "run_listener.h"

#include <ostream>
#include <string>

namespace runner {

class ConsoleReport : public RunListener {
public:
    // `progress` is null when the output is not a terminal.
    ConsoleReport(std::ostream& out, std::ostream* progress);

    // Names the scenario when the session has several.
    void runBegun(const RunBegun& event) override;
    void stepStarting(const StepStarting& step) override;
    void stepFinished(const StepResult& result) override;
    // "N passed, M failed", over every scenario of the session.
    void sessionEnded(const std::vector<RunResult>& runs) override;

    // The totals of one run or of several, as sessionEnded writes them.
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

// The console's account of a trace replay: each access that came back
// different, one line per difference, and at the end "N same, M different".
class ReplayConsole : public RunListener {
public:
    explicit ReplayConsole(std::ostream& out) : out_(out) {}
    void stepFinished(const StepResult& result) override;
    void sessionEnded(const std::vector<RunResult>& runs) override;

private:
    std::ostream& out_;
};

// The commands with their aliases and fields (both names, kind, limit,
// pick-list items, default: a secret's origin, never its value) and the labels
// of the report a command shows, for --commands and the README.
std::string commandsText();

} // namespace runner
