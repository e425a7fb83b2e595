// drvtest-run: the bench's commands from a scenario, without a window.
// Here the command line and the environment are read, the interruption set
// up and the action dispatched to its workflow, with the component session
// they ask for.
#include "bundled_emulator.h"
#include "command_line.h"
#include "comparison_run.h"
#include "console_report.h"
#include "exit_status.h"
#include "interruption.h"
#include "junit_file.h"
#include "replay_workflow.h"
#include "run_setup.h"
#include "scenario_workflow.h"
#include "session/scenario/scenario_schema.h"
#include "session_options.h"

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "platform/console.h"
#include "session/component_session.h"
#include "session/environment.h"

#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using runner::exitBadInput;
using runner::exitMet;
using runner::junitProblem;

// The factory of a comparison's side: the run's session options, with
// `failures` hearing of a component that ends badly when it is let go and
// `emulator`, when given, serving every ProgID instead of what the registry
// names (the bundled emulator as the reference).
runner::SideFactoryMaker sideFactoryMaker(const session::ComponentSessionOptions& options) {
    return [options](const std::shared_ptr<automation::ReleaseFailures>& failures,
                     const std::optional<runner::BundledEmulator>& emulator) {
        auto side = options;
        side.releaseFailures = failures;
        side.servingModule = emulator;
        return session::makePlatformFactory(side);
    };
}

int run(const runner::CommandLine& line, const session::ComponentSessionOptions& options) {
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
    case runner::CommandLine::Action::List:
        return runner::listScenarioFiles(line);
    case runner::CommandLine::Action::Run:
        return runner::runScenarioFiles(line, *runner::Interruption::listen(), options);
    case runner::CommandLine::Action::Replay:
        return runner::replayTraceFile(line, *runner::Interruption::listen(), options);
    case runner::CommandLine::Action::Compare:
        return runner::compareScenarioFiles(line, *runner::Interruption::listen(), sideFactoryMaker(options));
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
        auto line = runner::parseCommandLine(arguments);
        if (line.action == runner::CommandLine::Action::Invalid)
            markUnusable(arguments, line.error);
        session::Environment environment;
        try {
            environment = session::readProcessEnvironment();
        } catch (const session::EnvironmentError& error) {
            markUnusable(arguments, error.what());
            throw;
        }
        line.traceFile = automation::chosenTraceFile(line.traceFile, environment.traceFile).string();
        return run(line, runner::componentSessionOptions(line, environment));
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        return exitBadInput;
    }
}
