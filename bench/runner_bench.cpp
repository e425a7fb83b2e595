// The headless runner's own cost: a 1,000-step scenario (named steps, reads,
// a "finally" block) against the emulator,
// with the time spent inside the component's calls measured apart from the
// rest (reading the scenario, the command runs' own work, the output); and
// the same scenario with the emulator in a component host of its own
// (drvtest-run's default) against the emulator in the runner's process
// (--in-process), run in alternation, pair by pair. A data table as drvtest-run
// runs one: a 20-step scenario with saves, uses of the row's and the saved
// values and printed checks, once per row of a 500-row CSV, on one new
// register. And the memory that checking a large scenario takes
// against the file's size.
#include "figures.h"

#include "runner/console_report.h"
#include "runner/scenario_run.h"
#include "session/scenario/scenario.h"
#include "session/scenario/scenario_values.h"

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"
#include "driver/driver_object.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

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

// A shift of receipts, as a scenario would be written: each step named,
// receipts of a sale, a refused entry, a read of the driver's last error and
// the closing, and a "finally" block that leaves no receipt open and closes
// the shift; `count` steps in all.
std::string scenarioOf(int count) {
    constexpr int finallySteps = 2;
    std::string steps = R"({"command": "open-shift", "name": "open the shift"})";
    int written = 1;
    const char* receipt[] = {
        R"({"command": "open-receipt", "name": "receipt %d"})",
        R"({"command": "sale", "name": "bread in receipt %d", "fields": {"name": "Хлеб", "quantity": "2.000", "price": "45.50"}})",
        R"({"command": "sale", "name": "a bad price in receipt %d", "fields": {"price": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}})",
        R"({"read": {"GetLastErr": 0}, "name": "no error in receipt %d"})",
        R"({"command": "close", "name": "pay receipt %d", "fields": {"amount": "100.00"}})",
    };
    for (int number = 1; written < count - finallySteps; ++number) {
        for (const char* step : receipt) {
            if (written == count - finallySteps)
                break;
            char text[512];
            std::snprintf(text, sizeof text, step, number);
            steps += std::string(",\n") + text;
            ++written;
        }
    }
    // The last receipt may be left open; cancelling it is harmless either way.
    return "{\"$schema\": \"../runner/scenario.schema.json\", \"steps\": [\n" + steps +
           "\n], \"finally\": [\n"
           R"({"command": "cancel", "name": "leave no receipt open", "expect": {"log_contains": ["Ждите"]}},)"
           "\n"
           R"({"command": "shift-report", "name": "close the shift", "fields": {"clearing": "С гашением"}})"
           "\n]}";
}

// A table's scenario: 20 steps of receipts, cash and reads that a register
// takes again and again in one shift, over each row's goods ("name",
// "price"): the document number saved from the state report's line and by a
// read (CurDocVx holds what the last state request answered), and counted on
// in later checks; the row's goods sold, returned and looked for on the
// printout; five checks of what was printed.
std::string tableScenario(const std::string& tableFile) {
    return R"({"table": ")" + tableFile + R"(", "steps": [
        {"command": "state", "name": "the document number before ${name}", "save": {"doc": "Номер текущего документа"}},
        {"command": "open-receipt", "name": "receipt of ${name}"},
        {"command": "sale", "name": "${name}", "fields": {"name": "${name}", "quantity": "1.000", "price": "${price}"}},
        {"command": "sale", "name": "milk", "fields": {"name": "Молоко", "quantity": "1.000", "price": "89.90"}},
        {"command": "sale", "name": "a bad price", "fields": {"price": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}},
        {"read": {"GetLastErr": 0}, "name": "no error"},
        {"command": "close", "name": "paid in cash", "fields": {"payment_type": "Наличные", "amount": "2000.00"},
         "expect": {"printed_contains": ["${name}", "1.000 X ${price}", "МОЛОКО"]}},
        {"command": "state", "name": "the receipt is document ${doc+1}",
         "expect": {"report": {"Номер текущего документа": "${doc+1}"}}},
        {"read": "CurDocVx", "name": "the cash receipt's number", "save": "cash_receipt"},
        {"command": "text", "name": "a line", "fields": {"line": "Спасибо"},
         "expect": {"printed": ["Спасибо                         "]}},
        {"command": "open-receipt", "name": "second receipt"},
        {"command": "sale", "name": "coffee", "fields": {"name": "Кофе", "quantity": "1.000", "price": "350.00"}},
        {"command": "close", "name": "paid by card", "fields": {"payment_type": "Безналичные", "amount": "350.00"},
         "expect": {"printed_contains": ["КОФЕ"]}},
        {"command": "state", "name": "the card receipt is document ${cash_receipt+1}",
         "expect": {"report": {"Номер текущего документа": "${cash_receipt+1}"}}},
        {"command": "deposit", "name": "cash in", "fields": {"amount": "100.00"}},
        {"command": "payout", "name": "cash out", "fields": {"amount": "50.00"}},
        {"command": "open-receipt", "name": "a return of ${name}"},
        {"command": "return", "name": "${name} back", "fields": {"name": "${name}", "quantity": "1.000", "price": "${price}"}},
        {"command": "close", "name": "${price} paid out", "fields": {"amount": "${price}"},
         "expect": {"printed_contains": ["${name}", "=${price}"]}},
        {"command": "text", "name": "a last line", "fields": {"line": "Ждём вас"}, "expect": {"printed": ["Ждём вас                        "]}}
    ]})";
}

// The table's rows as a CSV file: goods of names and prices of their own.
void writeTable(const std::filesystem::path& file, int rows) {
    std::ofstream out(file);
    out << "name,price\n";
    for (int row = 1; row <= rows; ++row)
        out << "ТОВАР " << row << ',' << 10 + row % 900 << '.' << row % 10 << "0\n";
}

// What one run of the scenario took, in milliseconds.
struct RunFigures {
    double read = 0;
    double total = 0;
    double inComponent = 0;
    std::size_t steps = 0;
    std::size_t failed = 0;
};

// One run on a new register (a fresh emulator folder), so that every run
// starts from the same state.
// The register's files on tmpfs when there is one: a disk's sync would only
// drown the figures.
std::filesystem::path benchFolder() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec))
        return "/dev/shm/drvtest-runner-bench";
    return std::filesystem::temp_directory_path() / "drvtest-runner-bench";
}

// Points the emulator at a new register in the bench's folder.
void useNewRegister() {
    const auto home = benchFolder();
    std::filesystem::remove_all(home);
    std::filesystem::create_directories(home);
    const auto registry = home / "components.ini";
    std::ofstream(registry) << "[components]\nAddIn.tarvik_v2019y = " << DRVTEST_BENCH_EMULATOR << "\n";
    setenv("DRVTEST_COMPONENTS", registry.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("DRVTEST_EMULATOR_CLOCK", "2026-03-02 10:00:00", 1);
}

RunFigures runOnce(const std::string& json, bool isolated) {
    useNewRegister();
    const auto home = benchFolder();
    const auto readStart = Clock::now();
    const auto scenario = runner::parseScenario(json);
    const auto readTime = Clock::now() - readStart;

    Clock::duration inComponent{};
    RunFigures figures;
    {
        const std::unique_ptr<automation::ObjectFactory> factory =
            isolated ? std::make_unique<automation::IsolatedObjectFactory>()
                     : automation::makeDefaultObjectFactory();
        driver::DriverObject driver(
            std::make_unique<TimedDispatch>(factory->create(driver::driverProgId), inComponent));
        runner::ConsoleHost host(driver, driver::TCOM{});
        std::ostringstream output;
        runner::ConsoleReport report(output, nullptr);

        const auto runStart = Clock::now();
        const auto run = runner::runScenario(scenario, host, report);
        report.finish(run);
        const auto runTime = Clock::now() - runStart;

        using Ms = std::chrono::duration<double, std::milli>;
        figures = {Ms(readTime).count(), Ms(readTime + runTime).count(), Ms(inComponent).count(),
                   run.steps.size(), run.failed()};
    }
    std::filesystem::remove_all(home);
    return figures;
}

struct TableFigures {
    double ownPerStep = 0; // µs
    double total = 0;      // ms
    std::size_t steps = 0;
    std::size_t failed = 0;
};

// Why the row's steps failed, one a line.
void printFailures(const runner::RunResult& run) {
    for (const auto& step : run.steps) {
        if (!step.passed())
            std::fprintf(stderr, "%s, %s: %s: %s\n", run.suite.c_str(), runner::stepPlace(step).c_str(),
                         step.name.c_str(), step.unmet.c_str());
    }
}

// The table's rows run as drvtest-run runs them: the scenario read from its
// file, its table from the CSV beside it, each row a run of its own with the
// row's values and a host of its own, one after the other on one new
// register, the component in-process (so that what is not the component's
// is the runner's).
TableFigures runTable(int rows) {
    useNewRegister();
    const auto folder = benchFolder();
    writeTable(folder / "goods.csv", rows);
    std::ofstream(folder / "table.json") << tableScenario("goods.csv");
    const auto scenario = runner::loadScenario(folder / "table.json");
    const auto opening = runner::parseScenario(R"({"steps": [{"command": "open-shift"}]})");
    Clock::duration inComponent{};
    TableFigures figures;
    {
        const auto factory = automation::makeDefaultObjectFactory();
        driver::DriverObject driver(
            std::make_unique<TimedDispatch>(factory->create(driver::driverProgId), inComponent));
        std::ostringstream output;
        runner::ConsoleReport report(output, nullptr);
        {
            runner::ConsoleHost host(driver, driver::TCOM{});
            (void)runner::runScenario(opening, host, report);
        }
        inComponent = {};
        const auto start = Clock::now();
        const std::size_t runs = runner::runCount(scenario);
        for (std::size_t row = 0; row < runs; ++row) {
            auto run = runner::plannedRun(scenario, runner::runSuiteName("table", scenario, row), row);
            report.runBegun({row, runs, "table.json", &run});
            runner::ConsoleHost host(driver, runner::startingConnection(driver, scenario, std::nullopt));
            runner::runScenario(scenario, host, report, run, {}, row);
            report.runEnded(run);
            figures.steps += run.steps.size();
            figures.failed += run.failed();
            printFailures(run);
        }
        const auto total = Clock::now() - start;
        using Us = std::chrono::duration<double, std::micro>;
        figures.total = Us(total).count() / 1000.0;
        figures.ownPerStep = Us(total - inComponent).count() / static_cast<double>(figures.steps);
    }
    std::filesystem::remove_all(benchFolder());
    return figures;
}

// A figure of this process from /proc/self/status ("VmRSS", "VmHWM"), in bytes.
double statusBytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with(field + ":"))
            return std::atof(line.c_str() + field.size() + 1) * 1024.0;
    }
    return 0;
}

// In a process of its own (a clean peak): reads and checks the scenario
// file, and prints the memory in use before and the peak after.
int checkScenarioMemory(const char* file) {
    const double before = statusBytes("VmRSS");
    const auto scenario = runner::loadScenario(file);
    const double peak = statusBytes("VmHWM");
    std::printf("%.0f %.0f %zu\n", before, peak, scenario.steps.size());
    return 0;
}

struct MemoryFigures {
    double fileBytes = 0;
    double usedBytes = 0; // the peak while checking, less what the process held before
    std::size_t steps = 0;
};

// The memory used to check a large scenario (100,000 steps), measured in a
// child process started for it.
MemoryFigures scenarioMemory(const char* self) {
    const auto file = benchFolder().string() + "-memory.json";
    std::ofstream(file) << scenarioOf(100000);
    MemoryFigures figures;
    figures.fileBytes = static_cast<double>(std::filesystem::file_size(file));
    const std::string command = std::string(self) + " --check-scenario-memory " + file;
    if (FILE* child = popen(command.c_str(), "r")) {
        double before = 0;
        double peak = 0;
        if (std::fscanf(child, "%lf %lf %zu", &before, &peak, &figures.steps) == 3)
            figures.usedBytes = peak - before;
        pclose(child);
    }
    std::filesystem::remove(file);
    return figures;
}

} // namespace

// bench/runner_bench [runs]   (default 7)
int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--check-scenario-memory")
        return checkScenarioMemory(argv[2]);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
    const std::string json = scenarioOf(1000);
    std::vector<double> read, total, inComponent, ownPerStep, ownShare;
    std::vector<double> isolatedTotal, isolatedRatio;
    std::size_t failed = 0;
    std::size_t steps = 0;
    for (int i = 0; i < runs; ++i) {
        // In alternation, the isolated run first in every other pair.
        RunFigures isolated;
        if (i % 2 == 0)
            isolated = runOnce(json, true);
        const RunFigures run = runOnce(json, false);
        if (i % 2 != 0)
            isolated = runOnce(json, true);
        isolatedTotal.push_back(isolated.total);
        isolatedRatio.push_back(isolated.total / run.total);
        failed += isolated.failed;
        const double own = run.total - run.inComponent;
        read.push_back(run.read);
        total.push_back(run.total);
        inComponent.push_back(run.inComponent);
        ownPerStep.push_back(own * 1000.0 / static_cast<double>(run.steps));
        ownShare.push_back(100.0 * own / run.total);
        failed += run.failed;
        steps = run.steps;
    }
    std::printf("%zu steps, %d runs on a new register each: %zu steps failed in all\n", steps, runs, failed);
    bench::printSpreadInformation("scenario read (1,000 steps)", bench::spreadOf(read), "ms");
    bench::printSpreadInformation("whole run", bench::spreadOf(total), "ms");
    bench::printSpreadInformation("inside the component's calls", bench::spreadOf(inComponent), "ms");
    bench::printSpread("runner's own time per step", bench::spreadOf(ownPerStep), "us", 100);
    // The share is a ratio within each run, so a load on the machine that
    // slows the whole run leaves it as it is.
    bench::printSpread("runner's own share of the run", bench::spreadOf(ownShare), "%", 5);
    bench::printSpreadInformation("whole run, component in a host (default)", bench::spreadOf(isolatedTotal),
                                  "ms");
    bench::printSpread("  ratio to the component in-process", bench::spreadOf(isolatedRatio), "x", 2);

    constexpr int rows = 500;
    std::vector<double> tableOwn, tableTotal;
    std::size_t tableSteps = 0;
    std::size_t tableFailed = 0;
    for (int i = 0; i < runs; ++i) {
        const auto table = runTable(rows);
        tableOwn.push_back(table.ownPerStep);
        tableTotal.push_back(table.total);
        tableFailed += table.failed;
        tableSteps = table.steps;
    }
    std::printf(
        "a table of %d rows over a 20-step scenario with saves, values and printed checks, %zu steps, %d "
        "runs: %zu steps "
        "failed in all\n",
        rows, tableSteps, runs, tableFailed);
    failed += tableFailed;
    bench::printSpreadInformation("whole table", bench::spreadOf(tableTotal), "ms");
    bench::printSpread("runner's own time per step (the table)", bench::spreadOf(tableOwn), "us", 15);

    const auto memory = scenarioMemory(argv[0]);
    std::printf("checking a scenario of %zu steps, %.1f MiB: %.1f MiB at the peak\n", memory.steps,
                memory.fileBytes / 1048576.0, memory.usedBytes / 1048576.0);
    if (memory.steps == 0) {
        std::printf("the memory check did not run\n");
        return 1;
    }
    bench::printFigure("memory to check a scenario, ratio to its file size",
                       memory.usedBytes / memory.fileBytes, "x", 3);
    return failed == 0 ? 0 : 1;
}
