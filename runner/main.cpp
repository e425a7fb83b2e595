// drvtest-run: the bench's commands from a scenario, without a window.
// Here the command line is read, the interruption set up and the action
// dispatched to its workflow; the factories the workflows create their
// components with are assembled here too.
#include "bundled_emulator.h"
#include "command_line.h"
#include "comparison_run.h"
#include "console_report.h"
#include "exit_status.h"
#include "interruption.h"
#include "junit_file.h"
#include "replay_workflow.h"
#include "run_setup.h"
#include "scenario_schema.h"
#include "scenario_workflow.h"

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "platform/console.h"

#include <chrono>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using runner::exitBadInput;
using runner::exitMet;
using runner::junitProblem;

// The component in a component host of its own unless --in-process asks for
// the runner's own process (Windows: the host of the server's bitness).
// `releaseFailures` hears of a component that ends badly when it is let go.
// `emulator`, when given, serves every ProgID instead of what the registry
// names (the bundled emulator as a comparison's reference).
std::unique_ptr<automation::ObjectFactory>
platformFactory(const runner::CommandLine& line,
                const std::shared_ptr<automation::ReleaseFailures>& releaseFailures,
                const std::optional<runner::BundledEmulator>& emulator) {
    automation::IsolationOptions options;
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(
        std::chrono::milliseconds(static_cast<std::int64_t>(line.callTimeout * 1000)));
    options.hostMemoryMiB = line.hostMemoryMiB;
    options.releaseFailures = releaseFailures;
    if (emulator)
        return runner::bundledEmulatorFactory(*emulator, line.inProcess, std::move(options));
    if (line.inProcess)
        return automation::makeDefaultObjectFactory();
    return std::make_unique<automation::IsolatedObjectFactory>(std::move(options));
}

runner::FactoryMaker factoryMaker(const runner::CommandLine& line) {
    return [&line](const std::shared_ptr<automation::ReleaseFailures>& failures,
                   const std::optional<runner::BundledEmulator>& emulator) {
        return platformFactory(line, failures, emulator);
    };
}

int run(const runner::CommandLine& line) {
    switch (line.action) {
    case runner::CommandLine::Action::Help:
        std::cout << runner::usageText();
        return exitMet;
    case runner::CommandLine::Action::Version:
        std::cout << "drvtest-run " << DRVTEST_VERSION << '\n';
        return exitMet;
    case runner::CommandLine::Action::Commands:
        std::cout << runner::commandsText();
        return exitMet;
    case runner::CommandLine::Action::Schema:
        std::cout << runner::scenarioSchema();
        return exitMet;
    case runner::CommandLine::Action::Invalid:
        break;
    case runner::CommandLine::Action::Run:
        return runner::runScenarioFiles(line, *runner::Interruption::listen(), factoryMaker(line));
    case runner::CommandLine::Action::Replay:
        return runner::replayTraceFile(line, *runner::Interruption::listen(), factoryMaker(line));
    case runner::CommandLine::Action::Compare:
        return runner::compareScenarioFiles(line, *runner::Interruption::listen(), factoryMaker(line));
    }
    std::cerr << "drvtest-run: " << line.error << "\n\n" << runner::usageText();
    return exitBadInput;
}

// A usage error still turns the JUnit report named on the command line red:
// an earlier run's green report must not stay for a run that never began.
void markUnusable(const std::vector<std::string>& arguments, const std::string& error) {
    runner::CommandLine named;
    named.junitFile = runner::junitFileNamed(arguments);
    if (named.junitFile.empty() || junitProblem(named))
        return;
    runner::JUnitFile(named.junitFile).markUnfinished("the run did not begin: " + error);
}

} // namespace

int main(int argc, char* argv[]) {
    // The log lines are UTF-8; a Windows console shows them only in its
    // UTF-8 page.
    platform::useUtf8Console();
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    try {
        const auto line = runner::parseCommandLine(arguments);
        if (line.action == runner::CommandLine::Action::Invalid)
            markUnusable(arguments, line.error);
        return run(line);
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        return exitBadInput;
    }
}
