#include "component_exit_guard.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <utility>

namespace automation::component_exit_guard {

namespace {

struct Guard {
    std::mutex mutex;
    bool armed = false;
    bool registered = false;
    std::string program;
    int status = 0;
    BeforeExit beforeExit;
    std::string activity;
};

// Made before the handler is registered, so that it is still there when
// exit() runs the handler.
Guard& guard() {
    static Guard instance;
    return instance;
}

void onProgramEnd() {
    Guard& state = guard();
    std::unique_lock lock(state.mutex);
    if (!state.armed)
        return;
    state.armed = false;
    std::string account = "the component ended the program";
    if (!state.activity.empty())
        account += " during " + state.activity;
    const std::string line = state.program + ": " + account + "\n";
    const BeforeExit beforeExit = std::move(state.beforeExit);
    const int status = state.status;
    lock.unlock();
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    if (beforeExit)
        beforeExit(account);
    // What the program wrote so far is kept; nothing else of the ending
    // exit() began runs (the component's own handlers may be what it wanted).
    std::fflush(nullptr);
    std::_Exit(status);
}

std::string exchangeActivity(std::string activity) {
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    return std::exchange(state.activity, std::move(activity));
}

} // namespace

void arm(std::string program, int status, BeforeExit beforeExit) {
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    state.program = std::move(program);
    state.status = status;
    state.beforeExit = std::move(beforeExit);
    state.armed = true;
    if (!state.registered)
        state.registered = std::atexit(onProgramEnd) == 0;
}

void disarm() {
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    state.armed = false;
    state.beforeExit = nullptr;
}

bool armed() {
    Guard& state = guard();
    const std::lock_guard lock(state.mutex);
    return state.armed && state.registered;
}

void setActivity(std::string activity) {
    exchangeActivity(std::move(activity));
}

ActivityScope::ActivityScope(std::string activity) : before_(exchangeActivity(std::move(activity))) {}

ActivityScope::~ActivityScope() {
    exchangeActivity(std::move(before_));
}

} // namespace automation::component_exit_guard
