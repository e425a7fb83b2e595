// drvtest-run: the bench's commands from a scenario, without a window.
#include "bundled_emulator.h"
#include "command_line.h"
#include "comparison_run.h"
#include "console_host.h"
#include "console_report.h"
#include "exit_status.h"
#include "fresh_device.h"
#include "interruption.h"
#include "junit.h"
#include "junit_file.h"
#include "output_files.h"
#include "replay.h"
#include "report_keeper.h"
#include "run_setup.h"
#include "scenario.h"
#include "scenario_run.h"
#include "scenario_schema.h"

#include "automation/component_exit_guard.h"
#include "automation/error.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/bench_settings.h"
#include "driver/connection.h"
#include "driver/driver_object.h"
#include "driver/trace_secrets.h"
#include "platform/files/atomic_file.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "automation/isolation/isolated_factory.h"
#include "platform/console.h"

namespace {

using runner::exitBadInput;
using runner::exitComponentLost;
using runner::exitMet;
using runner::exitUnmet;
using runner::junitProblem;
using runner::refusedScenario;
using runner::RunEnding;
using runner::suiteName;

// The component in a component host of its own unless --in-process asks for
// the runner's own process (Windows: the host of the server's bitness).
// `releaseFailures` hears of a component that ends badly when it is let go.
// `emulator`, when given, serves every ProgID instead of what the registry
// names (the bundled emulator as a comparison's reference).
std::unique_ptr<automation::ObjectFactory>
platformFactory(const runner::CommandLine& line,
                const std::shared_ptr<automation::ReleaseFailures>& releaseFailures = nullptr,
                const std::optional<runner::BundledEmulator>& emulator = std::nullopt) {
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

// The files the run writes: never one of its inputs, never one file twice
// (however spelled), never a FIFO or a device, never another user's link in
// a shared folder.
std::vector<runner::OutputFile> outputFiles(const runner::CommandLine& line, const std::string& traceFile) {
    std::vector<runner::OutputFile> outputs;
    if (!line.junitFile.empty())
        outputs.push_back({"JUnit report", line.junitFile});
    if (!traceFile.empty())
        outputs.push_back({"trace file", traceFile});
    return outputs;
}

struct Tracing {
    std::shared_ptr<automation::ReleaseFailures> releaseFailures =
        std::make_shared<automation::ReleaseFailures>();
    std::unique_ptr<automation::ObjectFactory> platform;
    std::shared_ptr<automation::TraceFile> trace;
    std::unique_ptr<automation::ObjectFactory> traced;

    automation::ObjectFactory& factory() { return traced ? *traced : *platform; }
};

// Throws automation::Error.
Tracing openFactory(const runner::CommandLine& line, const std::string& traceFile) {
    Tracing out;
    out.platform = platformFactory(line, out.releaseFailures);
    if (!traceFile.empty()) {
        out.trace = std::make_shared<automation::TraceFile>(traceFile, std::cerr, "drvtest-run");
        out.traced = std::make_unique<automation::TracingObjectFactory>(*out.platform, out.trace,
                                                                        driver::traceSecrets());
    }
    return out;
}

// Where --keep-device keeps the register, before the run, so that its tape
// can be watched while the run prints it.
void printKeptDevice(const runner::CommandLine& line, const runner::FreshDevice& device) {
    if (!line.keepDevice.empty())
        std::cout << "register kept in " << device.folder().string() << " (its tape: drvtest-tape "
                  << device.folder().string() << ")" << std::endl;
}

std::string creationFailure(const std::string& progId, const std::exception& error) {
    return "cannot create \"" + progId + "\": " + error.what();
}

// What decides the exit status once the report is written.
struct Verdict {
    bool componentLost = false; // ended, hung or never created
    bool reportLost = false;    // the report or the trace is not whole
    bool allMet = false;
};

int exitStatus(const Verdict& verdict) {
    if (verdict.reportLost)
        return exitBadInput;
    if (verdict.componentLost)
        return exitComponentLost;
    return verdict.allMet ? exitMet : exitUnmet;
}

bool allMet(const std::vector<runner::RunResult>& runs) {
    return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.failed() == 0; });
}

// Ends the run: the report whole, the new register gone; by the signal
// that interrupted it, if one did.
int endRun(runner::Interruption& interruption, const RunEnding& ending, Verdict verdict,
           const std::shared_ptr<automation::TraceFile>& trace, const std::string& traceFile,
           const std::optional<runner::RunResult>& afterwards = std::nullopt) {
    auto runs = ending.keeper->runs();
    if (afterwards)
        runs.push_back(*afterwards);
    const auto held = interruption.holdEnding();
    interruption.whenForced({});
    verdict.allMet = allMet(runs);
    if (!ending.junit->finish(runs))
        verdict.reportLost = true;
    ending.removeDevices();
    if (trace && trace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        verdict.reportLost = true;
    }
    if (const int signal = interruption.signal())
        runner::endBySignal(signal);
    return exitStatus(verdict);
}

int runScenarioFiles(const runner::CommandLine& line, runner::Interruption& interruption) {
    const std::string traceFile = automation::chosenTraceFile(line.traceFile).string();
    auto junit = std::make_shared<runner::JUnitFile>(line.junitFile);
    if (const auto failed = runner::prepareOutputs(line, outputFiles(line, traceFile), *junit))
        return *failed;
    auto loaded = runner::loadScenarios(line, *junit);
    if (!loaded)
        return exitBadInput;
    auto& scenarios = loaded->scenarios;

    RunEnding ending{std::make_shared<runner::ReportKeeper>(std::move(loaded->planned)), junit, {}};
    // Made before the component, let go after it (the emulator holds its
    // files until then).
    if (line.freshDevice) {
        try {
            ending.devices.push_back(runner::FreshDevice::make(line.progId, line.keepDevice));
            printKeptDevice(line, *ending.devices.back());
        } catch (const runner::FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            ending.keeper->endAll(error.what());
            junit->finish(ending.keeper->runs());
            return exitBadInput;
        }
    }
    interruption.whenForced([ending](int signal) { ending.forcedStop(signal); });
    interruption.stopInOrder(true);
    const runner::InProcessExitGuard exitGuard(line);

    Verdict verdict;
    Tracing tracing;
    try {
        tracing = openFactory(line, traceFile);
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        ending.keeper->endAll(error.what());
        verdict.componentLost = true;
        return endRun(interruption, ending, verdict, nullptr, traceFile);
    }

    runner::ConsoleReport report(std::cout, platform::standardErrorIsTerminal() ? &std::cerr : nullptr);
    runner::RunOptions options;
    options.failFast = line.failFast;
    options.stopCause = [&interruption] { return interruption.cause(); };
    // A component that ended (or was ended when it stopped answering) ends
    // its scenario; the next one gets a new object in a new host.
    std::unique_ptr<driver::DriverObject> driver;
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        if (!interruption.cause().empty()) {
            ending.keeper->skipRest(interruption.cause());
            break;
        }
        if (scenarios.size() > 1)
            report.scenarioStarting(line.inputs[i]);
        ending.keeper->beginRun(i, report);
        if (!driver) {
            try {
                driver = std::make_unique<driver::DriverObject>(tracing.factory().create(line.progId));
            } catch (const std::exception& error) {
                const std::string cause = creationFailure(line.progId, error);
                std::cerr << "drvtest-run: " << cause << '\n';
                ending.keeper->endAll(cause);
                verdict.componentLost = true;
                break;
            }
        }
        automation::component_exit_guard::ActivityScope activity(line.inputs[i]);
        runner::ConsoleHost host(*driver, runner::startingConnection(*driver, scenarios[i], line.connection));
        auto run = runner::plannedRun(scenarios[i], suiteName(line.inputs[i]));
        runner::runScenario(scenarios[i], host, *ending.keeper, run, options);
        if (host.lostComponent()) {
            verdict.componentLost = true;
            driver.reset();
        } else if (host.closed()) {
            ending.keeper->skipRest("an automation failure ended the run in " + line.inputs[i]);
            break;
        }
    }
    driver.reset();
    // A component that crashes when it is let go has not done its job either.
    std::optional<runner::RunResult> release;
    if (!tracing.releaseFailures->empty()) {
        verdict.componentLost = true;
        std::string accounts;
        for (const auto& account : tracing.releaseFailures->accounts())
            accounts += (accounts.empty() ? "" : "; ") + account;
        release = runner::unfinishedRun(accounts);
        release->steps.front().name = "letting the component go";
    }
    auto runs = ending.keeper->runs();
    if (release)
        runs.push_back(*release);
    report.finish(runs);
    return endRun(interruption, ending, verdict, tracing.trace, traceFile, release);
}

// Far beyond a day of traced work at the bench; what is larger is a
// mistake (or a device) that would only exhaust the memory.
constexpr std::uintmax_t maxTraceBytes = 1u << 30;

// A replay as a report shows it: one test case per access, failed when it
// came back different.
runner::RunResult replayRun(const std::string& input, const runner::TraceReplay& replay,
                            const std::vector<runner::TraceReplay::Difference>& differences) {
    runner::RunResult run;
    run.suite = suiteName(input);
    for (std::size_t i = 0; i < replay.accesses().size(); ++i) {
        const auto& access = replay.accesses()[i];
        runner::StepResult step;
        step.number = i + 1;
        step.command = automation::toUtf8(access.member) + " (" + access.kind + ")";
        step.name = "line " + std::to_string(access.line) + ": " + step.command;
        step.ran = true;
        for (const auto& difference : differences) {
            if (difference.line == access.line)
                step.unmet += (step.unmet.empty() ? "" : "; ") + difference.what;
        }
        run.steps.push_back(std::move(step));
    }
    return run;
}

int replayTraceFile(const runner::CommandLine& line, runner::Interruption& interruption) {
    const std::string& input = line.inputs.front();
    const std::string traceFile = automation::chosenTraceFile(line.traceFile).string();
    auto junit = std::make_shared<runner::JUnitFile>(line.junitFile);
    if (const auto failed = runner::prepareOutputs(line, outputFiles(line, traceFile), *junit))
        return *failed;
    const auto refuse = [&](const std::string& problem) {
        std::cerr << "drvtest-run: bad trace: " << input << ": " << problem << '\n';
        junit->finish({refusedScenario(input, problem)});
        return exitBadInput;
    };
    const auto read = files::readRegularFile(input, maxTraceBytes);
    switch (read.status) {
    case files::FileRead::Status::Read:
        break;
    case files::FileRead::Status::Missing:
        return refuse("cannot be read: there is no such file");
    case files::FileRead::Status::NotRegular:
        return refuse("cannot be read: not a regular file");
    case files::FileRead::Status::TooLarge:
        return refuse("cannot be read: larger than " + std::to_string(maxTraceBytes >> 20) + " MiB");
    case files::FileRead::Status::Unreadable:
        return refuse("cannot be read: " + read.reason);
    }
    // Before the password is read: the new register comes with the bench's
    // settings at their defaults.
    std::shared_ptr<runner::FreshDevice> device;
    if (line.freshDevice) {
        try {
            device = runner::FreshDevice::make(line.progId, line.keepDevice);
            printKeptDevice(line, *device);
        } catch (const runner::FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            junit->finish({refusedScenario(input, error.what())});
            return exitBadInput;
        }
        // A replay is not stopped in order: the report says where it stood
        // (unfinished), the new register goes.
        interruption.whenForced([device](int) { device->remove(); });
    }
    std::optional<runner::TraceReplay> replay;
    try {
        std::istringstream in(read.content);
        replay.emplace(in, driver::bench_settings::operatorPassword());
    } catch (const runner::TraceError& error) {
        return refuse(error.what());
    }
    std::vector<std::u16string> ignored;
    for (const auto& member : line.ignoredMembers)
        ignored.push_back(automation::fromUtf8(member));

    std::unique_ptr<automation::ObjectFactory> platform;
    std::shared_ptr<automation::TraceFile> newTrace;
    std::unique_ptr<automation::Dispatch> object;
    try {
        platform = platformFactory(line);
        if (!traceFile.empty())
            newTrace = std::make_shared<automation::TraceFile>(traceFile, std::cerr, "drvtest-run");
        object = platform->create(line.progId);
    } catch (const std::exception& error) {
        const std::string cause = creationFailure(line.progId, error);
        std::cerr << "drvtest-run: " << cause << '\n';
        auto run = replayRun(input, *replay, {});
        for (auto& step : run.steps)
            step.ran = false;
        runner::endRunAt(run, 0, cause);
        junit->finish({run});
        return exitComponentLost;
    }
    std::vector<runner::TraceReplay::Difference> differences;
    const auto differing = replay->run(
        std::move(object),
        [&differences](const runner::TraceReplay::Difference& difference) {
            std::cout << "line " << difference.line << ": " << difference.access << ": " << difference.what
                      << '\n';
            differences.push_back(difference);
        },
        newTrace, ignored);
    std::cout << replay->accessCount() - differing << " same, " << differing << " different\n" << std::flush;
    const auto held = interruption.holdEnding();
    interruption.whenForced({});
    Verdict verdict;
    verdict.allMet = differing == 0;
    verdict.reportLost = !junit->finish({replayRun(input, *replay, differences)});
    if (device)
        device->remove();
    if (newTrace && newTrace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        verdict.reportLost = true;
    }
    return exitStatus(verdict);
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
        return runScenarioFiles(line, *runner::Interruption::listen());
    case runner::CommandLine::Action::Replay:
        return replayTraceFile(line, *runner::Interruption::listen());
    case runner::CommandLine::Action::Compare:
        return runner::compareScenarioFiles(
            line, *runner::Interruption::listen(),
            [&line](const std::shared_ptr<automation::ReleaseFailures>& failures,
                    const std::optional<runner::BundledEmulator>& emulator) {
                return platformFactory(line, failures, emulator);
            });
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
