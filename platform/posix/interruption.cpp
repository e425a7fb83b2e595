#include "platform/interruption.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <thread>

namespace platform {

namespace {

sigset_t signalSet() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const auto& signal : interruptionSignals())
        sigaddset(&signals, signal.number);
    return signals;
}

} // namespace

void listenForInterruptions(std::function<void(int signal)> received) {
    const sigset_t signals = signalSet();
    // Blocked here, so in every thread started later: only the listener
    // takes them. A write to a closed pipe then fails with EPIPE instead of
    // ending the program before its report is written.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Detached: it waits for as long as the process lives, and the process
    // ends without it when the run ends normally.
    std::thread([signals, received = std::move(received)] {
        for (;;) {
            int signal = 0;
            if (sigwait(&signals, &signal) != 0)
                return;
            received(signal);
        }
    }).detach();
}

std::span<const NamedSignal> interruptionSignals() {
    static constexpr NamedSignal named[] = {
        {SIGINT, "SIGINT"},   {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"},
        {SIGPIPE, "SIGPIPE"}, {SIGQUIT, "SIGQUIT"},
    };
    return named;
}

void endBySignal(int signal, int exitStatus) {
    std::fflush(nullptr);
    // A quit would leave a core dump of a program that did nothing wrong.
    if (signal != SIGQUIT) {
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        sigaction(signal, &defaultAction, nullptr);
        sigset_t only;
        sigemptyset(&only);
        sigaddset(&only, signal);
        // Directed at this thread: the one that unblocks it takes it.
        pthread_kill(pthread_self(), signal);
        pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    }
    _exit(exitStatus);
}

} // namespace platform
