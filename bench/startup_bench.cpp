// Start-up time and peak memory of the bench, from exec to its main window's
// first frame painted (offscreen, with the component the registry names),
// against a plain Qt Widgets window of the same size with a few labels and
// edits in the same fonts, built in the same tree (the floor); and the bench
// with its component in a component host (the default) against the bench
// with it in-process (--in-process).
//
// The two programs run in alternation, pair by pair (each pair in the other
// order than the last), and each figure is the median of the per-pair ratios
// with the middle half of them as its spread: a load on the machine that
// slows one run slows its partner too.
//
//   startup_bench [pairs]        (default 30)
#include "figures.h"
#include "first_frame_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace {

using Sample = bench::FirstFrame;

// Runs the program to its end; nothing when it could not start, failed or
// never painted.
std::optional<Sample> runOnce(const std::string& program, const char* option = nullptr) {
    return bench::runToFirstFrame(program,
                                  option ? std::vector<std::string>{option} : std::vector<std::string>{});
}

struct Series {
    std::vector<double> milliseconds;
    std::vector<double> peakMiB;
    void add(const Sample& s) {
        milliseconds.push_back(s.milliseconds);
        peakMiB.push_back(s.peakMiB);
    }
};

// Offscreen, quitting after the first frame, with the registry that names
// the component and nothing of the user's own configuration.
void prepareEnvironment() {
    const auto scratch =
        std::filesystem::temp_directory_path() / ("drvtest-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "runtime");
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DRVTEST_QUIT_AFTER_FIRST_FRAME", "1", 1);
    setenv("DRVTEST_COMPONENTS", DRVTEST_BENCH_REGISTRY, 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    unsetenv("DRVTEST_TRACE");
}

} // namespace

int main(int argc, char* argv[]) {
    const int pairs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    prepareEnvironment();
    std::printf("Start-up to the first frame, offscreen, %d pairs of runs in alternation, component: %s\n",
                pairs, DRVTEST_BENCH_COMPONENT_NAME);
    const std::string programs[] = {DRVTEST_MINIMAL_WINDOW, DRVTEST_EXECUTABLE};
    // One run of each first, so that both start from a warm file cache.
    for (const auto& program : programs) {
        if (!runOnce(program)) {
            std::fprintf(stderr, "startup_bench: %s did not start and quit cleanly\n", program.c_str());
            return 1;
        }
    }
    Series floor;
    Series bench;
    Series inProcess;
    for (int pair = 0; pair < pairs; ++pair) {
        // The floor, the bench and the bench with --in-process, the order
        // turning from one round to the next.
        std::optional<Sample> samples[3];
        for (int i = 0; i < 3; ++i) {
            const int which = (pair + i) % 3;
            samples[which] = which == 2 ? runOnce(programs[1], "--in-process") : runOnce(programs[which]);
            if (!samples[which]) {
                std::fprintf(stderr, "startup_bench: a program did not start and quit cleanly\n");
                return 1;
            }
        }
        floor.add(*samples[0]);
        bench.add(*samples[1]);
        inProcess.add(*samples[2]);
    }
    bench::printSpreadInformation("floor: minimal window, exec to first frame",
                                  bench::spreadOf(floor.milliseconds), "ms");
    bench::printSpreadInformation("floor: peak RSS", bench::spreadOf(floor.peakMiB), "MiB");
    bench::printSpreadInformation("drvtest: exec to first frame", bench::spreadOf(bench.milliseconds), "ms");
    bench::printSpreadInformation("drvtest: peak RSS", bench::spreadOf(bench.peakMiB), "MiB");
    bench::printSpread("start-up time, ratio to the floor",
                       bench::pairedRatios(bench.milliseconds, floor.milliseconds), "x", 1.5);
    bench::printSpread("peak RSS, ratio to the floor", bench::pairedRatios(bench.peakMiB, floor.peakMiB), "x",
                       1.3);
    bench::printSpreadInformation("drvtest --in-process: exec to first frame",
                                  bench::spreadOf(inProcess.milliseconds), "ms");
    bench::printSpread("start-up, component host against in-process",
                       bench::pairedRatios(bench.milliseconds, inProcess.milliseconds), "x", 1.2);
    return 0;
}
