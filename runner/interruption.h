#pragma once
// Ctrl-C, a polite kill, a closed terminal: the run ends in order, its
// report is still written, and the program ends as the signal ends it, so
// that callers see the usual status.
//
// The first signal asks the run to stop: the step running is reported as
// interrupted once it returns, the "finally" steps still run while the
// driver is alive. A second signal does not wait: the forced stop writes the
// report as it stands and the program ends at once.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace runner {

class Interruption {
public:
    // Starts listening for SIGINT, SIGTERM, SIGHUP, SIGPIPE and SIGQUIT
    // (Windows: the console's Ctrl-C, Ctrl-Break and close events). Call
    // once, before any other thread starts, so that every thread leaves the
    // signals to the listener. The listener keeps the object alive.
    static std::shared_ptr<Interruption> listen();

    // The first signal received, 0 while none came.
    int signal() const { return signal_.load(); }
    // "the run was interrupted by SIGINT"; empty while no signal came.
    std::string cause() const;

    // What a second signal does, on the listener's thread, before the
    // program ends by it. It must own (share) everything it touches: the
    // run's own objects may be gone by then. Replaces an earlier one.
    void whenForced(std::function<void(int signal)> forcedStop);

    // Whether a first signal lets the run stop in order (the run asks
    // stopCause between steps) rather than forcing the stop at once, as
    // before the run begins.
    void stopInOrder(bool inOrder) { inOrder_ = inOrder; }

    // Held by the run while it writes its final report and ends: a forced
    // stop waits for it, so that the two never write at once and the
    // program does not end under the writer's feet.
    std::unique_lock<std::mutex> holdEnding() { return std::unique_lock(ending_); }

    // Called by the platform's listener for every signal received.
    void received(int signal);

private:
    Interruption() = default;

    std::atomic<int> signal_{0};
    std::atomic<bool> inOrder_{false};
    std::mutex mutex_; // guards forcedStop_
    std::function<void(int)> forcedStop_;
    std::mutex ending_;
};

// "SIGINT" for 2, and so on for the signals above.
const char* interruptionSignalName(int signal);

// 128 + the signal's number: the status a shell reports for it.
inline int interruptionExitStatus(int signal) {
    return 128 + signal;
}

// Ends the process as `signal` ends it by default (Windows: with
// interruptionExitStatus), without running destructors.
[[noreturn]] void endBySignal(int signal);

} // namespace runner
