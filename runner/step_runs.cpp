#include "step_runs.h"

#include "printed_lines.h"

#include <chrono>

namespace runner {

namespace {

using Clock = std::chrono::steady_clock;

// Every access kind runs as the one member access it describes.
std::optional<std::string> runAccess(const MemberAccess& described, ConsoleHost& host, StepResult& result) {
    const auto start = Clock::now();
    auto access = runMemberAccess(host.driver(), described);
    result.time = Clock::now() - start;
    result.ran = true;
    result.record = std::move(access.record);
    result.unmet = std::move(access.unmet);
    result.answer = std::move(access.answer);
    if (access.componentGone) {
        host.componentEnded();
        host.closeMainWindow();
        return automationFailureReason(result.unmet);
    }
    return std::nullopt;
}

// The printed checks after the command, through the same driver object;
// their failure joins the step's. The cause when the component went.
std::optional<std::string> checkPrinted(const PrintedCheck& check, ConsoleHost& host, StepResult& result) {
    auto printed = runner::checkPrinted(host.driver(), check);
    if (!printed.unmet.empty())
        result.unmet += (result.unmet.empty() ? "" : "; ") + printed.unmet;
    if (!printed.componentGone)
        return std::nullopt;
    host.componentEnded();
    host.closeMainWindow();
    return automationFailureReason(printed.unmet);
}

} // namespace

std::optional<std::string> runKind(const CommandStep& step, ConsoleHost& host, StepResult& result) {
    const auto start = Clock::now();
    const auto entries = step.entries();
    host.beginStep();
    driver::Outcome outcome = driver::Outcome::Aborted;
    try {
        outcome = step.entry->run(host, entries);
    } catch (const std::exception& error) {
        // The command run reports automation failures itself; anything
        // else escaping it leaves the driver just as unknown.
        host.output().reportCause(error.what());
        host.closeMainWindow();
    }
    result.record = host.endStep(outcome);
    result.unmet = unmetReason(step.expect, result.record);
    if (outcome == driver::Outcome::Aborted) {
        result.time = Clock::now() - start;
        result.ran = true;
        return host.cause().empty() ? result.unmet : automationFailureReason(host.cause());
    }
    const auto gone = step.expect->printed ? checkPrinted(*step.expect->printed, host, result) : std::nullopt;
    result.time = Clock::now() - start;
    result.ran = true;
    return gone;
}

std::optional<std::string> runKind(const ReadStep& step, ConsoleHost& host, StepResult& result) {
    return runAccess(step.access(), host, result);
}

std::optional<std::string> runKind(const PutStep& step, ConsoleHost& host, StepResult& result) {
    return runAccess(step.access(), host, result);
}

std::optional<std::string> runKind(const CallStep& step, ConsoleHost& host, StepResult& result) {
    return runAccess(step.access(), host, result);
}

} // namespace runner
