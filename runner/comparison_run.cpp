/*
 * Compares two drivers over a list of scenarios and turns what comes out into reports and an exit
 * status. Outputs, scenarios and devices are settled first, and a refusal there marks the planned
 * steps as not run. Then each Side stacks its factories (platform, a changed environment if it has
 * a device, tracing) and makes its object through the top one. Scenarios play one after another
 * through compareScenario, with one ConsoleHost a side, while listeners gather the results. At the
 * end the objects are let go before the release failures are read, and the reports are written
 * before the devices are removed.
 */
#include "comparison_run.h"

#include "comparison.h"
#include "console_host.h"
#include "exit_status.h"
#include "fresh_device.h"
#include "junit_file.h"
#include "report_keeper.h"
#include "run_setup.h"
#include "scenario_run.h"
#include "session/output_files.h"
#include "session/scenario/scenario.h"
#include "session/scenario/scenario_values.h"

#include "shared_register.h"

#include "automation/component_exit_guard.h"
#include "automation/error.h"
#include "automation/trace.h"
#include "automation/variant.h"
#include "driver/bench_settings.h"
#include "driver/driver_object.h"
#include "driver/trace_secrets.h"
#include "platform/console.h"
#include "platform/process.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>

namespace runner {

namespace {

// No value means the variable is removed, which differs from setting it to an empty string: a
// variable that was absent before a creation has to be absent again after it.
void setVariable(const std::string& name, const std::optional<std::string>& value) {
    if (value)
        platform::setEnvironmentVariable(name.c_str(), value->c_str(), true);
    else
        platform::unsetEnvironmentVariable(name.c_str());
}

// Creates objects with some variables set for the creation only: the
// emulator takes its folders from the environment when its object is made
// (in the runner, or in the host started for it, which inherits them), so a
// second emulator gets folders of its own while the run keeps its own.
class CreationEnvironment : public automation::ObjectFactory {
public:
    CreationEnvironment(automation::ObjectFactory& inner,
                        std::vector<std::pair<std::string, std::filesystem::path>> variables)
        : inner_(inner), variables_(std::move(variables)) {}

    // The environment belongs to the whole process, so while this call lasts every thread sees the
    // changed values, not just the object being made.
    std::unique_ptr<automation::Dispatch> create(const std::string& progId) override {
        std::vector<std::pair<std::string, std::optional<std::string>>> saved;
        for (const auto& [name, value] : variables_) {
            const char* before = std::getenv(name.c_str());
            // Copied into a string at once, because the pointer getenv gives may not outlive the
            // next change of the environment. nullopt records that the variable was not set.
            saved.emplace_back(name, before ? std::optional<std::string>(before) : std::nullopt);
            setVariable(name, value.string());
        }
        // Puts the old values back from a destructor, so it happens whether the inner creation
        // returns or throws. A variable that was "/a" and became "/b" for the creation is "/a"
        // again; one that was absent is unset.
        struct Restore {
            decltype(saved)& variables;
            ~Restore() {
                for (const auto& [name, value] : variables)
                    setVariable(name, value);
            }
        } restore{saved};
        // The result is made before `restore` is destroyed, so the object is created under the
        // changed variables.
        return inner_.create(progId);
    }

private:
    // Borrowed, so it must outlive this wrapper. Side ensures that by declaring `platform` before
    // `scoped`, since members are destroyed in reverse order.
    automation::ObjectFactory& inner_;
    std::vector<std::pair<std::string, std::filesystem::path>> variables_;
};

// One side of the comparison: how its objects are made, its trace, its
// object (remade after its component ended), its own register if it has one.
struct Side {
    Side(std::string sideName, std::string sideProgId)
        : name(std::move(sideName)), progId(std::move(sideProgId)) {}

    std::string name; // "driver", "reference", as the messages call it
    std::string progId;
    // Shared with the platform factory and read once the objects are gone, when every release has
    // been attempted.
    std::shared_ptr<automation::ReleaseFailures> releaseFailures =
        std::make_shared<automation::ReleaseFailures>();
    // Has to be set before open(), which looks at it to decide whether creations need an
    // environment of their own. Null leaves the environment alone.
    std::shared_ptr<FreshDevice> device; // the reference's new register
    // From here down each member may use the ones above it. Destruction runs the other way, so the
    // object goes first and the factory that stands under it last.
    std::unique_ptr<automation::ObjectFactory> platform;
    std::unique_ptr<automation::ObjectFactory> scoped;
    std::shared_ptr<automation::TraceFile> traceFile;
    std::shared_ptr<TraceCapture> capture;
    std::unique_ptr<automation::ObjectFactory> traced;
    std::unique_ptr<driver::DriverObject> object;

    // Throws automation::Error.
    void open(const SideFactoryMaker& makeFactory, const std::optional<BundledEmulator>& emulator,
              const std::filesystem::path& trace) {
        platform = makeFactory(releaseFailures, emulator);
        // Points at the outermost factory built so far; tracing is put round whichever that is.
        automation::ObjectFactory* inner = platform.get();
        if (device) {
            scoped = std::make_unique<CreationEnvironment>(*platform, device->environment());
            inner = scoped.get();
        }
        if (!trace.empty())
            traceFile = std::make_shared<automation::TraceFile>(trace, std::cerr, "drvtest-run");
        // Made even without a trace file, when `traceFile` is null: the comparison takes the
        // accesses of each step from the capture.
        capture = std::make_shared<TraceCapture>(traceFile);
        traced = std::make_unique<automation::TracingObjectFactory>(*inner, capture, driver::traceSecrets());
    }

    // Empty when the object is there (made now or before); else why not.
    std::string ensureObject() {
        // One object serves scenario after scenario; a new one is made only when there was none
        // yet or the last was reset after its component ended.
        if (object)
            return {};
        try {
            object = std::make_unique<driver::DriverObject>(traced->create(progId));
            return {};
        } catch (const std::exception& error) {
            // Given back as text rather than thrown, so the caller can use the same words on
            // standard error and as the reason the run ended early.
            return "cannot create the " + name + " \"" + progId + "\": " + error.what();
        }
    }
};

// Joins the accounts with "; ", so "a" and "b" become "a; b". Without accounts the result is
// empty.
std::string accountsOf(const automation::ReleaseFailures& failures) {
    std::string accounts;
    for (const auto& account : failures.accounts())
        accounts += (accounts.empty() ? "" : "; ") + account;
    return accounts;
}

} // namespace

// "run.log" gives "run.log.reference". An empty path means no trace and must stay empty, or a file
// named just ".reference" would be asked for.
std::filesystem::path referenceTraceFile(const std::filesystem::path& traceFile) {
    return traceFile.empty() ? traceFile : std::filesystem::path(traceFile.string() + ".reference");
}

int compareScenarioFiles(const CommandLine& line, Interruption& interruption,
                         const SideFactoryMaker& makeFactory) {
    const std::filesystem::path traceFile = line.traceFile;
    const std::filesystem::path referenceTrace = referenceTraceFile(traceFile);
    auto junit = std::make_shared<JUnitFile>(line.junitFile);
    std::vector<OutputFile> outputs;
    if (!line.junitFile.empty())
        outputs.push_back({"JUnit report", line.junitFile});
    if (!traceFile.empty()) {
        outputs.push_back({"trace file", traceFile});
        outputs.push_back({"reference's trace file", referenceTrace});
    }
    if (const auto failed = prepareOutputs(line, outputs, *junit))
        return *failed;
    auto loaded = loadScenarios(line, *junit);
    if (!loaded)
        return exitBadInput;
    const auto& scenarios = loaded->scenarios;
    // `refuse` below writes into these runs, and the report keeper later takes them over by move,
    // so `refuse` may be called only before that point.
    auto& planned = loaded->planned;
    // A run refused before anything ran: every step not run, for `problem`.
    const auto refuse = [&](const std::string& problem) {
        std::cerr << "drvtest-run: " << problem << '\n';
        for (auto& run : planned) {
            for (auto& step : run.steps)
                step.unmet = "not run: " + problem;
        }
        junit->finish(planned);
        return exitBadInput;
    };
    // All scenarios are checked before the first one runs, so a single one that cannot be compared
    // refuses the whole run. scenarios[i] and line.inputs[i] go together by index, here and in the
    // main loop.
    for (std::size_t i = 0; i < scenarios.size(); ++i) {
        if (const auto problem = notComparable(scenarios[i]); !problem.empty())
            return refuse(line.inputs[i] + ": " + problem);
    }

    Side driverSide{"driver", line.progId};
    // compareWith is either this one special word, which selects the bundled driver's ProgID, or
    // itself the ProgID of the reference.
    const bool freshReference = line.compareWith == freshEmulatorReference;
    Side referenceSide{"reference", freshReference ? driver::driverProgId : line.compareWith};
    std::shared_ptr<FreshDevice> driverDevice;
    std::optional<BundledEmulator> referenceEmulator;
    // Made before the components, let go after them (the emulator holds its
    // files until then).
    try {
        // Kept out of driverSide.device, so open() puts no CreationEnvironment round the driver's
        // creations; that is for the reference alone.
        if (line.freshDevice)
            driverDevice = FreshDevice::make(driverSide.progId, line.keepDevice);
        if (freshReference) {
            referenceEmulator = bundledEmulator(driver::driverProgId);
            referenceSide.device = FreshDevice::makeApart("--compare-with fresh-emulator");
        }
    } catch (const FreshDeviceError& error) {
        return refuse(error.what());
    }
    // A fresh reference has been given a device of its own, so the check is for a reference named
    // by ProgID.
    if (!freshReference) {
        if (const auto problem = sharedRegisterProblem(driverSide.progId, referenceSide.progId))
            return refuse(*problem);
    }

    RunEnding ending{
        std::make_shared<ReportKeeper>(std::move(planned)), junit, {driverDevice, referenceSide.device}, {}};
    ending.listeners =
        std::make_shared<RunListeners>(std::initializer_list<RunListener*>{ending.keeper.get(), junit.get()});
    RunListeners& listeners = *ending.listeners;
    // The handler holds its own copy of `ending`, so the listeners have to be set before this
    // line. A listener added later to the shared RunListeners still reaches the copy.
    interruption.whenForced([ending](int signal) { ending.forcedStop(signal); });
    interruption.stopInOrder(true);
    const InProcessExitGuard exitGuard(line);

    bool componentLost = false; // on either side: ended, hung or never created
    bool creationFailed = false;
    bool reportLost = false;
    try {
        driverSide.open(makeFactory, std::nullopt, traceFile);
        referenceSide.open(makeFactory, referenceEmulator, referenceTrace);
    } catch (const std::exception& error) {
        std::cerr << "drvtest-run: " << error.what() << '\n';
        // The function goes on from here: creationFailed keeps the scenario loop from starting,
        // but the reports are still written and the devices removed.
        listeners.endedEarly(error.what());
        componentLost = creationFailed = true;
    }

    ComparisonReport report(std::cout, platform::standardErrorIsTerminal() ? &std::cerr : nullptr);
    listeners.add(report);
    ComparisonOptions options;
    options.failFast = line.failFast;
    // Asks anew at each call, so an interruption that comes in the middle of a scenario is seen
    // there too.
    options.stopCause = [&interruption] { return interruption.cause(); };
    for (const auto& member : line.ignoredMembers)
        options.ignored.push_back(automation::fromUtf8(member));
    for (std::size_t i = 0; !creationFailed && i < scenarios.size(); ++i) {
        // Looked at between scenarios; the keeper then gets the cause for what has not run.
        if (!interruption.cause().empty()) {
            ending.keeper->skipRest(interruption.cause());
            break;
        }
        auto run = plannedRun(scenarios[i], suiteName(line.inputs[i]));
        listeners.runBegun({i, scenarios.size(), line.inputs[i], &run});
        // The reference is tried only when the driver's object is there, so the first cause is the
        // one told. Either failure ends the whole run, as a comparison needs both.
        std::string cause = driverSide.ensureObject();
        if (cause.empty())
            cause = referenceSide.ensureObject();
        if (!cause.empty()) {
            std::cerr << "drvtest-run: " << cause << '\n';
            listeners.endedEarly(cause);
            componentLost = creationFailed = true;
            break;
        }
        automation::component_exit_guard::ActivityScope activity(line.inputs[i]);
        // New hosts for each scenario: their closed and lost marks start clear and the connection
        // is worked out again, while the driver objects carry over.
        ConsoleHost driverHost(*driverSide.object,
                               startingConnection(*driverSide.object, scenarios[i], line.connection));
        ConsoleHost referenceHost(*referenceSide.object,
                                  startingConnection(*referenceSide.object, scenarios[i], line.connection));
        ComparedSide first{driverHost, *driverSide.capture};
        ComparedSide second{referenceHost, *referenceSide.capture};
        compareScenario(scenarios[i], first, second, listeners, run, options);
        listeners.runEnded(run);
        bool closed = false;
        // A lost component is looked at before a closed host, because it can be replaced and the
        // run can go on. A side that closed with its component still there ends the run, even if
        // the other side's was merely lost.
        for (auto* side : {&driverSide, &referenceSide}) {
            const ConsoleHost& host = side == &driverSide ? driverHost : referenceHost;
            if (host.lostComponent()) {
                // Its scenario ends; the next one gets a new object in a new host.
                std::cerr << "drvtest-run: the " << side->name << "'s component ended in " << line.inputs[i]
                          << '\n';
                componentLost = true;
                // With the object gone, ensureObject makes a new one for the next scenario.
                side->object.reset();
            } else if (host.closed()) {
                closed = true;
            }
        }
        if (closed) {
            ending.keeper->skipRest("an automation failure ended the run in " + line.inputs[i]);
            break;
        }
    }
    driverSide.object.reset();
    referenceSide.object.reset();
    // A copy of the keeper's runs; the release failures added below go into this copy alone.
    auto runs = ending.keeper->runs();
    // A component that crashes when it is let go has not done its job either.
    for (const auto* side : {&driverSide, &referenceSide}) {
        if (side->releaseFailures->empty())
            continue;
        componentLost = true;
        auto release = unfinishedRun("the " + side->name + ": " + accountsOf(*side->releaseFailures));
        // Relies on unfinishedRun giving a run with at least one step.
        release.steps.front().name = "letting the " + side->name + " go";
        runs.push_back(std::move(release));
    }

    const auto held = interruption.holdEnding();
    // An empty handler replaces the forced ending, since the normal one below now finishes the
    // reports and removes the devices itself.
    interruption.whenForced({});
    listeners.sessionEnded(runs);
    const bool agree =
        std::all_of(runs.begin(), runs.end(), [](const RunResult& run) { return run.failed() == 0; });
    // The report's answer as sessionEnded wrote it.
    if (!junit->finish(runs))
        reportLost = true;
    ending.removeDevices();
    for (const auto* side : {&driverSide, &referenceSide}) {
        if (side->traceFile && side->traceFile->failed()) {
            std::cerr << "drvtest-run: the " << side->name << "'s trace is incomplete\n";
            reportLost = true;
        }
    }
    // The gravest cause decides: a signal, then a lost report or trace, then a lost component, and
    // only then whether the sides agree. With both an incomplete trace and a lost component the
    // status is exitBadInput.
    if (const int signal = interruption.signal())
        endBySignal(signal);
    if (reportLost)
        return exitBadInput;
    if (componentLost)
        return exitComponentLost;
    return agree ? exitMet : exitUnmet;
}

} // namespace runner
