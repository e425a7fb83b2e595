#pragma once
// What the workflows of drvtest-run (the scenario run, the trace replay)
// share: the files they write, the register they keep, and the verdict that
// decides the exit status.

#include "command_line.h"
#include "fresh_device.h"
#include "session/output_files.h"

#include <exception>
#include <string>
#include <vector>

namespace runner {

// The files the run writes: never one of its inputs, never one file twice
// (however spelled), never a FIFO or a device, never another user's link in
// a shared folder.
std::vector<OutputFile> outputFiles(const CommandLine& line, const std::string& traceFile);

// Where --keep-device keeps the register, before the run, so that its tape
// can be watched while the run prints it.
void printKeptDevice(const CommandLine& line, const FreshDevice& device);

std::string creationFailure(const std::string& progId, const std::exception& error);

// What decides the exit status once the report is written.
struct Verdict {
    bool componentLost = false; // ended, hung or never created
    bool reportLost = false;    // the report or the trace is not whole
    bool allMet = false;
};

int exitStatus(const Verdict& verdict);

} // namespace runner
