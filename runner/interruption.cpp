/*
 * Turns signals from the platform's listener into an orderly or a forced stop. The first one is
 * kept in an atomic that the run can poll through signal() and cause(). A later one, or a first
 * one before stopInOrder(true), runs the forced stop and ends the process.
 */
#include "interruption.h"

#include "platform/interruption.h"

#include <utility>

namespace runner {

std::string Interruption::cause() const {
    const int received = signal();
    return received == 0 ? std::string()
                         : std::string("the run was interrupted by ") + interruptionSignalName(received);
}

void Interruption::whenForced(std::function<void(int)> forcedStop) {
    const std::lock_guard lock(mutex_);
    forcedStop_ = std::move(forcedStop);
}

void Interruption::received(int signal) {
    int none = 0;
    // The exchange succeeds only from 0, so later signals never replace the first.
    if (signal_.compare_exchange_strong(none, signal) && inOrder_.load())
        return; // the first: the run stops in order
    std::function<void(int)> forcedStop;
    {
        const std::lock_guard lock(mutex_);
        // Copied, so that the callback runs without holding mutex_.
        forcedStop = forcedStop_;
    }
    const int first = signal_.load();
    {
        const std::lock_guard ending(ending_);
        if (forcedStop)
            forcedStop(first);
        endBySignal(first);
    }
}

const char* interruptionSignalName(int signal) {
    return platform::interruptionSignalName(signal);
}

std::shared_ptr<Interruption> Interruption::listen() {
    std::shared_ptr<Interruption> interruption(new Interruption);
    // The listener keeps the object alive.
    platform::listenForInterruptions([interruption](int signal) { interruption->received(signal); });
    return interruption;
}

void endBySignal(int signal) {
    platform::endBySignal(signal, interruptionExitStatus(signal));
}

} // namespace runner
