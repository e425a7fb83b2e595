#pragma once
// Runs a Qt program that quits once its first frame is painted
// (DRVTEST_QUIT_AFTER_FIRST_FRAME, shell/first_frame.h) and measures it:
// from exec to that frame, and its peak memory. Shared by the start-up
// benchmarks.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace bench {

struct FirstFrame {
    double milliseconds = 0; // exec to the first frame painted
    double peakMiB = 0;
};

// The steady-clock time the program printed when its first frame was
// painted.
inline std::optional<long long> firstFrameTime(const std::string& output) {
    constexpr std::string_view marker = "first frame painted at ";
    const auto at = output.find(marker);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    return std::atoll(output.c_str() + at + marker.size());
}

// Runs the program with its arguments to its end; nothing when it could not
// start, failed or never painted (what it printed then goes to stderr).
inline std::optional<FirstFrame> runToFirstFrame(const std::string& program,
                                                 const std::vector<std::string>& arguments = {}) {
    int output[2];
    if (::pipe(output) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDERR_FILENO); // shown when a run fails
    posix_spawn_file_actions_addclose(&actions, output[0]);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(output[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; spawned == 0 && (n = ::read(output[0], buffer, sizeof buffer)) > 0;) {
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(output[0]);
    if (spawned != 0) {
        return std::nullopt;
    }
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child) {
        return std::nullopt;
    }
    const auto painted = firstFrameTime(text);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !painted) {
        std::fprintf(stderr, "%s ended with status %d%s:\n%s\n", program.c_str(), status,
                     painted ? "" : " without painting a frame", text.c_str());
        return std::nullopt;
    }
    const auto startNs = std::chrono::nanoseconds(start.time_since_epoch()).count();
    return FirstFrame{static_cast<double>(*painted - startNs) / 1e6,
                      static_cast<double>(usage.ru_maxrss) / 1024.0};
}

} // namespace bench
