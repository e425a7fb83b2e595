#pragma once
// The DRVTEST_* variables the bench's own programs (drvtest, drvtest-run,
// drvtest-tape) take from their environment, read once at start-up and
// handed down as values: the layers below take them as parameters and
// option fields and read no environment of their own. (A component's own
// variables belong to the component's process and are read there.)

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace session {

struct Environment {
    // DRVTEST_HOST: the component host program of the bench's own bitness;
    // empty: drvtest-host beside the program.
    std::filesystem::path hostProgram;
    // DRVTEST_TRACE: the trace file when no --trace is given; empty: none.
    std::filesystem::path traceFile;
    // DRVTEST_NOT_ANSWERING_MS: how long the window waits for a component's
    // answer before it asks what to do (for tests); none: the window's own
    // default.
    std::optional<std::chrono::milliseconds> notAnsweringAfter;
    // DRVTEST_QUIT_WHEN_IDLE, set to anything: the window answers no box and
    // quits once it is shown and idle (for tests that start the program).
    bool quitWhenIdle = false;
    // DRVTEST_QUIT_AFTER_FIRST_FRAME, set to anything: the program tells when
    // its window's first frame is painted and quits (the start-up benchmark).
    bool quitAfterFirstFrame = false;
};

// A variable whose value the bench cannot use; the message names it.
class EnvironmentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A variable's value; none when it is not set.
using VariableLookup = std::function<std::optional<std::string>(const char* name)>;

// The environment as `lookup` tells it. Throws EnvironmentError naming the
// variable when a value is malformed.
Environment readEnvironment(const VariableLookup& lookup);

// The running program's own environment. Throws EnvironmentError.
Environment readProcessEnvironment();

} // namespace session
