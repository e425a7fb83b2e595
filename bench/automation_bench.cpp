// The cost of one member access through the driver and automation layers
// (name lookup, invoke, marshalling, conversion) against a plain call into
// the component module's invoke, against a lean component's own call on the
// same interface, and against the physical floor of a late-bound access (a
// virtual call plus a hashed lookup of a short UTF-16 name); and of a
// complete sale command without the user interface. The benchmarks run in
// random interleaving, so that the ratios compare figures taken side by
// side. Prints each figure next to its target at the end.
#include "automation/module_host.h"
#include "automation/trace.h"
#include "driver/catalogue.h"
#include "driver/command_run.h"
#include "driver/driver_object.h"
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

constexpr const char* progId = "DrvTest.BenchSale";

std::unique_ptr<automation::Dispatch> benchObject() {
    return automation::createFromModule(DRVTEST_BENCH_COMPONENT, progId);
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

// The module's own object, reached through the bare ABI: what a caller
// without the driver and automation layers would do for one access. Names
// are looked up on every access, as the driver contract asks, so the floor
// includes the component's own lookup.
struct PlainObject {
    PlainObject() {
        const dt_module& module = automation::loadComponentModule(DRVTEST_BENCH_COMPONENT);
        module.create(progId, &object);
    }
    ~PlainObject() { object->vtbl->release(object); }
    PlainObject(const PlainObject&) = delete;
    PlainObject& operator=(const PlainObject&) = delete;

    dt_object* object = nullptr;
};

void PlainPut(benchmark::State& state) {
    putThroughAbi(state, PlainObject().object);
}
BENCHMARK(PlainPut);

void PlainRead(benchmark::State& state) {
    readThroughAbi(state, PlainObject().object);
}
BENCHMARK(PlainRead);

// ---- A lean component ---------------------------------------------------
// What a component written straight in C against the ABI costs per access:
// a fixed table with a hashed lookup of the folded name and an invoke that
// stores the integer. Its own call is the name lookup plus the invoke.

std::uint64_t foldedHash(const dt_char* name, std::uint32_t length) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::uint32_t i = 0; i < length; ++i) {
        const dt_char unit =
            (name[i] >= 'A' && name[i] <= 'Z') ? static_cast<dt_char>(name[i] + 32) : name[i];
        hash = (hash ^ unit) * 1099511628211ull;
    }
    return hash;
}

struct LeanObject {
    static constexpr std::size_t slots = 16; // a power of two, above the member count
    dt_object base;
    std::array<std::uint64_t, slots> hashes{};
    std::array<dt_dispid, slots> ids{};
    std::array<std::int32_t, 4> values{};
};

extern "C" std::uint32_t leanAddRef(dt_object*) {
    return 1;
}

extern "C" std::uint32_t leanRelease(dt_object*) {
    return 1;
}

extern "C" dt_status leanGetId(dt_object* self, const dt_char* name, std::uint32_t length, dt_dispid* id) {
    auto* lean = reinterpret_cast<LeanObject*>(self);
    const std::uint64_t hash = foldedHash(name, length);
    for (std::size_t i = hash & (LeanObject::slots - 1);; i = (i + 1) & (LeanObject::slots - 1)) {
        if (lean->ids[i] == 0) {
            return DT_DISP_E_UNKNOWNNAME;
        }
        if (lean->hashes[i] == hash) {
            *id = lean->ids[i];
            return DT_S_OK;
        }
    }
}

extern "C" dt_status leanInvoke(dt_object* self, dt_dispid id, std::uint32_t flags,
                                const dt_invoke_args* args, dt_variant* result, dt_exception*) {
    auto* lean = reinterpret_cast<LeanObject*>(self);
    std::int32_t& value = lean->values[static_cast<std::size_t>(id) - 1];
    if (flags & DT_INVOKE_PROPERTYPUT) {
        const dt_variant& arg = args->args[0];
        value = arg.vt == (DT_VT_I4 | DT_VT_BYREF) ? *arg.u.pi4 : arg.u.i4;
        return DT_S_OK;
    }
    if (result != nullptr) {
        result->vt = DT_VT_I4;
        result->u.i4 = value;
    }
    return DT_S_OK;
}

const dt_object_vtbl leanTable{&leanAddRef, &leanRelease, &leanGetId, &leanInvoke};

struct LeanComponent {
    LeanComponent() {
        lean.base.vtbl = &leanTable;
        const std::u16string_view names[] = {u"NamePort", u"SpeedPort", u"TimeOut", u"NumKKM"};
        dt_dispid id = 1;
        for (const auto name : names) {
            const std::uint64_t hash = foldedHash(reinterpret_cast<const dt_char*>(name.data()),
                                                  static_cast<std::uint32_t>(name.size()));
            std::size_t i = hash & (LeanObject::slots - 1);
            while (lean.ids[i] != 0) {
                i = (i + 1) & (LeanObject::slots - 1);
            }
            lean.hashes[i] = hash;
            lean.ids[i] = id++;
        }
    }
    dt_object* object() { return &lean.base; }
    LeanObject lean{};
};

void LeanPut(benchmark::State& state) {
    LeanComponent lean;
    putThroughAbi(state, lean.object());
}
BENCHMARK(LeanPut);

void LeanRead(benchmark::State& state) {
    LeanComponent lean;
    readThroughAbi(state, lean.object());
}
BENCHMARK(LeanRead);

// ---- The physical floor ----------------------------------------------------
// No late-bound access can cost less than one virtual call that finds a
// short UTF-16 name in a hash table.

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

void DriverPut(benchmark::State& state) {
    driver::DriverObject object(benchObject());
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK(DriverPut);

void DriverRead(benchmark::State& state) {
    driver::DriverObject object(benchObject());
    object.put("SpeedPort", Variant(std::int32_t{19200}));
    for (auto _ : state) {
        benchmark::DoNotOptimize(object.readInt32("SpeedPort"));
    }
}
BENCHMARK(DriverRead);

// What tracing costs when it is asked for: the same put, written to a sink
// that drops the lines.
class DroppingSink : public automation::TraceSink {
public:
    void write(std::string_view line) override { benchmark::DoNotOptimize(line.data()); }
};

void TracedPut(benchmark::State& state) {
    driver::DriverObject object(
        std::make_unique<automation::TracingDispatch>(benchObject(), std::make_shared<DroppingSink>()));
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", automation::Variant::byRef(&speed));
    }
}
BENCHMARK(TracedPut);

// The command run around the driver with nothing on screen.
class QuietHost : public driver::CommandHost, public driver::OperationLog {
public:
    explicit QuietHost(driver::DriverObject& object) : object_(object) {}
    driver::DriverObject& driver() override { return object_; }
    driver::TCOM& connection() override { return settings_; }
    driver::OperationLog& log() override { return *this; }
    void SetCommandsEnabled(bool) override {}
    void showMessage(driver::BoxKind, std::u16string_view) override {}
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

// Keeps the time per iteration of every benchmark (the median over
// repetitions) for the summary. CPU time, not wall time: on a shared machine
// the wall time mostly measures the other processes.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                samples_[run.run_name.function_name].push_back(run.cpu_accumulated_time /
                                                               static_cast<double>(run.iterations) * 1e9);
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Nanoseconds per iteration; 0 when the benchmark did not run.
    double nanoseconds(const std::string& name) const {
        const auto found = samples_.find(name);
        if (found == samples_.end() || found->second.empty()) {
            return 0;
        }
        std::vector<double> values = found->second;
        std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
        return values[values.size() / 2];
    }

private:
    std::map<std::string, std::vector<double>> samples_;
};

} // namespace

int main(int argc, char** argv) {
    // Ratios hold only between figures taken side by side: unless told
    // otherwise, run every benchmark in several repetitions, interleaved at
    // random.
    std::vector<char*> arguments(argv, argv + argc);
    std::string interleave = "--benchmark_enable_random_interleaving=true";
    std::string repetitions = "--benchmark_repetitions=9";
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
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double plainPut = reporter.nanoseconds("PlainPut");
    const double plainRead = reporter.nanoseconds("PlainRead");
    const double leanPut = reporter.nanoseconds("LeanPut");
    const double leanRead = reporter.nanoseconds("LeanRead");
    const double floor = reporter.nanoseconds("Floor");
    const double put = reporter.nanoseconds("DriverPut");
    const double read = reporter.nanoseconds("DriverRead");
    const auto ratio = [](double a, double b) { return b > 0 ? a / b : 0; };
    std::printf("\nAutomation calls\n");
    bench::printFigure("member access, put by reference", put / 1000, "us", 1.0);
    bench::printFigure("  ratio to a lean component's own call", ratio(put, leanPut), "x", 2.0);
    bench::printFigure("  ratio to the physical floor", ratio(put, floor), "x", 5.0);
    bench::printInformation("  ratio to the plain call into the module", ratio(put, plainPut), "x");
    bench::printFigure("member access, read converted to integer", read / 1000, "us", 1.0);
    bench::printFigure("  ratio to a lean component's own call", ratio(read, leanRead), "x", 2.0);
    bench::printFigure("  ratio to the physical floor", ratio(read, floor), "x", 5.0);
    bench::printInformation("  ratio to the plain call into the module", ratio(read, plainRead), "x");
    bench::printInformation("physical floor (virtual call, hashed name)", floor, "ns");
    bench::printFigure("sale command, 13 member accesses", reporter.nanoseconds("SaleCommand") / 1000, "us",
                       15.0);
    bench::printInformation("traced put (trace asked for)", reporter.nanoseconds("TracedPut") / 1000, "us");
    return 0;
}
