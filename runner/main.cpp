// drvtest-run: the bench's commands from a scenario, without a window.
#include "command_line.h"
#include "console_host.h"
#include "console_report.h"
#include "junit.h"
#include "replay.h"
#include "scenario.h"
#include "scenario_run.h"

#include "automation/error.h"
#include "automation/object_factory.h"
#include "automation/trace.h"
#include "driver/bench_settings.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <windows.h>
#else
#include "automation/isolation/isolated_factory.h"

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
// the runner's own process (Windows: COM decides).
std::unique_ptr<automation::ObjectFactory> platformFactory(const runner::CommandLine& line) {
#if defined(_WIN32)
    (void)line;
    return automation::makeDefaultObjectFactory();
#else
    if (line.inProcess)
        return automation::makeDefaultObjectFactory();
    automation::IsolationOptions options;
    options.slowAnswer = std::make_shared<automation::CallTimeLimit>(
        std::chrono::milliseconds(static_cast<std::int64_t>(line.callTimeout * 1000)));
    return std::make_unique<automation::IsolatedObjectFactory>(std::move(options));
#endif
}

std::unique_ptr<driver::DriverObject> createDriver(automation::ObjectFactory& factory) {
    try {
        return std::make_unique<driver::DriverObject>(factory.create(driver::driverProgId));
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: cannot create \"" << driver::driverProgId << "\": " << error.what()
                  << '\n';
        return nullptr;
    }
}

// The connection as the window starts with it: read from the component (the
// defaults when that fails), then what the scenario names put over it.
driver::TCOM startingConnection(driver::DriverObject& driver, const runner::Scenario& scenario) {
    driver::TCOM settings;
    try {
        driver::readConnection(driver, settings);
    } catch (const std::exception&) {
        settings = driver::TCOM{};
    }
    return scenario.connection ? scenario.connection->over(settings) : settings;
}

int runScenarioFile(const runner::CommandLine& line) {
    runner::Scenario scenario;
    try {
        scenario = runner::loadScenario(line.input);
    } catch (const runner::ScenarioError& error) {
        std::cerr << "drvtest-run: bad scenario: " << error.what() << '\n';
        return exitBadInput;
    }
    // Opened before the run, so that a bad name is told before the steps take their time.
    std::ofstream junit;
    if (!line.junitFile.empty()) {
        junit.open(line.junitFile, std::ios::out | std::ios::trunc | std::ios::binary);
        if (!junit) {
            std::cerr << "drvtest-run: cannot write the JUnit report " << line.junitFile << '\n';
            return exitBadInput;
        }
    }
    std::unique_ptr<automation::ObjectFactory> platform;
    std::unique_ptr<automation::ObjectFactory> tracing;
    try {
        platform = platformFactory(line);
        if (const auto traceFile = automation::chosenTraceFile(line.traceFile); !traceFile.empty())
            tracing = std::make_unique<automation::TracingObjectFactory>(
                *platform, std::make_shared<automation::TraceFile>(traceFile));
    } catch (const automation::Error& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        return exitBadInput;
    }
    const auto driver = createDriver(tracing ? *tracing : *platform);
    if (!driver)
        return exitBadInput;

    runner::ConsoleHost host(*driver, startingConnection(*driver, scenario));
    runner::ConsoleReport report(std::cout, stderrIsTerminal() ? &std::cerr : nullptr);
    const auto run = runner::runScenario(scenario, host, report);
    report.finish(run);
    if (junit.is_open()) {
        runner::writeJUnit(junit, std::filesystem::path(line.input).stem().string(), run);
        junit.flush();
        if (!junit) {
            std::cerr << "drvtest-run: cannot write the JUnit report " << line.junitFile << '\n';
            return exitBadInput;
        }
    }
    return run.failed() == 0 ? 0 : exitUnmet;
}

int replayTraceFile(const runner::CommandLine& line) {
    std::ifstream in(line.input, std::ios::binary);
    if (!in) {
        std::cerr << "drvtest-run: cannot read the trace " << line.input << '\n';
        return exitBadInput;
    }
    std::optional<runner::TraceReplay> replay;
    try {
        replay.emplace(in, driver::bench_settings::operatorPassword());
    } catch (const runner::TraceError& error) {
        std::cerr << "drvtest-run: bad trace: " << line.input << ": " << error.what() << '\n';
        return exitBadInput;
    }
    std::unique_ptr<automation::ObjectFactory> platform;
    std::shared_ptr<automation::TraceSink> newTrace;
    try {
        platform = platformFactory(line);
        if (const auto traceFile = automation::chosenTraceFile(line.traceFile); !traceFile.empty())
            newTrace = std::make_shared<automation::TraceFile>(traceFile);
    } catch (const automation::Error& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        return exitBadInput;
    }
    std::unique_ptr<automation::Dispatch> object;
    try {
        object = platform->create(driver::driverProgId);
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: cannot create \"" << driver::driverProgId << "\": " << error.what()
                  << '\n';
        return exitBadInput;
    }
    const auto differing = replay->run(
        std::move(object),
        [](const runner::TraceReplay::Difference& difference) {
            std::cout << "line " << difference.line << ": " << difference.access << ": " << difference.what
                      << '\n';
        },
        newTrace);
    std::cout << replay->accessCount() - differing << " same, " << differing << " different\n" << std::flush;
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
    case runner::CommandLine::Action::Invalid:
        std::cerr << "drvtest-run: " << line.error << "\n\n" << runner::usageText();
        return exitBadInput;
    case runner::CommandLine::Action::Run:
        return runScenarioFile(line);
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
