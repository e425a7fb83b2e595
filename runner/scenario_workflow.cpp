#include "scenario_workflow.h"

#include "console_host.h"
#include "console_report.h"
#include "exit_status.h"
#include "fresh_device.h"
#include "junit_file.h"
#include "report_keeper.h"
#include "run_setup.h"
#include "scenario_run.h"
#include "session/scenario/scenario.h"
#include "session/scenario/scenario_values.h"

#include "automation/component_exit_guard.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/driver_object.h"
#include "platform/console.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <optional>

namespace runner {

namespace {

bool allMet(const std::vector<RunResult>& runs) {
    return std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.failed() == 0; });
}

// Ends the run: the report whole, the new register gone; by the signal
// that interrupted it, if one did.
int endRun(Interruption& interruption, const RunEnding& ending, RunListener& listeners, Verdict verdict,
           const std::shared_ptr<automation::TraceFile>& trace, const std::string& traceFile,
           const std::optional<RunResult>& afterwards = std::nullopt) {
    auto runs = ending.keeper->runs();
    if (afterwards)
        runs.push_back(*afterwards);
    const auto held = interruption.holdEnding();
    interruption.whenForced({});
    listeners.sessionEnded(runs);
    verdict.allMet = allMet(runs);
    // The report's answer as sessionEnded wrote it.
    if (!ending.junit->finish(runs))
        verdict.reportLost = true;
    ending.removeDevices();
    if (trace && trace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        verdict.reportLost = true;
    }
    if (const int signal = interruption.signal())
        endBySignal(signal);
    return exitStatus(verdict);
}

} // namespace

int listScenarioFiles(const CommandLine& line) {
    std::vector<Scenario> scenarios;
    for (const auto& input : line.inputs) {
        try {
            scenarios.push_back(loadScenario(input, line.vars));
        } catch (const ScenarioError& error) {
            std::cerr << "drvtest-run: bad scenario: " << error.what() << '\n';
            return exitBadInput;
        }
    }
    for (std::size_t i = 0; i < scenarios.size(); ++i)
        listRuns(std::cout, suiteName(line.inputs[i]), scenarios[i]);
    return std::cout.flush() ? exitMet : exitBadInput;
}

int runScenarioFiles(const CommandLine& line, Interruption& interruption,
                     const session::ComponentSessionOptions& sessionOptions) {
    const std::string traceFile = sessionOptions.traceFile.string();
    auto junit = std::make_shared<JUnitFile>(line.junitFile);
    if (const auto failed = prepareOutputs(line, outputFiles(line, traceFile), *junit))
        return *failed;
    auto loaded = loadScenarios(line, *junit);
    if (!loaded)
        return exitBadInput;
    auto& scenarios = loaded->scenarios;

    RunEnding ending{std::make_shared<ReportKeeper>(std::move(loaded->planned)), junit, {}, {}};
    // The console joins once the components are there: a run that ends
    // before has only its report.
    ending.listeners =
        std::make_shared<RunListeners>(std::initializer_list<RunListener*>{ending.keeper.get(), junit.get()});
    RunListeners& listeners = *ending.listeners;
    // Made before the component, let go after it (the emulator holds its
    // files until then).
    if (line.freshDevice) {
        try {
            ending.devices.push_back(FreshDevice::make(line.progId, line.keepDevice));
            printKeptDevice(line, *ending.devices.back());
        } catch (const FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            listeners.endedEarly(error.what());
            listeners.sessionEnded(ending.keeper->runs());
            return exitBadInput;
        }
    }
    interruption.whenForced([ending](int signal) { ending.forcedStop(signal); });
    interruption.stopInOrder(true);
    const InProcessExitGuard exitGuard(line);

    Verdict verdict;
    const auto releaseFailures = std::make_shared<automation::ReleaseFailures>();
    std::optional<session::ComponentSession> components;
    try {
        auto withFailures = sessionOptions;
        withFailures.releaseFailures = releaseFailures;
        components.emplace(withFailures);
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        listeners.endedEarly(error.what());
        verdict.componentLost = true;
        return endRun(interruption, ending, listeners, verdict, nullptr, traceFile);
    }

    ConsoleReport report(std::cout, platform::standardErrorIsTerminal() ? &std::cerr : nullptr);
    listeners.add(report);
    RunOptions options;
    options.failFast = line.failFast;
    options.stopCause = [&interruption] { return interruption.cause(); };
    // A component that ended (or was ended when it stopped answering) ends
    // its scenario; the next one gets a new object in a new host.
    std::unique_ptr<driver::DriverObject> driver;
    // Each scenario runs once per row of its table, each run a suite of its own.
    std::vector<std::pair<std::size_t, std::size_t>> runs; // scenario, row
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        for (std::size_t row = 0; row < runCount(scenarios[i]); ++row)
            runs.emplace_back(i, row);
    }
    for (std::size_t index = 0; index < runs.size(); ++index) {
        const auto [i, row] = runs[index];
        if (!interruption.cause().empty()) {
            ending.keeper->skipRest(interruption.cause());
            break;
        }
        auto run = plannedRun(scenarios[i], runSuiteName(suiteName(line.inputs[i]), scenarios[i], row), row);
        listeners.runBegun({index, runs.size(), line.inputs[i], &run});
        if (line.freshDeviceEach && i > 0 && row == 0) {
            // The emulator holds its register's files until it is let go;
            // the next object, in a new host, starts on the new register.
            driver.reset();
            try {
                ending.devices.front()->renew();
            } catch (const FreshDeviceError& error) {
                std::cerr << "drvtest-run: " << error.what() << '\n';
                listeners.endedEarly(error.what());
                verdict.componentLost = true;
                break;
            }
        }
        if (!driver) {
            try {
                driver = std::make_unique<driver::DriverObject>(components->factory().create(line.progId));
            } catch (const std::exception& error) {
                const std::string cause = creationFailure(line.progId, error);
                std::cerr << "drvtest-run: " << cause << '\n';
                listeners.endedEarly(cause);
                verdict.componentLost = true;
                break;
            }
        }
        automation::component_exit_guard::ActivityScope activity(line.inputs[i]);
        ConsoleHost host(*driver, startingConnection(*driver, scenarios[i], line.connection));
        runScenario(scenarios[i], host, listeners, run, options, row);
        listeners.runEnded(run);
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
    std::optional<RunResult> release;
    if (!releaseFailures->empty()) {
        verdict.componentLost = true;
        std::string accounts;
        for (const auto& account : releaseFailures->accounts())
            accounts += (accounts.empty() ? "" : "; ") + account;
        release = unfinishedRun(accounts);
        release->steps.front().name = "letting the component go";
    }
    return endRun(interruption, ending, listeners, verdict, components->trace(), traceFile, release);
}

} // namespace runner
