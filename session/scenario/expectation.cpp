#include "expectation.h"

#include "automation/variant.h"
#include "driver/messages.h"
#include "driver/state_report.h"

#include <algorithm>
#include <charconv>

namespace runner {

namespace {

constexpr std::u16string_view errorReportStart = u"Ошибка: (";

std::string quoted(std::u16string_view text) {
    return "\"" + automation::toUtf8(text) + "\"";
}

std::string endName(const StepRecord& seen) {
    switch (seen.outcome) {
    case driver::Outcome::Succeeded:
        return "it succeeded";
    case driver::Outcome::Failed: {
        const auto number = reportedErrorNumber(seen.log);
        return number ? "the driver reported error " + std::to_string(*number)
                      : "the driver reported an error";
    }
    case driver::Outcome::Rejected:
        return seen.messages.empty() ? "an input check refused it"
                                     : "an input check refused it with " + quoted(seen.messages.back());
    case driver::Outcome::Busy:
        return "another command was still running";
    case driver::Outcome::Aborted:
        break;
    }
    return "the automation failed";
}

std::string unmetEnd(const Expectation& expected, const StepRecord& seen) {
    using End = Expectation::End;
    switch (expected.end) {
    case End::Unchecked:
        return {};
    case End::Succeeded:
        if (seen.outcome == driver::Outcome::Succeeded)
            return {};
        return "expected success, but " + endName(seen);
    case End::DriverError:
        if (seen.outcome != driver::Outcome::Failed) {
            return "expected " +
                   (expected.errorNumber ? "error " + std::to_string(*expected.errorNumber)
                                         : std::string("an error")) +
                   ", but " + endName(seen);
        }
        if (expected.errorNumber && reportedErrorNumber(seen.log) != expected.errorNumber)
            return "expected error " + std::to_string(*expected.errorNumber) + ", but " + endName(seen);
        return {};
    case End::Rejected:
        if (seen.outcome != driver::Outcome::Rejected || seen.messages.empty())
            return "expected the refusal " + quoted(expected.refusal.value_or(u"")) + ", but " +
                   endName(seen);
        if (expected.refusal && seen.messages.back() != *expected.refusal)
            return "expected the refusal " + quoted(*expected.refusal) + ", but " + endName(seen);
        return {};
    }
    return {};
}

// Each expected report line, found by its label, holds the value expected.
std::string unmetReport(const Expectation& expected, const StepRecord& seen) {
    for (const auto& [label, value] : expected.report) {
        std::optional<driver::state_report::LabelledValue> found;
        for (const auto& line : seen.report) {
            auto parsed = driver::state_report::parseLine(line);
            if (parsed && parsed->label == label) {
                found = std::move(parsed);
                break;
            }
        }
        if (!found)
            return "expected the state report line " + quoted(label) + ", but the report has no such line" +
                   (seen.report.empty() ? " (no report was shown)" : "");
        if (found->value != value)
            return "state report line " + quoted(label) + ": expected " + quoted(value) + ", got " +
                   quoted(found->value);
    }
    return {};
}

std::string unmetLog(const Expectation& expected, const StepRecord& seen) {
    if (expected.log && *expected.log != seen.log) {
        const auto& want = *expected.log;
        const std::size_t common = std::min(want.size(), seen.log.size());
        std::size_t at = 0;
        while (at < common && want[at] == seen.log[at])
            ++at;
        const std::string line = "log line " + std::to_string(at + 1);
        if (at == common) {
            return want.size() > seen.log.size()
                       ? line + ": expected " + quoted(want[at]) + ", but the log ended"
                       : line + ": expected the log to end, but it goes on with " + quoted(seen.log[at]);
        }
        return line + ": expected " + quoted(want[at]) + ", got " + quoted(seen.log[at]);
    }
    if (auto reason = unmetReport(expected, seen); !reason.empty())
        return reason;
    for (const auto& wanted : expected.logContains) {
        const auto holds = [&](const std::u16string& line) {
            return line.find(wanted) != std::u16string::npos;
        };
        if (std::none_of(seen.log.begin(), seen.log.end(), holds) &&
            std::none_of(seen.report.begin(), seen.report.end(), holds))
            return "expected the log to contain " + quoted(wanted) + ", but no line does";
    }
    return {};
}

} // namespace

std::optional<int> reportedErrorNumber(const std::vector<std::u16string>& log) {
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        if (!line->starts_with(errorReportStart))
            continue;
        // The number is ASCII (or a minus sign and ASCII digits) up to ')'.
        std::string digits;
        for (std::size_t i = errorReportStart.size(); i < line->size() && (*line)[i] != u')'; ++i) {
            const char16_t c = (*line)[i];
            if (c > 0x7f)
                return std::nullopt;
            digits += static_cast<char>(c);
        }
        int number = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        if (error != std::errc() || end != digits.data() + digits.size() || digits.empty())
            return std::nullopt;
        return number;
    }
    return std::nullopt;
}

std::string unmetReason(const Expectation& expected, const StepRecord& seen) {
    if (seen.outcome == driver::Outcome::Aborted)
        return automationFailureReason(seen.messages.empty() ? std::string("no message")
                                                             : quoted(seen.messages.back()));
    if (auto reason = unmetEnd(expected, seen); !reason.empty())
        return reason;
    return unmetLog(expected, seen);
}

std::string automationFailureReason(const std::string& cause) {
    return "the automation failed (" + cause + "); the driver is in an unknown state, so the run ends here";
}

Expectation expectationOf(const StepRecord& seen) {
    Expectation expected;
    switch (seen.outcome) {
    case driver::Outcome::Succeeded:
        break;
    case driver::Outcome::Failed:
        expected.end = Expectation::End::DriverError;
        expected.errorNumber = reportedErrorNumber(seen.log);
        break;
    case driver::Outcome::Rejected:
        expected.end = Expectation::End::Rejected;
        if (!seen.messages.empty())
            expected.refusal = seen.messages.back();
        break;
    case driver::Outcome::Aborted:
        // The failure seen, as the log showed it: a replay against a sound
        // driver does not show it and fails, and one that ends the same way
        // fails as every automation failure does. "ok" would pass the first.
        expected.end = Expectation::End::Unchecked;
        expected.logContains = {std::u16string(driver::messages::internalError)};
        break;
    case driver::Outcome::Busy:
        // Nothing ran: no step is recorded for it.
        break;
    }
    return expected;
}

} // namespace runner
