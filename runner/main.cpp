// drvtest-run: the bench's commands from a scenario, without a window.
#include "command_line.h"
#include "console_host.h"
#include "console_report.h"
#include "fresh_device.h"
#include "interruption.h"
#include "junit.h"
#include "output_files.h"
#include "replay.h"
#include "report_keeper.h"
#include "scenario.h"
#include "scenario_run.h"
#include "scenario_schema.h"

#include "automation/error.h"
#include "automation/files/atomic_file.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/bench_settings.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <sstream>

#include "automation/isolation/isolated_factory.h"

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace {

constexpr int exitUnmet = 1;
constexpr int exitBadInput = 2;

bool stderrIsTerminal() {
#if defined(_WIN32)
    return _isatty(_fileno(stderr)) != 0;
#else
    return isatty(fileno(stderr)) != 0;
#endif
}

// The component in a component host of its own unless --in-process asks for
// the runner's own process (Windows: the host of the server's bitness).
std::unique_ptr<automation::ObjectFactory> platformFactory(const runner::CommandLine& line) {
    if (line.inProcess)
        return automation::makeDefaultObjectFactory();
    automation::IsolationOptions options;
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(
        std::chrono::milliseconds(static_cast<std::int64_t>(line.callTimeout * 1000)));
    return std::make_unique<automation::IsolatedObjectFactory>(std::move(options));
}

// The connection as the window starts with it: read from the component (the
// defaults when that fails), then what the scenario names put over it, then
// what the command line names over that.
driver::TCOM startingConnection(driver::DriverObject& driver, const runner::Scenario& scenario,
                                const std::optional<runner::ConnectionChoice>& given) {
    driver::TCOM settings;
    try {
        driver::readConnection(driver, settings);
    } catch (const std::exception&) {
        settings = driver::TCOM{};
    }
    auto choice = scenario.connection.value_or(runner::ConnectionChoice{});
    if (given)
        choice = choice.overriddenBy(*given);
    return choice.over(settings);
}

std::string suiteName(const std::string& input) {
    return std::filesystem::path(input).stem().string();
}

// The JUnit report, when one is asked for: written whole, or not at all, in
// place of what the file held.
class JUnitFile {
public:
    explicit JUnitFile(std::string file) : file_(std::move(file)) {}

    // False (after saying so) when the report could not be written.
    bool write(const std::vector<runner::RunResult>& runs) const {
        if (file_.empty())
            return true;
        std::ostringstream report;
        runner::writeJUnit(report, runs);
        if (files::writeFileAtomically(runner::writtenFile(file_), report.str()))
            return true;
        std::cerr << "drvtest-run: cannot write the JUnit report " << file_ << '\n';
        return false;
    }

private:
    std::string file_;
};

// The outputs are checked before anything is read or run: a run never
// writes over one of its inputs, or into a FIFO or a device.
std::optional<std::string> outputProblem(const runner::CommandLine& line, const std::string& traceFile) {
    std::vector<std::filesystem::path> inputs(line.inputs.begin(), line.inputs.end());
    if (!line.junitFile.empty()) {
        if (auto problem = runner::outputFileProblem(line.junitFile, "JUnit report", inputs))
            return problem;
    }
    if (!traceFile.empty()) {
        if (!line.junitFile.empty())
            inputs.emplace_back(line.junitFile);
        if (auto problem = runner::outputFileProblem(traceFile, "trace file", inputs))
            return problem;
        if (traceFile == line.junitFile)
            return "the trace and the JUnit report cannot be the same file " + traceFile;
    }
    return std::nullopt;
}

// A scenario refused, as a report shows it: one test case in error.
runner::RunResult refusedScenario(const std::string& input, const std::string& problem) {
    runner::RunResult run;
    run.suite = suiteName(input);
    runner::StepResult check;
    check.name = "scenario";
    check.command = "scenario";
    check.endedRun = true;
    check.unmet = "bad scenario: " + problem;
    run.steps.push_back(std::move(check));
    return run;
}

struct Tracing {
    std::unique_ptr<automation::ObjectFactory> platform;
    std::shared_ptr<automation::TraceFile> trace;
    std::unique_ptr<automation::ObjectFactory> traced;

    automation::ObjectFactory& factory() { return traced ? *traced : *platform; }
};

// Throws automation::Error.
Tracing openFactory(const runner::CommandLine& line, const std::string& traceFile) {
    Tracing out;
    out.platform = platformFactory(line);
    if (!traceFile.empty()) {
        out.trace = std::make_shared<automation::TraceFile>(traceFile, std::cerr, "drvtest-run");
        out.traced = std::make_unique<automation::TracingObjectFactory>(
            *out.platform, out.trace, driver::bench_settings::isOperatorPassword);
    }
    return out;
}

int runScenarioFiles(const runner::CommandLine& line) {
    const std::string traceFile = automation::chosenTraceFile(line.traceFile).string();
    if (const auto problem = outputProblem(line, traceFile)) {
        std::cerr << "drvtest-run: " << *problem << '\n';
        return exitBadInput;
    }
    const JUnitFile junit(line.junitFile);

    std::vector<runner::Scenario> scenarios;
    std::vector<runner::RunResult> planned;
    bool refused = false;
    for (const auto& input : line.inputs) {
        try {
            scenarios.push_back(runner::loadScenario(input));
            planned.push_back(runner::plannedRun(scenarios.back(), suiteName(input)));
        } catch (const runner::ScenarioError& error) {
            std::cerr << "drvtest-run: bad scenario: " << error.what() << '\n';
            planned.push_back(refusedScenario(input, error.what()));
            refused = true;
        }
    }
    if (refused) {
        for (auto& run : planned) {
            for (auto& step : run.steps) {
                if (!step.endedRun)
                    step.unmet = "not run: another scenario of the run is refused";
            }
        }
        junit.write(planned);
        return exitBadInput;
    }

    runner::ReportKeeper keeper(std::move(planned));
    // Made before the component, let go after it (the emulator holds its
    // files until then).
    std::unique_ptr<runner::FreshDevice> device;
    if (line.freshDevice) {
        try {
            device = runner::FreshDevice::make(driver::driverProgId);
        } catch (const runner::FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            keeper.endAll(error.what());
            junit.write(keeper.runs());
            return exitBadInput;
        }
    }
    runner::whenInterrupted([&keeper, &junit, &device](const char* signalName) {
        keeper.endAll(std::string("the run was interrupted by ") + signalName);
        junit.write(keeper.runs());
        if (device)
            device->remove();
        std::cerr << "drvtest-run: interrupted by " << signalName << '\n';
    });

    Tracing tracing;
    std::unique_ptr<driver::DriverObject> driver;
    try {
        tracing = openFactory(line, traceFile);
        driver = std::make_unique<driver::DriverObject>(tracing.factory().create(driver::driverProgId));
    } catch (const std::exception& error) {
        const std::string cause =
            std::string("cannot create \"") + driver::driverProgId + "\": " + error.what();
        std::cerr << "drvtest-run: " << cause << '\n';
        keeper.endAll(cause);
        junit.write(keeper.runs());
        return exitBadInput;
    }

    runner::ConsoleReport report(std::cout, stderrIsTerminal() ? &std::cerr : nullptr);
    runner::RunOptions options;
    options.failFast = line.failFast;
    std::vector<runner::RunResult> finished;
    bool driverLost = false;
    for (std::size_t i = 0; i < scenarios.size() && !driverLost; ++i) {
        if (scenarios.size() > 1)
            report.scenarioStarting(line.inputs[i]);
        runner::ConsoleHost host(*driver, startingConnection(*driver, scenarios[i], line.connection));
        keeper.beginRun(i, report);
        auto run = runner::plannedRun(scenarios[i], suiteName(line.inputs[i]));
        runner::runScenario(scenarios[i], host, keeper, run, options);
        finished.push_back(std::move(run));
        driverLost = host.closed();
    }
    if (driverLost)
        keeper.skipRest("an automation failure ended the run in " + line.inputs[finished.size() - 1]);
    const auto runs = keeper.runs();
    report.finish(runs);
    const bool written = junit.write(runs);
    if (tracing.trace && tracing.trace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        return exitBadInput;
    }
    if (!written)
        return exitBadInput;
    const bool allPassed =
        std::all_of(runs.begin(), runs.end(), [](const auto& run) { return run.failed() == 0; });
    return allPassed ? 0 : exitUnmet;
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

int replayTraceFile(const runner::CommandLine& line) {
    const std::string& input = line.inputs.front();
    const std::string traceFile = automation::chosenTraceFile(line.traceFile).string();
    if (const auto problem = outputProblem(line, traceFile)) {
        std::cerr << "drvtest-run: " << *problem << '\n';
        return exitBadInput;
    }
    const JUnitFile junit(line.junitFile);
    const auto refuse = [&](const std::string& problem) {
        std::cerr << "drvtest-run: bad trace: " << input << ": " << problem << '\n';
        junit.write({refusedScenario(input, problem)});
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
    std::unique_ptr<runner::FreshDevice> device;
    if (line.freshDevice) {
        try {
            device = runner::FreshDevice::make(driver::driverProgId);
        } catch (const runner::FreshDeviceError& error) {
            std::cerr << "drvtest-run: " << error.what() << '\n';
            junit.write({refusedScenario(input, error.what())});
            return exitBadInput;
        }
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
        object = platform->create(driver::driverProgId);
    } catch (const std::exception& error) {
        const std::string cause =
            std::string("cannot create \"") + driver::driverProgId + "\": " + error.what();
        std::cerr << "drvtest-run: " << cause << '\n';
        auto run = replayRun(input, *replay, {});
        for (auto& step : run.steps)
            step.ran = false;
        runner::endRunAt(run, 0, cause);
        junit.write({run});
        return exitBadInput;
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
    const bool written = junit.write({replayRun(input, *replay, differences)});
    if (newTrace && newTrace->failed()) {
        std::cerr << "drvtest-run: the trace " << traceFile << " is incomplete\n";
        return exitBadInput;
    }
    if (!written)
        return exitBadInput;
    return differing == 0 ? 0 : exitUnmet;
}

int run(const runner::CommandLine& line) {
    switch (line.action) {
    case runner::CommandLine::Action::Help:
        std::cout << runner::usageText();
        return 0;
    case runner::CommandLine::Action::Version:
        std::cout << "drvtest-run " << DRVTEST_VERSION << '\n';
        return 0;
    case runner::CommandLine::Action::Commands:
        std::cout << runner::commandsText();
        return 0;
    case runner::CommandLine::Action::Schema:
        std::cout << runner::scenarioSchema();
        return 0;
    case runner::CommandLine::Action::Invalid:
        std::cerr << "drvtest-run: " << line.error << "\n\n" << runner::usageText();
        return exitBadInput;
    case runner::CommandLine::Action::Run:
        return runScenarioFiles(line);
    case runner::CommandLine::Action::Replay:
        return replayTraceFile(line);
    }
    return exitBadInput;
}

} // namespace

int main(int argc, char* argv[]) {
#if defined(_WIN32)
    // The log lines are UTF-8; the console shows them only in its UTF-8 page.
    SetConsoleOutputCP(CP_UTF8);
#endif
    try {
        return run(runner::parseCommandLine(std::vector<std::string>(argv + 1, argv + argc)));
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        return exitBadInput;
    }
}
