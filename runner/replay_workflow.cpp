/*
 * Carries one trace replay from the command line to the exit status. The outputs are prepared
 * first, then the trace is read and parsed, and only then is the component created, so a bad trace
 * is refused without touching one. During the replay the listeners pass each step to the report
 * keeper, the JUnit report and the console. The exit status is a bad-input or component-lost code
 * for the early ends, otherwise a verdict from the number of differences and from whether the
 * report and the new trace were written in full.
 */
#include "replay_workflow.h"

#include "console_report.h"
#include "exit_status.h"
#include "fresh_device.h"
#include "junit_file.h"
#include "replay.h"
#include "report_keeper.h"
#include "run_setup.h"
#include "scenario_run.h"

#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/bench_settings.h"
#include "platform/files/atomic_file.h"

#include <iostream>
#include <memory>
#include <optional>
#include <sstream>

namespace runner {

namespace {

// Far beyond a day of traced work at the bench; what is larger is a
// mistake (or a device) that would only exhaust the memory.
constexpr std::uintmax_t maxTraceBytes = 1u << 30;

} // namespace

int replayTraceFile(const CommandLine& line, Interruption& interruption,
                    const session::ComponentSessionOptions& options) {
    const std::string& input = line.inputs.front();
    const std::string traceFile = options.traceFile.string();
    auto junit = std::make_shared<JUnitFile>(line.junitFile);
    if (const auto failed = prepareOutputs(line, outputFiles(line, traceFile), *junit))
        return *failed;
    // Tells the problem on the error stream and also closes the JUnit report with one refused
    // scenario, so a bad trace leaves a report too. It returns the exit status for the caller to
    // pass on.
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
        // The shift turns bytes into MiB: 2^30 >> 20 gives 1024.
        return refuse("cannot be read: larger than " + std::to_string(maxTraceBytes >> 20) + " MiB");
    case files::FileRead::Status::Unreadable:
        return refuse("cannot be read: " + read.reason);
    }
    // Before the password is read: the new register comes with the bench's
    // settings at their defaults.
    std::shared_ptr<FreshDevice> device;
    if (line.freshDevice) {
        try {
            device = FreshDevice::make(line.progId, line.keepDevice);
            printKeptDevice(line, *device);
        } catch (const FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            junit->finish({refusedScenario(input, error.what())});
            return exitBadInput;
        }
        // A replay is not stopped in order: the report says where it stood
        // (unfinished), the new register goes.
        interruption.whenForced([device](int) { device->remove(); });
    }
    // Optional because TraceReplay has no default constructor, yet must outlive the try block that
    // builds it.
    std::optional<TraceReplay> replay;
    try {
        std::istringstream in(read.content);
        replay.emplace(in, driver::bench_settings::operatorPassword());
    } catch (const TraceError& error) {
        return refuse(error.what());
    }
    std::vector<std::u16string> ignored;
    for (const auto& member : line.ignoredMembers)
        ignored.push_back(automation::fromUtf8(member));

    // One step per access; the console joins once the component is there.
    auto run = replay->plannedRun(suiteName(input));
    // The keeper gets its own copy of the plan and learns results through events; `run` is the
    // copy that the replay fills in.
    ReportKeeper keeper({run});
    RunListeners listeners{&keeper, junit.get()};
    listeners.runBegun({0, 1, input, &run});
    std::unique_ptr<automation::ObjectFactory> platform;
    std::shared_ptr<automation::TraceFile> newTrace;
    std::unique_ptr<automation::Dispatch> object;
    try {
        platform = session::makePlatformFactory(options);
        if (!traceFile.empty())
            newTrace = std::make_shared<automation::TraceFile>(traceFile, std::cerr, "drvtest-run");
        object = platform->create(line.progId);
    } catch (const std::exception& error) {
        const std::string cause = creationFailure(line.progId, error);
        std::cerr << "drvtest-run: " << cause << '\n';
        // Must come before sessionEnded: it marks the first step with the cause, and the runs
        // taken from the keeper in the next call then contain it.
        listeners.endedEarly(cause);
        listeners.sessionEnded(keeper.runs());
        return exitComponentLost;
    }
    ReplayConsole console(std::cout);
    // Added after runBegun was told, so the console hears the steps and the endings but not the
    // beginning.
    listeners.add(console);
    // The component is handed over, while newTrace stays shared so that it can be asked below
    // whether writing failed.
    const auto differing = replay->run(std::move(object), listeners, run, newTrace, ignored);
    listeners.runEnded(run);
    const auto held = interruption.holdEnding();
    // The device is removed further down in the normal course, so the forced-stop action is
    // replaced by an empty one.
    interruption.whenForced({});
    listeners.sessionEnded(keeper.runs());
    Verdict verdict;
    verdict.allMet = differing == 0;
    // The report's answer as sessionEnded wrote it.
    verdict.reportLost = !junit->finish(keeper.runs());
    if (device)
        device->remove();
    // An incomplete trace counts as a lost report, so the exit status reflects it even when no
    // access differed.
    if (newTrace && newTrace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        verdict.reportLost = true;
    }
    return exitStatus(verdict);
}

} // namespace runner
