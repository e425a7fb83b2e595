#include "run_setup.h"

#include "component_location.h"
#include "exit_status.h"
#include "interruption.h"

#include "session/scenario/scenario_values.h"

#include "automation/component_exit_guard.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/visible_text.h"

#include <filesystem>
#include <iostream>

namespace runner {

std::string suiteName(const std::string& input, const std::string& label) {
    // The path as given, without its extension: two folders' shift.json are
    // two suites, and dots in the name would read as a package to CI.
    const auto path = std::filesystem::path(input).lexically_normal().replace_extension();
    const std::string named = automation::visibleText(path.generic_string());
    return label.empty() ? named : label + ": " + named;
}

std::vector<std::pair<std::string, std::string>>
runProperties(const CommandLine& line, const std::string& input, const Scenario* scenario) {
    std::vector<std::pair<std::string, std::string>> out;
    out.emplace_back("file", automation::visibleText(input));
    if (!line.label.empty())
        out.emplace_back("label", line.label);
    out.emplace_back("progid", line.progId);
    if (const auto module = componentLocation(line.progId))
        out.emplace_back("component", automation::visibleText(*module));
    if (line.freshDeviceEach)
        out.emplace_back("device", "a new register for this file (--fresh-device=each)");
    else if (line.freshDevice)
        out.emplace_back("device", "a new register for the whole run (--fresh-device)");
    std::optional<ConnectionChoice> connection = scenario ? scenario->connection : std::nullopt;
    if (line.connection)
        connection = connection ? connection->overriddenBy(*line.connection) : *line.connection;
    const std::string named = connection ? inlineJson(connectionJson(*connection)) : std::string("{}");
    out.emplace_back("connection", named == "{}" ? "as the component holds it"
                                                 : named + ", the rest as the component holds it");
    return out;
}

RunResult describedRun(const CommandLine& line, const std::string& input, const Scenario& scenario,
                       std::size_t row) {
    auto run = plannedRun(scenario, runSuiteName(suiteName(input, line.label), scenario, row), row);
    run.file = input;
    run.properties = runProperties(line, input, &scenario);
    return run;
}

std::optional<std::string> junitProblem(const CommandLine& line) {
    if (line.junitFile.empty())
        return std::nullopt;
    const std::vector<std::filesystem::path> inputs(line.inputs.begin(), line.inputs.end());
    return outputFilesProblem({{"JUnit report", line.junitFile}}, inputs);
}

std::optional<int> prepareOutputs(const CommandLine& line, const std::vector<OutputFile>& outputs,
                                  JUnitFile& junit) {
    if (const auto problem = junitProblem(line)) {
        std::cerr << "drvtest-run: " << *problem << '\n';
        return exitBadInput;
    }
    if (!line.junitFile.empty())
        sweepStaleTemporaries(line.junitFile);
    if (!junit.markUnfinished("the run did not finish"))
        return exitBadInput;
    const std::vector<std::filesystem::path> inputs(line.inputs.begin(), line.inputs.end());
    if (const auto problem = outputFilesProblem(outputs, inputs)) {
        std::cerr << "drvtest-run: " << *problem << '\n';
        junit.markUnfinished(*problem);
        return exitBadInput;
    }
    for (const auto& output : outputs) {
        if (output.file != line.junitFile)
            sweepStaleTemporaries(output.file);
    }
    return std::nullopt;
}

RunResult refusedScenario(const CommandLine& line, const std::string& input, const std::string& problem) {
    RunResult run;
    run.suite = suiteName(input, line.label);
    run.file = input;
    run.properties = runProperties(line, input, nullptr);
    StepResult check;
    check.name = "scenario";
    check.command = "scenario";
    check.endedRun = true;
    check.unmet = "bad scenario: " + problem;
    run.steps.push_back(std::move(check));
    return run;
}

std::optional<LoadedScenarios> loadScenarios(const CommandLine& line, JUnitFile& junit) {
    LoadedScenarios loaded;
    bool refused = false;
    for (const auto& input : line.inputs) {
        try {
            loaded.scenarios.push_back(loadScenario(input, line.vars));
            const auto& scenario = loaded.scenarios.back();
            for (std::size_t row = 0; row < runCount(scenario); ++row)
                loaded.planned.push_back(describedRun(line, input, scenario, row));
        } catch (const ScenarioError& error) {
            const std::string problem = automation::visibleText(error.what());
            std::cerr << "drvtest-run: bad scenario: " << problem << '\n';
            loaded.planned.push_back(refusedScenario(line, input, problem));
            refused = true;
        }
    }
    if (!refused)
        return loaded;
    for (auto& run : loaded.planned) {
        for (auto& step : run.steps) {
            if (!step.endedRun)
                step.unmet = "not run: another scenario of the run is refused";
        }
    }
    junit.finish(loaded.planned);
    return std::nullopt;
}

void RunEnding::removeDevices() const {
    for (const auto& device : devices) {
        if (device)
            device->remove();
    }
}

void RunEnding::forcedStop(int signal) const {
    const std::string cause = std::string("the run was interrupted by ") + interruptionSignalName(signal);
    if (listeners)
        listeners->endedEarly(cause);
    else
        keeper->endedEarly(cause);
    // Only the report: the console stays as it stood when the signal came.
    junit->sessionEnded(keeper->runs());
    // What a component started would outlive the runner.
    automation::endAllComponentHosts();
    removeDevices();
    std::cerr << "drvtest-run: interrupted by " << interruptionSignalName(signal) << '\n';
}

InProcessExitGuard::InProcessExitGuard(const CommandLine& line) {
    if (line.inProcess)
        automation::component_exit_guard::arm("drvtest-run", exitComponentLost);
}

InProcessExitGuard::~InProcessExitGuard() {
    automation::component_exit_guard::disarm();
}

} // namespace runner
