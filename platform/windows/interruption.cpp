/*
 * Turns console control events into the signal numbers one stored callback receives, and ends the
 * process with a chosen exit status.
 */
#include "platform/interruption.h"
#include "platform/windows/windows_api.h"

#include <csignal>
#include <cstdio>

namespace platform {

namespace {

std::function<void(int)>& listener() {
    static std::function<void(int)> kept;
    return kept;
}

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    const auto received = listener();
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    received(signal);
    // The console is going: Windows ends the process when this returns.
    if (event == CTRL_CLOSE_EVENT)
        received(signal);
    return TRUE;
}

} // namespace

void listenForInterruptions(std::function<void(int signal)> received) {
    // Stored before the handler is registered, because an event may arrive on another thread at
    // once and calling an empty std::function throws.
    listener() = std::move(received);
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

std::span<const NamedSignal> interruptionSignals() {
    static constexpr NamedSignal named[] = {{SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}};
    return named;
}

void endBySignal(int, int exitStatus) {
    // ExitProcess bypasses the C runtime's own exit, so buffered output is flushed first.
    std::fflush(nullptr);
    ExitProcess(static_cast<UINT>(exitStatus));
}

} // namespace platform
