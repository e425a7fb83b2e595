// drvtest-tape's two costs:
//
// - Opening a long tape: from exec to the first frame painted with the end
//   of a tape of 100,000 documents in view (offscreen; the program quits
//   then), against minimal_window's start-up (the floor), pair by pair in
//   alternation; the median of the per-pair ratios, the middle half of them
//   as spread.
// - Following: drvtest-run playing a 1,000-step scenario that prints (a
//   shift of receipts and texts) against the emulator, with drvtest-tape
//   open on the register's folder and following it, against the same run
//   without it, pair by pair in alternation, each run on a new register.
//
//   tape_bench [opening pairs] [following pairs]      (default 20 and 10)
#include "figures.h"
#include "first_frame_run.h"
#include "printing_register.h"

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int tapeDocuments = 100000;

// The bench's folders on tmpfs when there is one: a disk's sync would only
// drown the figures.
fs::path scratchFolder() {
    std::error_code ec;
    const fs::path parent =
        fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path();
    return parent / ("drvtest-tape-bench-" + std::to_string(::getpid()));
}

void prepareEnvironment(const fs::path& scratch) {
    fs::create_directories(scratch / "runtime");
    fs::permissions(scratch / "runtime", fs::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DRVTEST_COMPONENTS", DRVTEST_BENCH_REGISTRY, 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    setenv("DRVTEST_EMULATOR_CLOCK", "2024-03-05 09:30:00", 1);
    setenv("DRVTEST_OPERATOR_PASSWORD", "", 1);
    unsetenv("DRVTEST_TRACE");
}

// A shift of receipts that print: each a receipt of two sales and its
// closing, then a line of text; `count` steps in all.
std::string printingScenario(int count) {
    std::string steps = R"({"command": "open-shift"})";
    const char* receipt[] = {
        R"({"command": "open-receipt"})",
        R"({"command": "sale", "fields": {"name": "Хлеб", "quantity": "2.000", "price": "45.50"}})",
        R"({"command": "sale", "fields": {"name": "Молоко", "quantity": "1.000", "price": "89.90"}})",
        R"({"command": "close", "fields": {"amount": "200.00"}})",
        R"({"command": "text", "fields": {"line": "СПАСИБО", "line_kind": 5}})",
    };
    for (int written = 1; written < count - 1;) {
        for (const char* step : receipt) {
            if (written == count - 1)
                break;
            steps += std::string(",\n") + step;
            ++written;
        }
    }
    return "{\"steps\": [\n" + steps +
           "\n], \"finally\": [\n"
           R"({"command": "cancel", "expect": {"log_contains": ["Ждите"]}})"
           "\n]}";
}

pid_t start(const std::vector<std::string>& command, const fs::path& output) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        std::vector<char*> argv;
        for (const auto& part : command)
            argv.push_back(const_cast<char*>(part.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    return child;
}

// The runner's wall time for the scenario, in milliseconds; negative when
// it failed.
double runScenario(const fs::path& scenario, const fs::path& scratch) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t runner = start({DRVTEST_RUN_EXECUTABLE, scenario.string()}, scratch / "runner.log");
    int status = 0;
    ::waitpid(runner, &status, 0);
    const auto took =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "tape_bench: drvtest-run failed (status %d), see %s\n", status,
                     (scratch / "runner.log").c_str());
        return -1;
    }
    return took;
}

// A new register: the emulator's files go, its data folder stays (the
// viewer watches it).
void newRegister(const fs::path& data) {
    for (const char* file :
         {"emulator-state.txt", "emulator-state.txt.journal", "emulator-state.txt.lock", "emulator-tape.txt"})
        fs::remove(data / file);
}

} // namespace

int main(int argc, char* argv[]) {
    const int openingPairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const int followingPairs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    const fs::path scratch = scratchFolder();
    fs::remove_all(scratch);
    prepareEnvironment(scratch);

    // The long tape, as the emulator prints it.
    const fs::path longTape = scratch / "long";
    fs::create_directories(longTape);
    {
        std::ofstream out(tape::tapeFileIn(longTape), std::ios::binary);
        out << tape_test::printedDocuments(tapeDocuments - 1); // and the shift's opening
    }
    std::printf(
        "Opening a tape of %d documents (%.1f MiB), offscreen, %d pairs in alternation with the floor\n",
        tapeDocuments, static_cast<double>(fs::file_size(tape::tapeFileIn(longTape))) / (1 << 20),
        openingPairs);
    setenv("DRVTEST_QUIT_AFTER_FIRST_FRAME", "1", 1);
    const std::vector<std::string> tapeArguments{longTape.string()};
    if (!bench::runToFirstFrame(DRVTEST_MINIMAL_WINDOW) ||
        !bench::runToFirstFrame(DRVTEST_TAPE_EXECUTABLE, tapeArguments)) {
        std::fprintf(stderr, "tape_bench: a program did not start and quit cleanly\n");
        return 1;
    }
    std::vector<double> floor;
    std::vector<double> opening;
    for (int pair = 0; pair < openingPairs; ++pair) {
        for (int i = 0; i < 2; ++i) {
            const bool tapeFirst = (pair + i) % 2 == 0;
            const auto sample = tapeFirst ? bench::runToFirstFrame(DRVTEST_TAPE_EXECUTABLE, tapeArguments)
                                          : bench::runToFirstFrame(DRVTEST_MINIMAL_WINDOW);
            if (!sample)
                return 1;
            (tapeFirst ? opening : floor).push_back(sample->milliseconds);
        }
    }
    unsetenv("DRVTEST_QUIT_AFTER_FIRST_FRAME");
    bench::printSpreadInformation("floor: minimal window, exec to first frame", bench::spreadOf(floor), "ms");
    bench::printSpreadInformation("drvtest-tape, 100,000 documents: to its end", bench::spreadOf(opening),
                                  "ms");
    bench::printSpread("opening the long tape, ratio to the floor", bench::pairedRatios(opening, floor), "x",
                       1.5);

    // Following a printing emulator.
    const fs::path scenario = scratch / "printing.json";
    std::ofstream(scenario) << printingScenario(1000);
    const fs::path data = scratch / "data" / "drvtest";
    fs::create_directories(data);
    fs::permissions(scratch / "data", fs::perms::owner_all);
    fs::permissions(data, fs::perms::owner_all);
    std::printf(
        "\nA 1,000-step printing scenario through drvtest-run, with and without drvtest-tape following, "
        "%d pairs\n",
        followingPairs);
    newRegister(data);
    if (runScenario(scenario, scratch) < 0) // warm
        return 1;
    std::vector<double> alone;
    std::vector<double> watched;
    std::vector<double> viewerCpu; // the viewer's whole life: start-up, following, end
    for (int pair = 0; pair < followingPairs; ++pair) {
        for (int i = 0; i < 2; ++i) {
            const bool withViewer = (pair + i) % 2 == 0;
            newRegister(data);
            pid_t viewer = -1;
            if (withViewer) {
                viewer = start({DRVTEST_TAPE_EXECUTABLE, data.string()}, scratch / "viewer.log");
                std::this_thread::sleep_for(std::chrono::milliseconds(700)); // up and watching
            }
            const double took = runScenario(scenario, scratch);
            if (withViewer) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100)); // the last lines read
                ::kill(viewer, SIGTERM);
                rusage usage{};
                ::wait4(viewer, nullptr, 0, &usage);
                const auto seconds = [](const timeval& t) {
                    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
                };
                viewerCpu.push_back((seconds(usage.ru_utime) + seconds(usage.ru_stime)) * 1000.0);
            }
            if (took < 0)
                return 1;
            (withViewer ? watched : alone).push_back(took);
        }
    }
    bench::printSpreadInformation("drvtest-run alone", bench::spreadOf(alone), "ms");
    bench::printSpreadInformation("drvtest-run with drvtest-tape following", bench::spreadOf(watched), "ms");
    bench::printSpreadInformation("drvtest-tape's CPU time, start to end", bench::spreadOf(viewerCpu), "ms");
    const bench::Spread ratio = bench::pairedRatios(watched, alone);
    bench::printSpread("following: the run's time, ratio to the run alone", ratio, "x", 1.05);
    fs::remove_all(scratch);
    return 0;
}
