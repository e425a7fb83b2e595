#pragma once
// The requests to end a program from outside it: Ctrl-C, a polite kill, a
// closed terminal (POSIX signals; Windows: the console's control events,
// told as SIGINT and SIGTERM).

#include <functional>
#include <span>

namespace platform {

// Starts listening: `received` is called with the signal's number for every
// one that arrives, on a thread of the listener's (POSIX: SIGINT, SIGTERM,
// SIGHUP, SIGPIPE and SIGQUIT, blocked in this thread and so in every thread
// started later; Windows: Ctrl-C as SIGINT, Ctrl-Break and the console's
// close as SIGTERM, the close twice, as Windows ends the process when the
// handler returns). Call once, before any other thread starts.
void listenForInterruptions(std::function<void(int signal)> received);

// "SIGINT" for 2, and so on for the signals above; "a signal" for another.
const char* interruptionSignalName(int signal);

// The signals listened for, with their names.
struct NamedSignal {
    int number;
    const char* name;
};
std::span<const NamedSignal> interruptionSignals();

// Ends the process as `signal` ends it by default, without running
// destructors (Windows, and POSIX for SIGQUIT, which would leave a core
// dump: with `exitStatus`).
[[noreturn]] void endBySignal(int signal, int exitStatus);

} // namespace platform
