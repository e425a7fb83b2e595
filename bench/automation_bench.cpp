// The cost of one member access through the driver and automation layers
// (name lookup, invoke, marshalling, conversion) against a lean C
// component's own call on the same interface (the same object, reached
// through the bare ABI) and against the physical floor of a late-bound
// access (a virtual call plus a hashed lookup of a short UTF-16 name); the
// same for a component built on the shared C++ helper; and a complete sale
// command without the user interface. The benchmarks run in random
// interleaving and every ratio is taken repetition by repetition, so that
// it compares figures taken side by side. Prints each figure next to its
// target at the end.
#include "automation/isolation/isolated_factory.h"
#include "automation/module_host.h"
#include "automation/trace.h"
#include "driver/catalogue.h"
#include "driver/command_run.h"
#include "driver/driver_object.h"
#include "driver/trace_secrets.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using automation::Variant;

constexpr const char* helperProgId = "DrvTest.BenchSale";

std::unique_ptr<automation::Dispatch> benchObject() {
    return automation::createFromModule(DRVTEST_BENCH_COMPONENT, helperProgId);
}

// Looks the member name up on every access, as the driver contract asks.
dt_dispid lookUp(dt_object* object) {
    static constexpr std::u16string_view name = u"SpeedPort";
    dt_dispid id = 0;
    object->vtbl->get_id(object, reinterpret_cast<const dt_char*>(name.data()),
                         static_cast<std::uint32_t>(name.size()), &id);
    return id;
}

// One put by reference on the bare ABI, with hand-made arguments.
void putThroughAbi(benchmark::State& state, dt_object* object) {
    std::int32_t speed = 19200;
    for (auto _ : state) {
        dt_variant arg{};
        arg.vt = DT_VT_I4 | DT_VT_BYREF;
        arg.u.pi4 = &speed;
        const dt_invoke_args args{&arg, 1, 1};
        dt_exception exception{};
        benchmark::DoNotOptimize(
            object->vtbl->invoke(object, lookUp(object), DT_INVOKE_PROPERTYPUT, &args, nullptr, &exception));
    }
}

// One read on the bare ABI.
void readThroughAbi(benchmark::State& state, dt_object* object) {
    const dt_invoke_args args{nullptr, 0, 0};
    for (auto _ : state) {
        dt_variant result{};
        dt_exception exception{};
        object->vtbl->invoke(object, lookUp(object), DT_INVOKE_METHOD | DT_INVOKE_PROPERTYGET, &args, &result,
                             &exception);
        benchmark::DoNotOptimize(result.u.i4);
    }
}

// A module's own object, reached through the bare ABI: what a caller
// without the driver and automation layers does for one access.
struct PlainObject {
    PlainObject(const char* module, const char* id) {
        automation::loadComponentModule(module).create(id, &object);
    }
    ~PlainObject() { object->vtbl->release(object); }
    PlainObject(const PlainObject&) = delete;
    PlainObject& operator=(const PlainObject&) = delete;

    dt_object* object = nullptr;
};

// ---- The components ----------------------------------------------------------
// Each access is measured twice on the same object: the component's own call
// through the bare ABI (the name lookup plus the invoke) and the member access
// through the driver and automation layers. "lean" is a component written in
// C straight against the ABI (lean_component.c); "helper" is built with the
// shared C++ component helper, as the emulator is.

constexpr const char* leanProgId = "DrvTest.Lean";

void OwnPut(benchmark::State& state, const char* module, const char* id) {
    putThroughAbi(state, PlainObject(module, id).object);
}
BENCHMARK_CAPTURE(OwnPut, lean, DRVTEST_LEAN_COMPONENT, leanProgId);
BENCHMARK_CAPTURE(OwnPut, helper, DRVTEST_BENCH_COMPONENT, helperProgId);

void OwnRead(benchmark::State& state, const char* module, const char* id) {
    readThroughAbi(state, PlainObject(module, id).object);
}
BENCHMARK_CAPTURE(OwnRead, lean, DRVTEST_LEAN_COMPONENT, leanProgId);
BENCHMARK_CAPTURE(OwnRead, helper, DRVTEST_BENCH_COMPONENT, helperProgId);

void DriverPut(benchmark::State& state, const char* module, const char* id) {
    driver::DriverObject object(automation::createFromModule(module, id));
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK_CAPTURE(DriverPut, lean, DRVTEST_LEAN_COMPONENT, leanProgId);
BENCHMARK_CAPTURE(DriverPut, helper, DRVTEST_BENCH_COMPONENT, helperProgId);

void DriverRead(benchmark::State& state, const char* module, const char* id) {
    driver::DriverObject object(automation::createFromModule(module, id));
    object.put("SpeedPort", Variant(std::int32_t{19200}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.readInt32("SpeedPort"));
    }
}
BENCHMARK_CAPTURE(DriverRead, lean, DRVTEST_LEAN_COMPONENT, leanProgId);
BENCHMARK_CAPTURE(DriverRead, helper, DRVTEST_BENCH_COMPONENT, helperProgId);

// ---- The component in a host of its own ------------------------------------
// drvtest's and drvtest-run's default: the lean component in a component host,
// reached over its channel. Its floor is a bare round trip over that same
// channel (no marshalling, no component): the channel's own cost. These are
// measured in wall time: the bench mostly waits for the host, which CPU time
// does not see.

driver::DriverObject& isolatedLean() {
    static driver::DriverObject object(automation::createIsolated(DRVTEST_LEAN_COMPONENT, leanProgId));
    return object;
}

automation::Dispatch& isolatedLeanChannel() {
    static const std::unique_ptr<automation::Dispatch> object =
        automation::createIsolated(DRVTEST_LEAN_COMPONENT, leanProgId);
    return *object;
}

void IsolatedPut(benchmark::State& state) {
    auto& object = isolatedLean();
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK(IsolatedPut)->UseRealTime();

void IsolatedRead(benchmark::State& state) {
    auto& object = isolatedLean();
    object.put("SpeedPort", Variant(std::int32_t{19200}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.readInt32("SpeedPort"));
    }
}
BENCHMARK(IsolatedRead)->UseRealTime();

// The same bytes there and back as a put's request (about 40), nothing done
// with them.
void ChannelRoundTrip(benchmark::State& state) {
    auto& object = isolatedLeanChannel();
    const std::vector<unsigned char> bytes(40, 0x5A);
    for (auto _ : state) {
        if (!automation::pingIsolated(object, bytes)) {
            state.SkipWithError("the round trip failed");
            break;
        }
    }
}
BENCHMARK(ChannelRoundTrip)->UseRealTime();

// The in-process access in wall time too, for the price of isolation.
void InProcessPutWall(benchmark::State& state) {
    driver::DriverObject object(automation::createFromModule(DRVTEST_LEAN_COMPONENT, leanProgId));
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK(InProcessPutWall)->UseRealTime();

// ---- The physical floor ----------------------------------------------------
// No late-bound access can cost less than one virtual call that finds a
// short UTF-16 name in a hash table.

std::uint64_t foldedHash(const dt_char* name, std::uint32_t length) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint32_t i = 0; i < length; ++i) {
        const dt_char unit =
            (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<dt_char>(name[i] + 32) : name[i];
        hash = (hash ^ unit) * 1099511628211ull;
    }
    return hash;
}

class NameTable {
public:
    virtual ~NameTable() = default;
    virtual dt_dispid find(std::u16string_view name) const = 0;
};

class HashedNames : public NameTable {
public:
    HashedNames() {
        const std::u16string_view names[] = {u"NamePort", u"SpeedPort", u"TimeOut", u"NumKKM"};
        dt_dispid id = 1;
        for (const auto name : names) {
            ids_.emplace(foldedHash(reinterpret_cast<const dt_char*>(name.data()),
                                    static_cast<std::uint32_t>(name.size())),
                         id++);
        }
    }
    dt_dispid find(std::u16string_view name) const override {
        const auto found = ids_.find(foldedHash(reinterpret_cast<const dt_char*>(name.data()),
                                                static_cast<std::uint32_t>(name.size())));
        return found != ids_.end() ? found->second : 0;
    }

private:
    std::unordered_map<std::uint64_t, dt_dispid> ids_;
};

void Floor(benchmark::State& state) {
    const std::unique_ptr<NameTable> table = std::make_unique<HashedNames>();
    benchmark::DoNotOptimize(table.get());
    std::u16string_view name = u"SpeedPort";
    for (auto _ : state) {
        benchmark::DoNotOptimize(name);
        benchmark::DoNotOptimize(table->find(name));
    }
}
BENCHMARK(Floor);

// What tracing costs when it is asked for: the same put, written to a sink
// that drops the lines.
class DroppingSink : public automation::TraceSink {
public:
    void write(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

void TracedPut(benchmark::State& state) {
    driver::DriverObject object(std::make_unique<automation::TracingDispatch>(
        benchObject(), std::make_shared<DroppingSink>(), driver::traceSecrets()));
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK(TracedPut);

// The command run around the driver with nothing on screen.
class QuietHost : public driver::CommandHost, public driver::CommandOutput, public driver::OperationLog {
public:
    explicit QuietHost(driver::DriverObject& object) : object_(object) {}
    driver::DriverObject& driver() override { return object_; }
    driver::TCOM& connection() override { return settings_; }
    driver::CommandOutput& output() override { return *this; }
    driver::CommandScreen& screen() override { return driver::noScreen(); }
    driver::OperationLog& log() override { return *this; }
    void showMessage(driver::BoxKind, std::u16string_view) override {}
    void clearReport() override {}
    void appendReportLine(std::u16string_view) override {}
    void closeMainWindow() override {}
    void clear() override { lines_.clear(); }
    void append(std::u16string_view line) override { lines_.emplace_back(line); }

private:
    driver::DriverObject& object_;
    driver::TCOM settings_;
    std::vector<std::u16string> lines_;
};

void SaleCommand(benchmark::State& state) {
    driver::DriverObject object(benchObject());
    QuietHost host(object);
    // The sale frame as first shown, with another goods name: quantity 1.000, price 100.00.
    const auto& sale = *driver::findCommand("sale");
    auto entries = sale.initialEntries();
    entries.set("Edit1", u"Товар");
    for (auto _ : state) {
        if (sale.run(host, entries) != driver::Outcome::Succeeded) {
            state.SkipWithError("the sale did not succeed");
            break;
        }
    }
}
BENCHMARK(SaleCommand);

// Keeps the time per iteration of every repetition of every benchmark, in
// the order they ran, for the summary; passes on to the console either every
// run or only the aggregates. CPU time, not wall time: on a shared machine
// the wall time mostly measures the other processes.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    explicit CollectingReporter(bool aggregatesOnly) : aggregatesOnly_(aggregatesOnly) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        std::vector<Run> shown;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                // The benchmarks that ask for wall time are measured in it.
                const double time =
                    run.run_name.time_type.empty() ? run.cpu_accumulated_time : run.real_accumulated_time;
                samples_[run.run_name.function_name].push_back(time / static_cast<double>(run.iterations) *
                                                               1e9);
            }
            if (!aggregatesOnly_ || run.run_type == Run::RT_Aggregate) {
                shown.push_back(run);
            }
        }
        if (!shown.empty()) {
            ConsoleReporter::ReportRuns(shown);
        }
    }

    // Nanoseconds per iteration, one value per repetition.
    const std::vector<double>& nanoseconds(const std::string& name) const {
        static const std::vector<double> none;
        const auto found = samples_.find(name);
        return found != samples_.end() ? found->second : none;
    }

    // The ratio of two benchmarks repetition by repetition: with random
    // interleaving the n-th repetitions of both ran close together, so a
    // load on the machine weighs on both.
    bench::Spread ratio(const std::string& measured, const std::string& reference) const {
        return bench::pairedRatios(nanoseconds(measured), nanoseconds(reference));
    }

    bench::Spread time(const std::string& name, double scale) const {
        std::vector<double> values = nanoseconds(name);
        for (double& value : values) {
            value *= scale;
        }
        return bench::spreadOf(values);
    }

private:
    bool aggregatesOnly_;
    std::map<std::string, std::vector<double>> samples_;
};

// Whether the option is given and not set to false.
bool takeFlag(std::vector<char*>& arguments, std::string_view option) {
    bool set = false;
    std::erase_if(arguments, [&](const char* argument) {
        const std::string_view text(argument);
        if (!text.starts_with(option)) {
            return false;
        }
        const std::string_view value = text.substr(option.size());
        set = value.empty() || (value != "=false" && value != "=0");
        return true;
    });
    return set;
}

} // namespace

int main(int argc, char** argv) {
    // Ratios hold only between figures taken side by side: unless told
    // otherwise, run every benchmark in several repetitions, interleaved at
    // random. The summary needs every repetition, so asking for aggregates
    // only shortens what is shown, not what is collected.
    std::vector<char*> arguments(argv, argv + argc);
    const bool aggregatesOnly = takeFlag(arguments, "--benchmark_report_aggregates_only") |
                                takeFlag(arguments, "--benchmark_display_aggregates_only");
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=12";
    const auto given = [&](std::string_view option) {
        return std::any_of(arguments.begin() + 1, arguments.end(),
                           [&](const char* a) { return std::string_view(a).starts_with(option); });
    };
    if (!given("--benchmark_enable_random_interleaving")) {
        arguments.push_back(interleave.data());
    }
    if (!given("--benchmark_repetitions")) {
        arguments.push_back(repetitions.data());
    }
    argc = static_cast<int>(arguments.size());
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter(aggregatesOnly);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nAutomation calls (median of the per-repetition figures, middle half as spread)\n");
    bench::printSpread("member access, put by reference", reporter.time("DriverPut/lean", 1e-3), "us", 1.0);
    bench::printSpread("  ratio to the lean component's own call",
                       reporter.ratio("DriverPut/lean", "OwnPut/lean"), "x", 2.0);
    bench::printSpread("  ratio to the physical floor", reporter.ratio("DriverPut/lean", "Floor"), "x", 5.0);
    bench::printSpread("member access, read converted to integer", reporter.time("DriverRead/lean", 1e-3),
                       "us", 1.0);
    bench::printSpread("  ratio to the lean component's own call",
                       reporter.ratio("DriverRead/lean", "OwnRead/lean"), "x", 2.0);
    bench::printSpread("  ratio to the physical floor", reporter.ratio("DriverRead/lean", "Floor"), "x", 5.0);
    bench::printSpreadInformation("physical floor (virtual call, hashed name)", reporter.time("Floor", 1),
                                  "ns");
    bench::printSpreadInformation("component on the C++ helper: put", reporter.time("DriverPut/helper", 1e-3),
                                  "us");
    bench::printSpreadInformation("  ratio to the component's own call",
                                  reporter.ratio("DriverPut/helper", "OwnPut/helper"), "x");
    bench::printSpreadInformation("  its own call to the lean one's",
                                  reporter.ratio("OwnPut/helper", "OwnPut/lean"), "x");
    bench::printSpreadInformation("component on the C++ helper: read",
                                  reporter.time("DriverRead/helper", 1e-3), "us");
    bench::printSpreadInformation("  ratio to the component's own call",
                                  reporter.ratio("DriverRead/helper", "OwnRead/helper"), "x");
    bench::printSpread("sale command, 13 member accesses", reporter.time("SaleCommand", 1e-3), "us", 15.0);
    bench::printSpreadInformation("traced put (trace asked for)", reporter.time("TracedPut", 1e-3), "us");
    std::printf("\nThe component in a host of its own (wall time)\n");
    bench::printSpreadInformation("bare round trip over the channel", reporter.time("ChannelRoundTrip", 1e-3),
                                  "us");
    bench::printSpreadInformation("member access, put by reference", reporter.time("IsolatedPut", 1e-3),
                                  "us");
    bench::printSpread("  ratio to the bare round trip", reporter.ratio("IsolatedPut", "ChannelRoundTrip"),
                       "x", 1.5);
    bench::printSpreadInformation("member access, read converted", reporter.time("IsolatedRead", 1e-3), "us");
    bench::printSpread("  ratio to the bare round trip", reporter.ratio("IsolatedRead", "ChannelRoundTrip"),
                       "x", 1.5);
    bench::printSpreadInformation("  put's ratio to the same put in-process",
                                  reporter.ratio("IsolatedPut", "InProcessPutWall"), "x");
    return 0;
}
