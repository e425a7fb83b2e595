/*
 * A thread of its own reads a component's output pipe, cuts the bytes into lines and writes each
 * one to the target with the mark in front. An unfinished line is carried in partial_ from one
 * read to the next, and only that thread touches it. The end of the output is shared with drain()
 * through ended_, guarded by mutex_.
 */
#include "automation/isolation/output_relay.h"

#include "automation/visible_text.h"

#include "platform/child_process.h"
#include "platform/console.h"

#include <cerrno>
#include <cstdint>

namespace automation::isolation {

namespace {

// A line longer than this is passed on in pieces.
constexpr std::size_t longestLine = 4096;

using platform::writeAll;

} // namespace

std::string markedLine(std::string_view line) {
    std::string out(componentMark);
    out += visibleText(line);
    out += '\n';
    return out;
}

OutputRelay::OutputRelay(platform::UniqueHandle pipe, int target)
    : pipe_(std::move(pipe)), target_(target),
      endsInCarriageReturn_(platform::childLinesEndInCarriageReturn()) {
    // Started in the body, once the other members are constructed, because run() uses them at
    // once.
    thread_ = std::thread([this] { run(); });
}

OutputRelay::~OutputRelay() {
    // The stop comes before the join, so that the read loop can end even while a writer still
    // holds the pipe open.
    pipe_.stop();
    thread_.join();
}

void OutputRelay::run() {
    char buffer[4096];
    while (const std::size_t got = pipe_.read(buffer, sizeof buffer)) {
        pass(std::string_view(buffer, got));
    }
    // A last line without a line break goes out before ended_ is set, so whoever drain() wakes
    // finds it already written.
    flushPartial();
    std::lock_guard lock(mutex_);
    ended_ = true;
    endedChanged_.notify_all();
}

void OutputRelay::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    // The predicate covers an end that came before the wait as well as spurious wakeups; a timeout
    // returns without telling the caller.
    endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

void OutputRelay::pass(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
            // A Windows program's line ends in CR LF (the C runtime's text
            // mode): the CR belongs to the line break.
            if (endsInCarriageReturn_ && !partial_.empty() && partial_.back() == '\r') {
                partial_.pop_back();
            }
            writeAll(target_, markedLine(partial_));
            partial_.clear();
            continue;
        }
        partial_ += c;
        // Bounds partial_ when no line break comes: 5000 bytes in one line go out as pieces of
        // 4096 and 904, each with its own mark.
        if (partial_.size() >= longestLine) {
            writeAll(target_, markedLine(partial_));
            partial_.clear();
        }
    }
}

void OutputRelay::flushPartial() {
    if (!partial_.empty()) {
        writeAll(target_, markedLine(partial_));
        partial_.clear();
    }
}

} // namespace automation::isolation
