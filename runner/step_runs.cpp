#include "step_runs.h"

#include "printed_lines.h"

#include <algorithm>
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

// Whether the expectation, or one of its outcomes, checks what was printed.
bool checksPrinted(const Expectation& expected) {
    return expected.printed || std::any_of(expected.any.begin(), expected.any.end(),
                                           [](const Expectation& one) { return one.printed.has_value(); });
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
    if (outcome == driver::Outcome::Aborted) {
        result.unmet = unmetReason(*step.expect, result.record);
        result.time = Clock::now() - start;
        result.ran = true;
        return host.cause().empty() ? result.unmet : automationFailureReason(host.cause());
    }
    // The printed lines after the command, read once through the same driver
    // object, for each outcome that checks them.
    const auto printed = checksPrinted(*step.expect) ? readPrinted(host.driver()) : PrintedRead{};
    result.unmet = unmetReason(*step.expect, result.record, [&printed](const Expectation& one) {
        if (!one.printed)
            return std::string();
        return printed.unreadable.empty() ? unmetPrinted(*one.printed, printed.lines) : printed.unreadable;
    });
    result.time = Clock::now() - start;
    result.ran = true;
    if (!printed.componentGone)
        return std::nullopt;
    host.componentEnded();
    host.closeMainWindow();
    return automationFailureReason(printed.unreadable);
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
