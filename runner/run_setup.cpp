#include "run_setup.h"

#include "exit_status.h"
#include "interruption.h"

#include "session/scenario/scenario_values.h"

#include "automation/component_exit_guard.h"
#include "automation/isolation/isolated_factory.h"

#include <iostream>

namespace runner {

std::string suiteName(const std::string& input) {
    return std::filesystem::path(input).stem().string();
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

RunResult refusedScenario(const std::string& input, const std::string& problem) {
    RunResult run;
    run.suite = suiteName(input);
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
                loaded.planned.push_back(
                    plannedRun(scenario, runSuiteName(suiteName(input), scenario, row), row));
        } catch (const ScenarioError& error) {
            std::cerr << "drvtest-run: bad scenario: " << error.what() << '\n';
            loaded.planned.push_back(refusedScenario(input, error.what()));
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
