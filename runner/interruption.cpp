#include "interruption.h"

#include <csignal>
#include <cstdlib>
#include <thread>
#include <utility>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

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
    if (signal_.compare_exchange_strong(none, signal) && inOrder_.load())
        return; // the first: the run stops in order
    std::function<void(int)> forcedStop;
    {
        const std::lock_guard lock(mutex_);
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
    switch (signal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
#if !defined(_WIN32)
    case SIGHUP:
        return "SIGHUP";
    case SIGPIPE:
        return "SIGPIPE";
    case SIGQUIT:
        return "SIGQUIT";
#endif
    default:
        return "a signal";
    }
}

#if defined(_WIN32)

namespace {

std::shared_ptr<Interruption>& listening() {
    static std::shared_ptr<Interruption> kept;
    return kept;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const auto interruption = listening();
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    interruption->received(signal);
    // The console is going: Windows ends the process when this returns.
    if (event == CTRL_CLOSE_EVENT)
        interruption->received(signal);
    return TRUE;
}

} // namespace

std::shared_ptr<Interruption> Interruption::listen() {
    std::shared_ptr<Interruption> interruption(new Interruption);
    listening() = interruption;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    return interruption;
}

void endBySignal(int signal) {
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(interruptionExitStatus(signal)));
}

#else

namespace {

sigset_t interruptionSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT})
        sigaddset(&signals, signal);
    return signals;
}

} // namespace

std::shared_ptr<Interruption> Interruption::listen() {
    std::shared_ptr<Interruption> interruption(new Interruption);
    const sigset_t signals = interruptionSignals();
    // Blocked here, so in every thread started later: only the listener
    // takes them. A write to a closed pipe then fails with EPIPE instead of
    // ending the program before its report is written.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Detached: it waits for as long as the process lives, and the process
    // ends without it when the run ends normally.
    std::thread([signals, interruption] {
        for (;;) {
            int received = 0;
            if (sigwait(&signals, &received) != 0)
                return;
            interruption->received(received);
        }
    }).detach();
    return interruption;
}

void endBySignal(int signal) {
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
    _exit(interruptionExitStatus(signal));
}

#endif

} // namespace runner
