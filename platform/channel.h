#pragma once
// A private two-way byte channel between a parent and one child process,
// and the pipe that carries the child's output, made before the child
// starts (see ChildProcess::Setup).
//
// POSIX: a socket pair, and a pipe; the parent's end is non-blocking and a
// wait polls it together with the child's end.
// Windows: a named pipe the parent makes and opens itself (the one instance,
// local clients only, so no other process can connect to it) with
// overlapped I/O on the parent's end, and an anonymous pipe; a wait is
// WaitForMultipleObjects on the I/O and the child's end.

#include "platform/native_handle.h"

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

struct ChildChannels {
    UniqueHandle parentEnd;   // the parent's end of the channel
    UniqueHandle childEnd;    // the child's end, inheritable
    UniqueHandle outputRead;  // where the parent reads the child's output
    UniqueHandle outputWrite; // the child's standard output and error, inheritable
};

// Throws platform::Failure naming `role` ("the component host") and the
// cause when the system refuses.
ChildChannels makeChildChannels(const std::string& role);

// The parent's end of a channel: at least one byte moved per call, waiting
// for the channel, the child's end (`childEnded`, see
// ChildProcess::endedHandle) and a deadline together.
class Channel {
public:
    using Clock = std::chrono::steady_clock;
    enum class Result {
        done,     // bytes moved
        ended,    // the channel broke or the child ended (what it wrote before is still read)
        timedOut, // the deadline passed; call again to go on waiting, or abandon()
        failed,   // the wait itself failed: failure() says why
    };

    // Throws platform::Failure when the system refuses what a wait needs.
    explicit Channel(UniqueHandle end);
    ~Channel();
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    Result sendSome(const unsigned char* data, std::size_t size, std::size_t& sent, NativeHandle childEnded,
                    Clock::time_point deadline);
    Result receiveSome(unsigned char* at, std::size_t room, std::size_t& got, NativeHandle childEnded,
                       Clock::time_point deadline);
    // Gives up the transfer a timed-out call left waiting.
    void abandon();
    // Turns ready when the answer (or the child's end) arrives, for a
    // question put to an operator meanwhile to withdraw itself then: the
    // socket, readable (POSIX); the I/O's event, signalled (Windows).
    NativeHandle readyHandle() const;
    // The system's words for the last `failed`.
    const std::string& failure() const;
    // Closes the parent's end: the child sees the channel end.
    void close();

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Reads the child's output pipe (blocking, for a thread of its own) until
// every writer has closed it.
class PipeReader {
public:
    explicit PipeReader(UniqueHandle pipe);
    ~PipeReader();
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;

    // Up to `room` bytes, waiting for at least one: 0 at the end, or after
    // stop() once nothing more is there at once.
    std::size_t read(char* buffer, std::size_t room);
    // From another thread: read() ends once what is there already is read
    // (POSIX). Windows: nothing; the pipe ends with its writers, the child.
    void stop();

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace platform
