#pragma once
// Ctrl-C and a polite kill: the run's report is still written, then the
// program ends as the signal ends it, so that callers see the usual status.

#include <functional>

namespace runner {

// From a thread of its own (a driver call may be blocking the main one),
// `onInterruption` hears the signal's name ("SIGINT", "SIGTERM") and, once
// it returns, the process ends by that signal. Call once, before any other
// thread starts, so that every thread leaves the signals to this one.
void whenInterrupted(std::function<void(const char* signalName)> onInterruption);

} // namespace runner
