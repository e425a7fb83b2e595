#include "interruption.h"

#include <thread>
#include <utility>

#if defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <csignal>
#include <pthread.h>
#endif

namespace runner {

#if defined(_WIN32)

namespace {

std::function<void(const char*)>& handler() {
    static std::function<void(const char*)> kept;
    return kept;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    handler()(event == CTRL_C_EVENT ? "SIGINT" : "SIGTERM");
    return FALSE; // the default handler ends the process
}

} // namespace

void whenInterrupted(std::function<void(const char*)> onInterruption) {
    handler() = std::move(onInterruption);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

#else

void whenInterrupted(std::function<void(const char*)> onInterruption) {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    // Detached: it waits for as long as the process lives, and the process
    // ends without it when the run ends normally.
    std::thread([signals, onInterruption = std::move(onInterruption)] {
        int received = 0;
        if (sigwait(&signals, &received) != 0)
            return;
        onInterruption(received == SIGINT ? "SIGINT" : "SIGTERM");
        std::signal(received, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
        std::raise(received);
    }).detach();
}

#endif

} // namespace runner
