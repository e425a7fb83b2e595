// Start-up time and peak memory of the bench, from exec to its main window
// shown and idle (offscreen, with the component the registry names), against
// a minimal Qt Widgets window program built in the same tree (the floor).
//
//   startup_bench [runs]        (default 30)
#include "figures.h"

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct Sample {
    double milliseconds = 0;
    double peakMiB = 0;
};

// Runs the program to its end; nothing when it could not start or failed.
std::optional<Sample> runOnce(const std::string& program) {
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
    if (posix_spawn(&child, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        return std::nullopt;
    }
    const auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d\n", program.c_str(), status);
        return std::nullopt;
    }
    return Sample{std::chrono::duration<double, std::milli>(end - start).count(),
                  static_cast<double>(usage.ru_maxrss) / 1024.0};
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

struct Summary {
    double milliseconds;
    double peakMiB;
};

std::optional<Summary> measure(const std::string& program, int runs) {
    // One run first so that both programs start from a warm file cache.
    if (!runOnce(program)) {
        return std::nullopt;
    }
    std::vector<double> times;
    std::vector<double> peaks;
    for (int i = 0; i < runs; ++i) {
        const auto sample = runOnce(program);
        if (!sample) {
            return std::nullopt;
        }
        times.push_back(sample->milliseconds);
        peaks.push_back(sample->peakMiB);
    }
    return Summary{median(times), median(peaks)};
}

// Offscreen, quitting when idle, with the registry that names the component
// and nothing of the user's own configuration.
void prepareEnvironment() {
    const auto scratch =
        std::filesystem::temp_directory_path() / ("drvtest-startup-" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch / "runtime");
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("DRVTEST_QUIT_WHEN_IDLE", "1", 1);
    setenv("DRVTEST_COMPONENTS", DRVTEST_BENCH_REGISTRY, 1);
    setenv("XDG_RUNTIME_DIR", (scratch / "runtime").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (scratch / "config").c_str(), 1);
    setenv("XDG_DATA_HOME", (scratch / "data").c_str(), 1);
    unsetenv("DRVTEST_TRACE");
}

} // namespace

int main(int argc, char* argv[]) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    prepareEnvironment();
    std::printf("Start-up, offscreen, median of %d runs, component: %s\n", runs,
                DRVTEST_BENCH_COMPONENT_NAME);
    const auto floor = measure(DRVTEST_MINIMAL_WINDOW, runs);
    const auto bench = measure(DRVTEST_EXECUTABLE, runs);
    if (!floor || !bench) {
        std::fprintf(stderr, "startup_bench: a program did not start and quit cleanly\n");
        return 1;
    }
    bench::printInformation("floor: minimal window, exec to idle", floor->milliseconds, "ms");
    bench::printInformation("floor: peak RSS", floor->peakMiB, "MiB");
    bench::printInformation("drvtest: exec to main window idle", bench->milliseconds, "ms");
    bench::printInformation("drvtest: peak RSS", bench->peakMiB, "MiB");
    bench::printFigure("start-up time, ratio to the floor", bench->milliseconds / floor->milliseconds, "x",
                       2.0);
    bench::printFigure("peak RSS, ratio to the floor", bench->peakMiB / floor->peakMiB, "x", 1.4);
    return 0;
}
