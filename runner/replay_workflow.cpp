#include "replay_workflow.h"

#include "exit_status.h"
#include "fresh_device.h"
#include "junit_file.h"
#include "replay.h"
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

// A replay as a report shows it: one test case per access, failed when it
// came back different.
RunResult replayRun(const std::string& input, const TraceReplay& replay,
                    const std::vector<TraceReplay::Difference>& differences) {
    RunResult run;
    run.suite = suiteName(input);
    for (std::size_t i = 0; i < replay.accesses().size(); ++i) {
        const auto& access = replay.accesses()[i];
        StepResult step;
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

} // namespace

int replayTraceFile(const CommandLine& line, Interruption& interruption,
                    const session::ComponentSessionOptions& options) {
    const std::string& input = line.inputs.front();
    const std::string traceFile = options.traceFile.string();
    auto junit = std::make_shared<JUnitFile>(line.junitFile);
    if (const auto failed = prepareOutputs(line, outputFiles(line, traceFile), *junit))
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
        auto run = replayRun(input, *replay, {});
        for (auto& step : run.steps)
            step.ran = false;
        endRunAt(run, 0, cause);
        junit->finish({run});
        return exitComponentLost;
    }
    std::vector<TraceReplay::Difference> differences;
    const auto differing = replay->run(
        std::move(object),
        [&differences](const TraceReplay::Difference& difference) {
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

} // namespace runner
