#pragma once
// What drvtest-run was asked to do on its command line.

#include "session/scenario/scenario.h"

#include "driver/driver_object.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace runner {

struct CommandLine {
    enum class Action { Run, List, Replay, Compare, Commands, Schema, Help, Version, Invalid };
    Action action = Action::Invalid;
    std::vector<std::string> inputs; // the scenarios, or the one trace to replay
    std::string junitFile;           // --junit FILE, empty for none
    std::string traceFile;           // --trace FILE, empty for none (DRVTEST_TRACE still counts)
    bool failFast = false;           // --fail-fast
    bool list = false;               // --list: the steps that would run, nothing sent
    // --var NAME=VALUE, in the order given (a later one over an earlier).
    std::vector<std::pair<std::string, std::string>> vars;
    std::vector<std::string>
        ignoredMembers;       // --ignore MEMBER (and --ignore-clock), for a replay or a comparison
    std::string compareWith;  // --compare-with PROGID or fresh-emulator: the reference
    bool inProcess = false;   // --in-process: the component in the runner's own process
    bool freshDevice = false; // --fresh-device: the emulator on a new register
    // --fresh-device=each: a new register for each scenario file, not one for the run.
    bool freshDeviceEach = false;
    std::string keepDevice;                    // --keep-device DIR: that new register, kept in DIR
    std::string progId = driver::driverProgId; // --progid PROGID: the object to create (checked)
    // --connection KEY=VALUE...: put over each scenario's "connection" block.
    std::optional<ConnectionChoice> connection;
    double callTimeout = 60.0; // --call-timeout SECONDS: a call's limit, then the component is ended
    // --host-memory MIB: the component host's memory limit
    // (automation::IsolationOptions::hostMemoryMiB); 0: half the physical memory.
    std::uint64_t hostMemoryMiB = 0;
    std::string error; // for Invalid
};

// What --compare-with names for a new register of the bench's own emulator.
inline constexpr std::string_view freshEmulatorReference = "fresh-emulator";
// The members --ignore-clock leaves out: the device clock as the state
// query reads it.
std::vector<std::string> clockMembers();

CommandLine parseCommandLine(const std::vector<std::string>& arguments);

std::string usageText();

// The JUnit report that `arguments` name (the last --junit FILE), read
// without the rest of the command line having to make sense; empty when
// they name none.
std::string junitFileNamed(const std::vector<std::string>& arguments);

} // namespace runner
