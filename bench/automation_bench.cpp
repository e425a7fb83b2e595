// The cost of one member access through the driver and automation layers
// (name lookup, invoke, marshalling, conversion) against a plain call into
// the component module's invoke, and of a complete sale command without the
// user interface. Prints each figure next to its target at the end.
#include "automation/module_host.h"
#include "automation/trace.h"
#include "driver/catalogue.h"
#include "driver/command_run.h"
#include "driver/driver_object.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <vector>

namespace {

using automation::Variant;

constexpr const char* progId = "DrvTest.BenchSale";

std::unique_ptr<automation::Dispatch> benchObject() {
    return automation::createFromModule(DRVTEST_BENCH_COMPONENT, progId);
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

    dt_dispid lookup() const {
        static constexpr std::u16string_view name = u"SpeedPort";
        dt_dispid id = 0;
        object->vtbl->get_id(object, reinterpret_cast<const dt_char*>(name.data()),
                             static_cast<std::uint32_t>(name.size()), &id);
        return id;
    }

    dt_object* object = nullptr;
};

void PlainPut(benchmark::State& state) {
    PlainObject plain;
    std::int32_t speed = 19200;
    for (auto _ : state) {
        dt_variant arg{};
        arg.vt = DT_VT_I4 | DT_VT_BYREF;
        arg.u.pi4 = &speed;
        const dt_invoke_args args{&arg, 1, 1};
        dt_exception exception{};
        benchmark::DoNotOptimize(plain.object->vtbl->invoke(
            plain.object, plain.lookup(), DT_INVOKE_PROPERTYPUT, &args, nullptr, &exception));
    }
}
BENCHMARK(PlainPut);

void PlainRead(benchmark::State& state) {
    PlainObject plain;
    const dt_invoke_args args{nullptr, 0, 0};
    for (auto _ : state) {
        dt_variant result{};
        dt_exception exception{};
        plain.object->vtbl->invoke(plain.object, plain.lookup(), DT_INVOKE_METHOD | DT_INVOKE_PROPERTYGET,
                                   &args, &result, &exception);
        benchmark::DoNotOptimize(result.u.i4);
    }
}
BENCHMARK(PlainRead);

void DriverPut(benchmark::State& state) {
    driver::DriverObject object(benchObject());
    std::int32_t speed = 19200;
    for (auto _ : state) {
        object.put("SpeedPort", &speed);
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
        object.put("SpeedPort", &speed);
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
// repetitions) for the summary.
class CollectingReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0 && !run.error_occurred) {
                samples_[run.run_name.function_name].push_back(run.real_accumulated_time /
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
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    CollectingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const double plainPut = reporter.nanoseconds("PlainPut");
    const double plainRead = reporter.nanoseconds("PlainRead");
    const double put = reporter.nanoseconds("DriverPut");
    const double read = reporter.nanoseconds("DriverRead");
    std::printf("\nAutomation calls\n");
    bench::printFigure("member access, put by reference", put / 1000, "us", 1.0);
    bench::printFigure("  ratio to the plain call into the module", plainPut > 0 ? put / plainPut : 0, "x",
                       3.0);
    bench::printFigure("member access, read converted to integer", read / 1000, "us", 1.0);
    bench::printFigure("  ratio to the plain call into the module", plainRead > 0 ? read / plainRead : 0, "x",
                       3.0);
    bench::printFigure("sale command, 13 member accesses", reporter.nanoseconds("SaleCommand") / 1000, "us",
                       15.0);
    bench::printInformation("traced put (trace asked for)", reporter.nanoseconds("TracedPut") / 1000, "us");
    return 0;
}
