#pragma once
// What a scenario step expects of its command, and whether what the command
// did meets it.

#include "boxed_optional.h"
#include "printed_check.h"

#include "driver/command_run.h"

#include <optional>
#include <string>
#include <vector>

namespace runner {

// What one step did, as the window would have shown it.
struct StepRecord {
    driver::Outcome outcome = driver::Outcome::Succeeded;
    std::vector<std::u16string> log;      // the operation log's lines
    std::vector<std::u16string> report;   // the state report's lines
    std::vector<std::u16string> messages; // the message boxes' texts, in order
};

struct Expectation {
    // Which way the command must end. Unchecked: only the log is checked.
    enum class End { Succeeded, DriverError, Rejected, Unchecked };
    End end = End::Succeeded;
    std::optional<int> errorNumber;        // with DriverError: the reported number
    std::optional<std::u16string> refusal; // with Rejected: the message of the check
    std::optional<std::vector<std::u16string>> log;
    std::vector<std::u16string> logContains;
    // Lines of the state report by their label, each with its value.
    std::vector<std::pair<std::u16string, std::u16string>> report;
    // What the emulator printed for the last document (printed_check.h);
    // kept apart, as few steps check it: a pointer's size in the others.
    BoxedOptional<PrintedCheck> printed;

    bool operator==(const Expectation&) const = default;
};

// The number of the driver's error report ("Ошибка: (N) ..."), the last one
// the log holds; none when the log holds no report.
std::optional<int> reportedErrorNumber(const std::vector<std::u16string>& log);

// Empty when the step met the expectation, else why not, for a person (UTF-8).
// An automation failure never meets an expectation: the driver is then in an
// unknown state.
std::string unmetReason(const Expectation& expected, const StepRecord& seen);

// Why a step whose automation failed did not pass, with the failure's cause.
std::string automationFailureReason(const std::string& cause);

// The expectation a step that ended as `seen` meets, as a recorder writes it.
// A step whose automation failed meets none: its expectation is the failure's
// line in the log, which a replay against a sound driver does not show.
Expectation expectationOf(const StepRecord& seen);

} // namespace runner
