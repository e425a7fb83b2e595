// What one command costs as the open receipt grows (10 to 4,500 lines, near
// the 5,000 a receipt holds) and as the history grows (100 to 100,000
// documents), through the driver, the automation layer and the emulator
// module, each size a register of its own.
// Google Benchmark interleaves the sizes at random, repetition by repetition,
// and each size is compared with the smallest pair by pair.
//
// The registers keep their files on a memory file system when there is one
// (/dev/shm; BENCH_DATA_DIR chooses another folder): a disk's sync time is the
// same at any size and would only drown the figures, and the history of
// 100,000 documents is made in seconds rather than hours.
#include "automation/module_host.h"
#include "automation/variant.h"
#include "components/emulator/model/device_state.h"
#include "driver/driver_object.h"
#include "figures.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using automation::Variant;
using Clock = std::chrono::steady_clock;

constexpr int largestReceipt = 4500;
constexpr int receiptSizes[] = {10, 100, 1000, 2000, 3000, 4000, largestReceipt};
// A receipt grows by a tenth of its size (at least 20 lines) before it is
// made again (ReceiptSale); past the emulator's limit its sales would be
// refused (error 28) and the figure would time a refusal.
constexpr int receiptGrowth(int size) {
    return std::max(size / 10, 20);
}
static_assert(largestReceipt + receiptGrowth(largestReceipt) <= static_cast<int>(emulator::maxReceiptLines));
constexpr int historySizes[] = {100, 1000, 10000, 100000};
constexpr int documentsPerShift = 1000;
constexpr std::int32_t operatorPassword = 1111; // the emulator's default

fs::path dataRoot() {
    if (const char* chosen = std::getenv("BENCH_DATA_DIR"); chosen && *chosen) {
        return chosen;
    }
    std::error_code error;
    const fs::path memory = "/dev/shm";
    return fs::is_directory(memory, error) && ::access(memory.c_str(), W_OK) == 0 ? memory
                                                                                  : fs::temp_directory_path();
}

// One emulator with its own state file and tape.
class Register {
public:
    explicit Register(const fs::path& folder) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        // The emulator takes its folders from the environment when it is
        // created.
        setenv("XDG_DATA_HOME", (folder / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (folder / "config").c_str(), 1);
        object_ = std::make_unique<driver::DriverObject>(
            automation::createFromModule(DRVTEST_EMULATOR_MODULE, "AddIn.tarvik_v2019y"));
        expect("OpenSmen");
    }

    int command(const char* name) { return object_->callInt32(name); }
    void expect(const char* name) {
        if (const int error = command(name); error != 0) {
            std::fprintf(stderr, "scaling_bench: %s failed with error %d\n", name, error);
            std::exit(1);
        }
    }

    void putItem() {
        object_->put("NameGoods", Variant(u"ТОВАР С ДЛИННЫМ НАЗВАНИЕМ"));
        object_->put("KolGoods", Variant(std::int32_t{1000}));
        object_->put("PriceGoods", Variant(std::int32_t{1}));
        object_->put("Section", Variant(std::int32_t{1}));
        object_->put("TaxGroup", Variant(std::int32_t{0}));
        object_->put("IsMark", Variant(std::int32_t{0}));
        object_->put("AttrRaschet", Variant(std::int32_t{0}));
        object_->put("TypeRaschet", Variant(std::int32_t{4}));
    }

    // A receipt of `lines` lines, open; the item registers stay put for
    // the sales that follow.
    void openReceiptOf(int lines) {
        if (lines_ > 0) {
            expect("CancelCheck");
        }
        expect("OpenCheck");
        putItem();
        for (int i = 0; i < lines; ++i) {
            expect("Sale");
        }
        lines_ = lines;
    }
    int& lines() { return lines_; }

    // `count` documents: cash deposits, with a shift closed and a new one
    // opened every thousand.
    void makeHistory(int count) {
        object_->put("Sum", Variant(std::int32_t{100}));
        object_->put("PasswordOper", Variant(operatorPassword));
        object_->put("TypeReport", Variant(std::int32_t{1}));
        for (int i = 1; i <= count; ++i) {
            if (i % documentsPerShift == 0) {
                expect("Reports");
                expect("OpenSmen");
            } else {
                expect("Deposit");
            }
        }
    }

private:
    std::unique_ptr<driver::DriverObject> object_;
    int lines_ = 0;
};

std::map<std::string, std::unique_ptr<Register>>& registers() {
    static std::map<std::string, std::unique_ptr<Register>> all;
    return all;
}

Register& registerFor(const std::string& name) {
    return *registers().at(name);
}

std::string receiptName(int lines) {
    return "receipt:" + std::to_string(lines);
}

std::string historyName(int documents) {
    return "history:" + std::to_string(documents);
}

// The median time of one call in each repetition of each benchmark, in
// nanoseconds, in the order the repetitions ran. A median rather than a mean,
// so that a call that another process preempted does not move the figure.
std::map<std::string, std::vector<double>>& samples() {
    static std::map<std::string, std::vector<double>> all;
    return all;
}

// Times one call of a command; what the loop does around it is not counted.
template <typename Between>
void timeCommand(benchmark::State& state, const std::string& name, Register& reg, const char* command,
                 Between between) {
    std::vector<double> calls;
    for (auto _ : state) {
        between();
        const auto start = Clock::now();
        const int error = reg.command(command);
        const auto end = Clock::now();
        const std::chrono::duration<double> took = end - start;
        state.SetIterationTime(took.count());
        calls.push_back(took.count() * 1e9);
        if (error != 0) {
            state.SkipWithError((std::string(command) + " failed").c_str());
            return;
        }
    }
    samples()[name].push_back(bench::spreadOf(calls).median);
}

void ReceiptSale(benchmark::State& state, const std::string& name, int size) {
    Register& reg = registerFor(receiptName(size));
    // The receipt stays within a tenth (at least 20 lines) of its size.
    const int limit = size + receiptGrowth(size);
    timeCommand(state, name, reg, "Sale", [&] {
        if (reg.lines() >= limit) {
            reg.openReceiptOf(size);
        }
        ++reg.lines();
    });
}

void ReceiptQuery(benchmark::State& state, const std::string& name, int size) {
    timeCommand(state, name, registerFor(receiptName(size)), "GetStateVx", [] {});
}

void HistoryDeposit(benchmark::State& state, const std::string& name, int size) {
    timeCommand(state, name, registerFor(historyName(size)), "Deposit", [] {});
}

void HistoryQuery(benchmark::State& state, const std::string& name, int size) {
    timeCommand(state, name, registerFor(historyName(size)), "GetStateVx", [] {});
}

void add(const char* benchmark, void (*body)(benchmark::State&, const std::string&, int), int size,
         int iterations) {
    const std::string name = std::string(benchmark) + "/" + std::to_string(size);
    benchmark::RegisterBenchmark(name.c_str(), body, name, size)->UseManualTime()->Iterations(iterations);
}

void printScaling(const std::string& what, const std::string& benchmark, const std::string& unit,
                  int smallest, int largest) {
    const auto& small = samples()[benchmark + "/" + std::to_string(smallest)];
    const auto& large = samples()[benchmark + "/" + std::to_string(largest)];
    const auto microseconds = [](std::vector<double> ns) {
        for (double& value : ns) {
            value /= 1000;
        }
        return bench::spreadOf(ns);
    };
    bench::printSpreadInformation(what + ", " + std::to_string(smallest) + " " + unit, microseconds(small),
                                  "us");
    bench::printSpreadInformation(what + ", " + std::to_string(largest) + " " + unit, microseconds(large),
                                  "us");
    bench::printSpread("  ratio, " + std::to_string(largest) + " to " + std::to_string(smallest),
                       bench::pairedRatios(large, small), "x", 1.5);
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    const fs::path root = dataRoot() / ("drvtest-scaling-" + std::to_string(::getpid()));
    std::fprintf(stderr, "scaling_bench: registers in %s; making the receipts and the history...\n",
                 root.c_str());
    const auto setupStart = Clock::now();
    for (const int size : receiptSizes) {
        auto& reg = registers()[receiptName(size)];
        reg = std::make_unique<Register>(root / receiptName(size));
        reg->openReceiptOf(size);
        add("ReceiptSale", ReceiptSale, size, 200);
        add("ReceiptQuery", ReceiptQuery, size, 200);
    }
    for (const int size : historySizes) {
        auto& reg = registers()[historyName(size)];
        reg = std::make_unique<Register>(root / historyName(size));
        reg->makeHistory(size);
        add("HistoryDeposit", HistoryDeposit, size, 100);
        add("HistoryQuery", HistoryQuery, size, 200);
    }
    std::fprintf(stderr, "scaling_bench: made in %.1f s\n",
                 std::chrono::duration<double>(Clock::now() - setupStart).count());

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    registers().clear();
    std::error_code ignored;
    fs::remove_all(root, ignored);

    std::printf("\nScaling: one call, the median of each repetition; the figures are medians over the "
                "repetitions,\nratios pair by pair, spread the middle half\n");
    printScaling("sale", "ReceiptSale", "lines", 10, largestReceipt);
    printScaling("state query", "ReceiptQuery", "lines", 10, largestReceipt);
    printScaling("cash deposit (a document)", "HistoryDeposit", "documents", 100, 100000);
    printScaling("state query", "HistoryQuery", "documents", 100, 100000);
    return 0;
}
