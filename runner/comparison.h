#pragma once
// A driver against a reference, side by side: every step of a scenario runs
// on the driver under test and then on the reference, each through its own
// driver object, and whatever the two show differently is reported: the
// outcome (ok, the error number, the refusal), the state report's values,
// and every member access as the call trace records it (the status, the
// answer, each by-reference value after the call, each argument as sent).
// The scenario's expectations are not checked: the reference is the measure.

#include "access_comparison.h"
#include "console_host.h"
#include "console_report.h"
#include "scenario_run.h"

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace runner {

// One side: its driver object (in the host's hands) and the trace lines its
// accesses write, which the comparison takes step by step.
struct ComparedSide {
    ConsoleHost& host;
    TraceCapture& trace;
};

// What one step did on one side: what it showed and the accesses it made.
struct SideStep {
    StepRecord record;
    bool accessStep = false;           // a member access rather than a command
    std::vector<std::string> accesses; // trace lines
};

// Each difference between the two sides' step, for a person ("outcome:
// driver ok, reference error 42", "state report \"ИНН\": driver ...",
// "GetStateVx (method): result: ..."); empty when they agree. Accesses of an
// `ignored` member (ASCII case ignored, as member lookup does) and the
// state report's lines that show it are left out.
std::vector<std::string> stepDifferences(const SideStep& driver, const SideStep& reference,
                                         const std::vector<std::u16string>& ignored);

// The outcome of a step as the comparison names it: "ok", "error 42",
// "refused: \"...\"", "the access failed", "the automation failed".
std::string outcomeName(const SideStep& step);

struct ComparisonOptions {
    // The first step whose sides differ ends the scenario (the "finally"
    // steps still run), as --fail-fast ends a run at an unmet step.
    bool failFast = false;
    // As RunOptions::stopCause: why the run is to stop, or empty.
    std::function<std::string()> stopCause;
    std::vector<std::u16string> ignored;
};

// Each step's comparison as a report shows it: `unmet` holds the
// differences, one a line (empty: the sides agree); `record.log` holds what
// each side showed, under its name. A step at which either side's automation
// failed or component ended ends the scenario: an error naming the side.
void compareScenario(const Scenario& scenario, ComparedSide& driver, ComparedSide& reference,
                     RunListener& listener, RunResult& run, const ComparisonOptions& options = {});

// The console's account of a comparison: each step "same" or each
// difference, and at the end "N same, M different" (", K not compared").
// The progress line and the scenarios' headings are the runner's own.
class ComparisonReport : public ConsoleReport {
public:
    using ConsoleReport::ConsoleReport;
    void stepFinished(const StepResult& result) override;
    void sessionEnded(const std::vector<RunResult>& runs) override { summarize(runs); }
    void summarize(const std::vector<RunResult>& runs);
};

// The differences of a compared step, as compareScenario keeps them.
std::vector<std::string> differencesOf(const StepResult& compared);

} // namespace runner
