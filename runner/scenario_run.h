#pragma once
// Runs a scenario's steps through the catalogue, one after the other, and
// tells an observer about each.

#include "console_host.h"
#include "expectation.h"
#include "scenario.h"

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace runner {

struct StepResult {
    std::size_t number = 0; // counted from 1
    std::string command;    // the unit name
    bool ran = false;       // false when an earlier automation failure ended the run
    StepRecord record;
    std::string unmet; // empty when the step met its expectation
    std::chrono::duration<double> time{0};

    bool passed() const { return ran && unmet.empty(); }
};

struct RunResult {
    std::vector<StepResult> steps;
    std::size_t passed() const;
    std::size_t failed() const { return steps.size() - passed(); }
};

class RunObserver {
public:
    virtual ~RunObserver() = default;
    virtual void stepStarting(std::size_t number, std::size_t count, const Step& step) = 0;
    virtual void stepFinished(const StepResult& result) = 0;
};

// Every step runs exactly as the window runs its command. An automation
// failure fails its step and ends the run: the steps after it are reported
// as not run (and failed).
RunResult runScenario(const Scenario& scenario, ConsoleHost& host, RunObserver& observer);

} // namespace runner
