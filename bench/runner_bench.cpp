// The headless runner's own cost: a 1,000-step scenario against the emulator,
// with the time spent inside the component's calls measured apart from the
// rest (reading the scenario, the command runs' own work, the output).
#include "figures.h"

#include "runner/console_report.h"
#include "runner/scenario.h"
#include "runner/scenario_run.h"

#include "automation/object_factory.h"
#include "driver/driver_object.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

using Clock = std::chrono::steady_clock;

// Adds up the time of every lookup and invoke of the object it wraps.
class TimedDispatch : public automation::Dispatch {
public:
    TimedDispatch(std::unique_ptr<automation::Dispatch> inner, Clock::duration& spent)
        : inner_(std::move(inner)), spent_(spent) {}

    automation::Status lookup(std::u16string_view name, automation::DispId& id) override {
        const auto start = Clock::now();
        const auto status = inner_->lookup(name, id);
        spent_ += Clock::now() - start;
        return status;
    }
    automation::Status invoke(automation::DispId id, std::uint32_t flags, std::span<automation::Variant> args,
                              automation::Variant* result, automation::ExceptionInfo& exception) override {
        const auto start = Clock::now();
        const auto status = inner_->invoke(id, flags, args, result, exception);
        spent_ += Clock::now() - start;
        return status;
    }

private:
    std::unique_ptr<automation::Dispatch> inner_;
    Clock::duration& spent_;
};

// A shift of receipts: open the shift, then receipts of a sale with a refused
// entry, closing the shift at the end; 1,000 steps in all.
std::string thousandSteps() {
    std::string steps = R"({"command": "OpenSmen"})";
    int count = 1;
    const char* receipt[] = {
        R"({"command": "OpenCheck"})",
        R"({"command": "Sale", "fields": {"Edit1": "Хлеб", "Edit2": "2.000", "Edit3": "45.50"}})",
        R"({"command": "Sale", "fields": {"Edit3": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}})",
        R"({"command": "Close", "fields": {"Edit3": "100.00"}})",
    };
    while (count < 999) {
        for (const char* step : receipt) {
            if (count == 999)
                break;
            steps += std::string(",\n") + step;
            ++count;
        }
    }
    // The last receipt may be left open; cancelling it is harmless either way.
    steps += ",\n" + std::string(R"({"command": "Cancel", "expect": {"log_contains": ["Ждите"]}})");
    return "{\"steps\": [\n" + steps + "\n]}";
}

} // namespace

int main() {
    const auto home = std::filesystem::temp_directory_path() / "drvtest-runner-bench";
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto registry = home / "components.ini";
    std::ofstream(registry) << "[components]\nAddIn.tarvik_v2019y = " << DRVTEST_BENCH_EMULATOR << "\n";
    setenv("DRVTEST_COMPONENTS", registry.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("DRVTEST_EMULATOR_CLOCK", "2026-03-02 10:00:00", 1);

    const std::string json = thousandSteps();
    const auto readStart = Clock::now();
    const auto scenario = runner::parseScenario(json);
    const auto readTime = Clock::now() - readStart;

    Clock::duration inComponent{};
    const auto factory = automation::makeDefaultObjectFactory();
    driver::DriverObject driver(
        std::make_unique<TimedDispatch>(factory->create(driver::driverProgId), inComponent));
    runner::ConsoleHost host(driver, driver::TCOM{});
    std::ostringstream output;
    runner::ConsoleReport report(output, nullptr);

    const auto runStart = Clock::now();
    const auto run = runner::runScenario(scenario, host, report);
    report.finish(run);
    const auto runTime = Clock::now() - runStart;
    std::filesystem::remove_all(home);

    using Ms = std::chrono::duration<double, std::milli>;
    const double total = Ms(readTime + runTime).count();
    const double component = Ms(inComponent).count();
    const double own = total - component;
    std::printf("%zu steps: %zu passed, %zu failed\n", run.steps.size(), run.passed(), run.failed());
    bench::printInformation("scenario read (1,000 steps)", Ms(readTime).count(), "ms");
    bench::printInformation("whole run", total, "ms");
    bench::printInformation("inside the component's calls", component, "ms");
    bench::printInformation("runner's own time", own, "ms");
    bench::printFigure("runner's own time per step", own * 1000.0 / static_cast<double>(run.steps.size()),
                       "us", 100);
    bench::printFigure("runner's own share of the run", 100.0 * own / total, "%", 5);
    return run.failed() == 0 ? 0 : 1;
}
