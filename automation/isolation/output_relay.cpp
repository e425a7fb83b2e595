/*
 * Moves bytes from a pipe to a target descriptor on a background thread, cutting them into marked
 * lines on the way. run() reads blocks, pass() gathers them into lines in partial_, and
 * flushPartial() sends a last line that had no line break. Only that thread touches partial_, so
 * it needs no lock; ended_ is shared with drain() and guarded by mutex_.
 */
#include "automation/isolation/output_relay.h"

#include "automation/visible_text.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <io.h>
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>

namespace automation::isolation {

namespace {

// A line longer than this is passed on in pieces.
constexpr std::size_t longestLine = 4096;

// Repeats after a partial write or an interrupted one. Other errors drop the rest of the text
// silently, so the relay keeps emptying the pipe even when its target is gone.
void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
#if defined(_WIN32)
        const int written = ::_write(fd, text.data(), static_cast<unsigned>(text.size()));
#else
        const ssize_t written = ::write(fd, text.data(), text.size());
#endif
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace

// The line break is added after visibleText has run, so it stays a real one.
std::string markedLine(std::string_view line) {
    std::string out(componentMark);
    out += visibleText(line);
    out += '\n';
    return out;
}

#if defined(_WIN32)

OutputRelay::OutputRelay(UniqueHandle pipe, int target) : pipe_(std::move(pipe)), target_(target) {
    thread_ = std::thread([this] { run(); });
}

OutputRelay::~OutputRelay() {
    // The host is gone by now (the connection ends it first), and with it
    // the pipe's last writer: the thread reads to the end and stops.
    thread_.join();
}

void OutputRelay::run() {
    char buffer[4096];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(pipe_.get(), buffer, sizeof buffer, &got, nullptr) || got == 0) {
            break;
        }
        pass(std::string_view(buffer, got));
    }
    flushPartial();
    std::lock_guard lock(mutex_);
    ended_ = true;
    endedChanged_.notify_all();
}

#else

OutputRelay::OutputRelay(UniqueFd pipe, int target)
    : pipe_(std::move(pipe)), stop_(::eventfd(0, EFD_CLOEXEC)), target_(target) {
    // Started in the body, once the members that run() uses have been built.
    thread_ = std::thread([this] { run(); });
}

OutputRelay::~OutputRelay() {
    // Adding to the eventfd's counter makes it readable, which wakes a poll that waits without a
    // time limit.
    const std::uint64_t one = 1;
    if (stop_) {
        [[maybe_unused]] const ssize_t written = ::write(stop_.get(), &one, sizeof one);
    }
    thread_.join();
}

void OutputRelay::run() {
    char buffer[4096];
    bool stopping = false;
    for (;;) {
        pollfd watched[2] = {{pipe_.get(), POLLIN, 0}, {stop_.get(), POLLIN, 0}};
        // Once asked to stop, only what is there already is passed on.
        const int ready = ::poll(watched, stop_ && !stopping ? 2 : 1, stopping ? 0 : -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // After the stop request poll no longer waits, so nothing ready means the pipe has been
        // emptied.
        if (ready <= 0 && stopping) {
            break;
        }
        // No jump here: the same poll may have reported output too, which is read below.
        if (!stopping && watched[1].revents != 0) {
            stopping = true;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(pipe_.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        pass(std::string_view(buffer, static_cast<std::size_t>(got)));
    }
    // The unfinished line goes out before ended_ is set, so a drain() that sees the end knows the
    // last words were written.
    flushPartial();
    std::lock_guard lock(mutex_);
    ended_ = true;
    endedChanged_.notify_all();
}

#endif

// Returns at once when the output has already ended. A timeout is not reported to the caller.
void OutputRelay::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    endedChanged_.wait_for(lock, timeout, [this] { return ended_; });
}

// A line may span several reads: partial_ keeps its beginning until the break arrives.
void OutputRelay::pass(std::string_view bytes) {
    for (const char c : bytes) {
        if (c == '\n') {
#if defined(_WIN32)
            // A Windows program's line ends in CR LF (the C runtime's text
            // mode): the CR belongs to the line break.
            if (!partial_.empty() && partial_.back() == '\r') {
                partial_.pop_back();
            }
#endif
            writeAll(target_, markedLine(partial_));
            partial_.clear();
            continue;
        }
        partial_ += c;
        // Bounds what a component that never breaks its lines can make the relay hold: 5000 bytes
        // and a break come out as marked lines of 4096 and 904 bytes.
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
