#pragma once
// What every run of drvtest-run (scenarios, a replay, a comparison) sets up
// and ends the same way: its outputs checked with the report put in place
// red first, its scenarios loaded whole before anything runs, and its end
// when a signal forces it.

#include "command_line.h"
#include "fresh_device.h"
#include "junit_file.h"
#include "report_keeper.h"
#include "scenario_run.h"
#include "session/output_files.h"
#include "session/scenario/scenario.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace runner {

// A scenario file's name in the reports: its stem.
std::string suiteName(const std::string& input);

// Why the JUnit report named on the command line must not be written; none
// when it may (or none is named).
std::optional<std::string> junitProblem(const CommandLine& line);

// The JUnit report is checked first and put in place saying that the run
// did not finish (until then nothing else may fail); then all `outputs`
// together (never an input, never one file twice however spelled, the link
// rule), and the temporaries killed runs left beside them are swept. A
// status to end with when that fails.
std::optional<int> prepareOutputs(const CommandLine& line, const std::vector<OutputFile>& outputs,
                                  JUnitFile& junit);

// A scenario refused, as a report shows it: one test case in error with
// "bad scenario: <problem>".
RunResult refusedScenario(const std::string& input, const std::string& problem);

struct LoadedScenarios {
    std::vector<Scenario> scenarios;
    // Each run as planned, none of its steps run: a scenario's runs (one per
    // row of its table) one after another, in the order of the scenarios.
    std::vector<RunResult> planned;
};

// Loads every scenario of the run. When one is refused (told on standard
// error), the report is written with it in error and every step of the
// others not run, and nothing comes back: the run ends with exitBadInput.
std::optional<LoadedScenarios> loadScenarios(const CommandLine& line, JUnitFile& junit);

// Where the interruption's forced stop and the run's end meet: whichever
// comes first writes the report and removes the new registers.
struct RunEnding {
    std::shared_ptr<ReportKeeper> keeper;
    std::shared_ptr<JUnitFile> junit;
    std::vector<std::shared_ptr<FreshDevice>> devices;
    // The run's listeners, told that it ended early (the keeper among them);
    // none: the keeper alone is told.
    std::shared_ptr<RunListeners> listeners;

    void removeDevices() const;
    // The run ends at once on `signal`: the step running in error, the rest
    // skipped, the report written, every component host ended.
    void forcedStop(int signal) const;
};

// For as long as it lives, a component loaded into the runner itself
// (--in-process) that calls exit() ends the run with status 3, its report the
// unfinished one put in place at the start; the guard is disarmed however
// the run ends.
class InProcessExitGuard {
public:
    explicit InProcessExitGuard(const CommandLine& line);
    ~InProcessExitGuard();
    InProcessExitGuard(const InProcessExitGuard&) = delete;
    InProcessExitGuard& operator=(const InProcessExitGuard&) = delete;
};

} // namespace runner
