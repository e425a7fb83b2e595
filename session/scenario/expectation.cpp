#include "expectation.h"

#include "text_difference.h"

#include "automation/variant.h"
#include "automation/visible_text.h"
#include "driver/messages.h"
#include "driver/state_report.h"

#include <algorithm>
#include <charconv>

namespace runner {

namespace {

constexpr std::u16string_view errorReportStart = driver::messages::errorPrefix;

// Outside text (the driver's, the scenario's) in quotes, its control
// characters escaped: a message is one safe line of a log.
std::string quoted(std::u16string_view text) {
    return "\"" + automation::visibleText(automation::toUtf8(text)) + "\"";
}

// Whether the characters where two texts differ may hide from a reader: a
// letter of another script, a space of another kind, a control. Where they
// differ only in plain visible ASCII ("4" and "3"), the texts say enough.
bool mayLookAlike(std::u16string_view a, std::u16string_view b) {
    while (!a.empty() && !b.empty() && a.front() == b.front()) {
        a.remove_prefix(1);
        b.remove_prefix(1);
    }
    while (!a.empty() && !b.empty() && a.back() == b.back()) {
        a.remove_suffix(1);
        b.remove_suffix(1);
    }
    const auto hides = [](char16_t c) { return c <= u' ' || c > u'~'; };
    return std::any_of(a.begin(), a.end(), hides) || std::any_of(b.begin(), b.end(), hides);
}

// Where look-alike texts differ, by code point: "НОРМ" and "НOРМ" (a
// Latin O) show no difference otherwise. Empty when there is nothing to show.
std::string lookAlikeNote(std::u16string_view expected, std::u16string_view got) {
    if (!mayLookAlike(expected, got))
        return {};
    const auto difference = lookAlikeDifference(automation::toUtf8(expected), automation::toUtf8(got));
    return difference.empty() ? std::string() : " (" + difference + ")";
}

std::string expectedGot(std::u16string_view expected, std::u16string_view got) {
    return "expected " + quoted(expected) + ", got " + quoted(got) + lookAlikeNote(expected, got);
}

// The last line of the log that reports the driver's error.
const std::u16string* errorReport(const std::vector<std::u16string>& log) {
    for (auto line = log.rbegin(); line != log.rend(); ++line) {
        if (line->starts_with(errorReportStart))
            return &*line;
    }
    return nullptr;
}

// "the driver reported error 14 "Смена не открыта"": the number and the
// driver's own description, which says what went wrong.
std::string driverError(const StepRecord& seen) {
    const auto number = reportedErrorNumber(seen.log);
    const auto description = reportedErrorDescription(seen.log);
    return (number ? "the driver reported error " + std::to_string(*number)
                   : "the driver reported an error") +
           (description.empty() ? std::string() : " " + quoted(description));
}

std::string endName(const StepRecord& seen) {
    switch (seen.outcome) {
    case driver::Outcome::Succeeded:
        return "it succeeded";
    case driver::Outcome::Failed:
        return driverError(seen);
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
            return "expected the refusal " + quoted(*expected.refusal) + ", but " + endName(seen) +
                   lookAlikeNote(*expected.refusal, seen.messages.back());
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
        if (!found && seen.report.empty() && seen.outcome != driver::Outcome::Succeeded)
            // The command did not get as far as its report: why is what matters.
            return "expected the state report line " + quoted(label) + ", but " + endName(seen) +
                   " and showed no report";
        if (!found)
            return "expected the state report line " + quoted(label) + ", but the report has no such line" +
                   (seen.report.empty() ? " (no report was shown)" : "");
        if (found->value != value)
            return "state report line " + quoted(label) + ": " + expectedGot(value, found->value);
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
        return line + ": " + expectedGot(want[at], seen.log[at]);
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
    const auto* line = errorReport(log);
    if (line == nullptr)
        return std::nullopt;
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

std::u16string reportedErrorDescription(const std::vector<std::u16string>& log) {
    const auto* line = errorReport(log);
    if (line == nullptr)
        return {};
    const auto close = line->find(driver::messages::errorSuffix, errorReportStart.size());
    if (close == std::u16string::npos)
        return {};
    return line->substr(close + driver::messages::errorSuffix.size());
}

std::string unmetReason(const Expectation& expected, const StepRecord& seen) {
    return unmetReason(expected, seen, [](const Expectation&) { return std::string(); });
}

std::string unmetReason(const Expectation& expected, const StepRecord& seen,
                        const std::function<std::string(const Expectation&)>& alsoUnmet) {
    if (seen.outcome == driver::Outcome::Aborted)
        return automationFailureReason(seen.messages.empty() ? std::string("no message")
                                                             : quoted(seen.messages.back()));
    if (!expected.any.empty()) {
        std::string reasons;
        for (std::size_t i = 0; i < expected.any.size(); ++i) {
            auto reason = unmetReason(expected.any[i], seen, alsoUnmet);
            if (reason.empty())
                return {};
            reasons += (i == 0 ? "" : "; ") + std::string("(") + std::to_string(i + 1) + ") " + reason;
        }
        return "none of the " + std::to_string(expected.any.size()) + " outcomes allowed: " + reasons;
    }
    auto reason = unmetEnd(expected, seen);
    if (reason.empty())
        reason = unmetLog(expected, seen);
    // Both are told: what was printed shows more of a wrong end.
    const auto beside = alsoUnmet(expected);
    if (!beside.empty())
        reason += (reason.empty() ? "" : "; ") + beside;
    return reason;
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
        // driver does not show it (or does not succeed) and fails, and one
        // that ends the same way fails as every automation failure does.
        // "ok" alone would pass the first.
        expected.logContains = {std::u16string(driver::messages::internalError)};
        break;
    case driver::Outcome::Busy:
        // Nothing ran: no step is recorded for it.
        break;
    }
    return expected;
}

} // namespace runner
