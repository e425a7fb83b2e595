#include "comparison.h"

#include "automation/ascii_case.h"
#include "automation/variant.h"
#include "automation/visible_text.h"
#include "driver/state_report.h"

#include <algorithm>
#include <array>

namespace runner {

namespace {

namespace labels = driver::state_report::labels;

// The members each line of the state report shows, so that ignoring a
// member (the clock) also leaves its line out.
struct ReportLineMembers {
    std::u16string_view label;
    std::array<std::u16string_view, 3> members;
};
constexpr std::array reportLineMembers{
    ReportLineMembers{labels::mode, {u"ModeVx"}},
    ReportLineMembers{labels::fiscalMemoryError, {u"ErrFpVx"}},
    ReportLineMembers{labels::journalError, {u"ErrEklz"}},
    ReportLineMembers{labels::battery, {u"StateBatVx"}},
    ReportLineMembers{labels::currentDocument, {u"CurDocVx"}},
    ReportLineMembers{labels::documentState, {u"StateDocVx"}},
    ReportLineMembers{labels::date, {u"DayKKM", u"MonKKM", u"YearKKM"}},
    ReportLineMembers{labels::time, {u"HourKKM", u"MinKKM"}},
    ReportLineMembers{labels::serialNumber, {u"NumKKM"}},
    ReportLineMembers{labels::lastClosedShift, {u"LastSmen"}},
    ReportLineMembers{labels::inn, {u"InnVx"}},
};

bool isIgnored(std::u16string_view member, const std::vector<std::u16string>& ignored) {
    return std::any_of(ignored.begin(), ignored.end(), [&](const std::u16string& name) {
        return automation::equalIgnoringAsciiCase(std::u16string_view(name), member);
    });
}

bool showsIgnored(std::u16string_view label, const std::vector<std::u16string>& ignored) {
    const auto line = std::find_if(reportLineMembers.begin(), reportLineMembers.end(),
                                   [&](const ReportLineMembers& known) { return known.label == label; });
    if (line == reportLineMembers.end())
        return false;
    return std::any_of(line->members.begin(), line->members.end(), [&](std::u16string_view member) {
        return !member.empty() && isIgnored(member, ignored);
    });
}

std::string sides(const std::string& driver, const std::string& reference) {
    return "driver " + driver + ", reference " + reference;
}

std::string inQuotes(std::u16string_view text) {
    return "\"" + automation::toUtf8(text) + "\"";
}

// The state report as label and value; a line that is not labelled stands
// as a whole, under its position.
std::vector<std::pair<std::u16string, std::u16string>>
reportValues(const std::vector<std::u16string>& report) {
    std::vector<std::pair<std::u16string, std::u16string>> values;
    for (std::size_t i = 0; i < report.size(); ++i) {
        if (auto line = driver::state_report::parseLine(report[i]))
            values.emplace_back(std::move(line->label), std::move(line->value));
        else
            values.emplace_back(u"line " + automation::fromUtf8(std::to_string(i + 1)), report[i]);
    }
    return values;
}

void compareReports(const StepRecord& driver, const StepRecord& reference,
                    const std::vector<std::u16string>& ignored, std::vector<std::string>& out) {
    const auto first = reportValues(driver.report);
    const auto second = reportValues(reference.report);
    const auto find = [](const auto& values, const std::u16string& label) {
        return std::find_if(values.begin(), values.end(),
                            [&](const auto& value) { return value.first == label; });
    };
    const auto shown = [](const auto& values, const auto& found) {
        return found == values.end() ? std::string("(no such line)") : inQuotes(found->second);
    };
    std::vector<std::u16string> labelsSeen;
    for (const auto* values : {&first, &second}) {
        for (const auto& [label, value] : *values) {
            if (std::find(labelsSeen.begin(), labelsSeen.end(), label) != labelsSeen.end())
                continue;
            labelsSeen.push_back(label);
            if (showsIgnored(label, ignored))
                continue;
            const auto inFirst = find(first, label);
            const auto inSecond = find(second, label);
            if (inFirst == first.end() || inSecond == second.end() || inFirst->second != inSecond->second)
                out.push_back("state report " + inQuotes(label) + ": " +
                              sides(shown(first, inFirst), shown(second, inSecond)));
        }
    }
}

struct Access {
    Json record;
    std::u16string member;
    std::string title; // "NamePort (put)"
};

std::vector<Access> comparedAccesses(const std::vector<std::string>& lines,
                                     const std::vector<std::u16string>& ignored) {
    std::vector<Access> out;
    for (const auto& line : lines) {
        Access access;
        access.record = Json::parse(line, nullptr, false);
        const Json& member = access.record.is_object() ? access.record.value("member", Json()) : Json();
        const Json& kind = access.record.is_object() ? access.record.value("kind", Json()) : Json();
        if (!member.is_string() || !kind.is_string())
            continue; // the trace writes every line; one that does not read is no access
        access.member = automation::fromUtf8(member.get<std::string>());
        if (isIgnored(access.member, ignored))
            continue;
        access.title = member.get<std::string>() + " (" + kind.get<std::string>() + ")";
        out.push_back(std::move(access));
    }
    return out;
}

void compareAccesses(const SideStep& driver, const SideStep& reference,
                     const std::vector<std::u16string>& ignored, std::vector<std::string>& out) {
    const auto first = comparedAccesses(driver.accesses, ignored);
    const auto second = comparedAccesses(reference.accesses, ignored);
    const AccessComparison how{{"driver", "reference"}, true};
    const std::size_t common = std::min(first.size(), second.size());
    for (std::size_t i = 0; i < common; ++i) {
        if (first[i].title != second[i].title) {
            // Out of step from here on: what follows would only repeat it.
            out.push_back("access " + std::to_string(i + 1) + ": " + sides(first[i].title, second[i].title));
            return;
        }
        for (const auto& difference : accessDifferences(first[i].record, second[i].record, how))
            out.push_back(first[i].title + ": " + difference);
    }
    if (first.size() != second.size()) {
        const auto& longer = first.size() > second.size() ? first : second;
        out.push_back("accesses: " + sides(std::to_string(first.size()), std::to_string(second.size())) +
                      " (the first one more: " + longer[common].title + ")");
    }
}

std::string joined(const std::vector<std::string>& lines, std::string_view separator) {
    std::string out;
    for (const auto& line : lines)
        out += (out.empty() ? "" : std::string(separator)) + line;
    return out;
}

// What one side showed, under its name, for the report's output.
void appendShown(std::vector<std::u16string>& log, std::u16string_view side, const SideStep& step) {
    log.push_back(std::u16string(side) + u":");
    for (const auto& line : step.record.log)
        log.push_back(u"    " + line);
    if (!step.record.report.empty()) {
        log.push_back(u"  state report:");
        for (const auto& line : step.record.report)
            log.push_back(u"    " + line);
    }
    for (const auto& message : step.record.messages)
        log.push_back(u"  box: " + message);
}

// The step with its expectation left out: a read's expected answer would
// fail one side only, where the accesses already show the difference.
Step withoutExpectation(const Step& step) {
    Step neutral = step;
    if (auto* read = neutral.as<ReadStep>())
        read->answer.reset();
    if (auto* call = neutral.as<CallStep>())
        call->answer.reset();
    // Nor what the emulator printed, in any of the outcomes: the reference
    // need not be one. (An expectation left as it is stays unboxed.)
    if (auto* command = neutral.as<CommandStep>();
        command && (command->expect->printed || !command->expect->any.empty())) {
        auto& expect = command->expect.edit();
        expect.printed = {};
        for (auto& outcome : expect.any)
            outcome.printed = {};
    }
    return neutral;
}

struct SideRun {
    SideStep step;
    std::optional<std::string> endCause;
    std::chrono::duration<double> time{0};
};

SideRun runOnSide(const Step& step, ComparedSide& side) {
    SideRun out;
    side.trace.lines.clear();
    StepResult result;
    out.endCause = runStep(step, side.host, result);
    side.trace.lines.swap(out.step.accesses);
    out.step.record = std::move(result.record);
    out.step.accessStep = step.memberAccess().has_value();
    out.time = result.time;
    return out;
}

} // namespace

std::string outcomeName(const SideStep& step) {
    switch (step.record.outcome) {
    case driver::Outcome::Succeeded:
        return "ok";
    case driver::Outcome::Failed: {
        if (step.accessStep)
            return "the access failed";
        const auto number = reportedErrorNumber(step.record.log);
        return number ? "error " + std::to_string(*number) : std::string("an error");
    }
    case driver::Outcome::Rejected:
        return step.record.messages.empty() ? std::string("refused")
                                            : "refused: " + inQuotes(step.record.messages.back());
    case driver::Outcome::Busy:
        return "busy";
    case driver::Outcome::Aborted:
        break;
    }
    return "the automation failed";
}

std::vector<std::string> stepDifferences(const SideStep& driver, const SideStep& reference,
                                         const std::vector<std::u16string>& ignored) {
    std::vector<std::string> out;
    if (const auto first = outcomeName(driver), second = outcomeName(reference); first != second)
        out.push_back("outcome: " + sides(first, second));
    compareReports(driver.record, reference.record, ignored, out);
    compareAccesses(driver, reference, ignored, out);
    return out;
}

std::vector<std::string> differencesOf(const StepResult& compared) {
    std::vector<std::string> out;
    if (!compared.ran || compared.endedRun)
        return out;
    std::size_t start = 0;
    while (start < compared.unmet.size()) {
        const auto end = compared.unmet.find('\n', start);
        out.push_back(
            compared.unmet.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return out;
}

void compareScenario(const Scenario& scenario, ComparedSide& driver, ComparedSide& reference,
                     RunListener& listener, RunResult& run, const ComparisonOptions& options) {
    // The setup steps are compared as the others: a difference there is a
    // difference of the driver, not a device unfit for the steps.
    const auto order = runOrder(scenario);
    const std::size_t count = order.size();
    const auto stopCause = [&options] { return options.stopCause ? options.stopCause() : std::string(); };
    const auto ended = [&] { return driver.host.closed() || reference.host.closed(); };
    bool stopped = false; // by --fail-fast or an interruption: only the "finally" steps run on
    for (std::size_t i = 0; i < count; ++i) {
        const Step step = withoutExpectation(*order[i]);
        StepResult& compared = run.steps[i];
        const bool finallyStep = compared.finallyStep;
        if (!stopped && !finallyStep && !ended()) {
            if (const auto cause = stopCause(); !cause.empty()) {
                endRunAt(run, i, cause);
                stopped = true;
            }
        }
        if (ended() || (stopped && !finallyStep)) {
            listener.stepFinished(compared);
            continue;
        }
        listener.stepStarting({i + 1, count, step.title(), step.name});
        const SideRun first = runOnSide(step, driver);
        const SideRun second = runOnSide(step, reference);
        const auto differences = stepDifferences(first.step, second.step, options.ignored);
        compared.ran = true;
        compared.time = first.time + second.time;
        compared.record = StepRecord{};
        appendShown(compared.record.log, u"driver", first.step);
        appendShown(compared.record.log, u"reference", second.step);
        compared.unmet = joined(differences, "\n");
        bool endsRun = false;
        if (first.endCause || second.endCause) {
            std::vector<std::string> causes;
            if (first.endCause)
                causes.push_back("the driver: " + *first.endCause);
            if (second.endCause)
                causes.push_back("the reference: " + *second.endCause);
            if (!differences.empty())
                causes.push_back(joined(differences, "; "));
            endRunAt(run, i, joined(causes, "; "));
            endsRun = true;
        }
        if (!endsRun && !finallyStep) {
            if (const auto cause = stopCause(); !cause.empty()) {
                endRunAt(run, i, differences.empty() ? cause : cause + "; " + joined(differences, "; "));
                stopped = true;
                endsRun = true;
            }
        }
        if (!endsRun && options.failFast && !differences.empty() && !finallyStep && !stopped) {
            stopped = true;
            for (std::size_t later = i + 1; later < count; ++later) {
                if (!run.steps[later].finallyStep)
                    run.steps[later].unmet = "not run: --fail-fast after " + stepPlace(compared);
            }
        }
        listener.stepFinished(compared);
    }
}

void ComparisonReport::stepFinished(const StepResult& result) {
    eraseProgress();
    auto& out = this->out();
    // The step's name and what the sides showed are outside text: shown escaped.
    const auto visible = [](const std::string& text) { return automation::visibleText(text); };
    out << stepLabel(result) << ": " << result.command
        << (result.name.empty() ? std::string() : " \"" + visible(result.name) + "\"") << ": ";
    if (!result.ran) {
        out << "not compared: " << visible(result.unmet) << '\n';
    } else if (result.endedRun) {
        out << "ENDED: " << visible(result.unmet) << '\n';
    } else if (result.unmet.empty()) {
        out << "same\n";
    } else {
        const auto differences = differencesOf(result);
        out << "DIFFERENT (" << differences.size()
            << (differences.size() == 1 ? " difference" : " differences") << ")\n";
        for (const auto& difference : differences)
            out << "    " << visible(difference) << '\n';
    }
    out.flush();
}

void ComparisonReport::summarize(const std::vector<RunResult>& runs) {
    eraseProgress();
    std::size_t same = 0;
    std::size_t different = 0;
    std::size_t notCompared = 0;
    for (const auto& run : runs) {
        for (const auto& step : run.steps) {
            if (!step.ran)
                ++(step.endedRun ? different : notCompared);
            else
                ++(step.passed() ? same : different);
        }
    }
    auto& out = this->out();
    out << same << " same, " << different << " different";
    if (notCompared != 0)
        out << ", " << notCompared << " not compared";
    out << '\n' << std::flush;
}

} // namespace runner
