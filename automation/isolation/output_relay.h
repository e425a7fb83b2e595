#pragma once
// What a component writes to its standard output and error, brought to the
// bench's standard error line by line, each line marked as the component's
// and its control characters made visible (automation::visibleText), so that
// a component can neither pass for the bench nor steer the terminal.

#include "platform/channel.h"
#include "platform/native_handle.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace automation::isolation {

// The mark in front of every line a component wrote.
inline constexpr std::string_view componentMark = "[component] ";

// One line as it goes to standard error: the mark, the visible text, a line
// break.
std::string markedLine(std::string_view line);

class OutputRelay {
public:
    // Reads `pipe` (the read end of the component's output) on a thread of
    // its own and writes to `target` (standard error by default) until every
    // writer has closed it: the host's end goes with the host.
    explicit OutputRelay(platform::UniqueHandle pipe, int target = 2);
    // Passes on what is there still and stops.
    ~OutputRelay();
    OutputRelay(const OutputRelay&) = delete;
    OutputRelay& operator=(const OutputRelay&) = delete;

    // Waits until the output has ended (every writer has closed it), at most
    // `timeout`: after a component ended, its last words come before the
    // bench's account of the end.
    void drain(std::chrono::milliseconds timeout);

private:
    void run();
    void pass(std::string_view bytes);
    void flushPartial();

    platform::PipeReader pipe_;
    int target_;
    const bool endsInCarriageReturn_; // the component's lines end in CR LF
    std::string partial_;
    std::mutex mutex_;
    std::condition_variable endedChanged_;
    bool ended_ = false;
    std::thread thread_;
};

} // namespace automation::isolation
