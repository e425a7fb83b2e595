#include "platform/channel.h"

#include "platform/system_error.h"
#include "platform/windows/windows_api.h"

#include <algorithm>
#include <atomic>
#include <cstdint>

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace platform {

namespace {

using windows::errorText;

// The pipe's buffers: a request or an answer larger than this waits for
// the other side to read.
constexpr DWORD pipeBuffer = 64 * 1024;

HANDLE handleOf(NativeHandle handle) {
    return reinterpret_cast<HANDLE>(handle);
}

NativeHandle held(HANDLE handle) {
    return reinterpret_cast<NativeHandle>(handle);
}

// A name no other pipe has: the parent's process id, a counter and the clock.
std::wstring uniquePipeName() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\drvtest-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
}

} // namespace

ChildChannels makeChildChannels(const std::string& role) {
    ChildChannels made;
    const std::wstring name = uniquePipeName();
    // The first and only instance, local clients only; the parent opens the
    // client end itself before the child starts, so the pipe has no place
    // left for anyone else.
    made.parentEnd.reset(held(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, pipeBuffer,
        pipeBuffer, 0, nullptr)));
    if (!made.parentEnd) {
        throw Failure("cannot make " + role + "'s channel: " + errorText(GetLastError()));
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    // Overlapped too: the host waits for the bench's next request while it
    // takes its thread's window messages (host/windows/main.cpp).
    made.childEnd.reset(held(CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable,
                                         OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr)));
    if (!made.childEnd) {
        throw Failure("cannot open " + role + "'s channel: " + errorText(GetLastError()));
    }
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!CreatePipe(&outputRead, &outputWrite, &inheritable, 0)) {
        throw Failure("cannot make " + role + "'s output pipe: " + errorText(GetLastError()));
    }
    made.outputRead.reset(held(outputRead));
    made.outputWrite.reset(held(outputWrite));
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    return made;
}

struct Channel::State {
    UniqueHandle end;
    UniqueHandle event;
    OVERLAPPED overlapped{};
    bool pending = false; // an operation started and not finished
    std::string failure;

    HANDLE pipe() const { return handleOf(end.get()); }

    OVERLAPPED* fresh() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = handleOf(event.get());
        return &overlapped;
    }

    void cancel() {
        if (pending) {
            CancelIoEx(pipe(), &overlapped);
            DWORD ignored = 0;
            GetOverlappedResult(pipe(), &overlapped, &ignored, TRUE);
            pending = false;
        }
    }

    // Waits for the pending operation, the child's end or the deadline.
    Result wait(NativeHandle childEnded, Clock::time_point deadline) {
        for (;;) {
            HANDLE watched[2] = {handleOf(event.get()), handleOf(childEnded)};
            DWORD timeout = INFINITE;
            if (deadline != Clock::time_point::max()) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF));
            }
            const DWORD ready = WaitForMultipleObjects(isHandle(childEnded) ? 2 : 1, watched, FALSE, timeout);
            if (ready == WAIT_OBJECT_0) {
                return Result::done;
            }
            if (ready == WAIT_OBJECT_0 + 1) {
                // What the child wrote before it ended is still read.
                if (WaitForSingleObject(handleOf(event.get()), 0) == WAIT_OBJECT_0) {
                    return Result::done;
                }
                cancel();
                return Result::ended;
            }
            if (ready == WAIT_TIMEOUT) {
                if (deadline == Clock::time_point::max() || Clock::now() < deadline) {
                    continue;
                }
                return Result::timedOut;
            }
            failure = errorText(GetLastError());
            cancel();
            return Result::failed;
        }
    }

    // Finishes an operation `start` began (or one a timed-out call left
    // pending).
    template <typename Start>
    Result transfer(std::size_t& moved, NativeHandle childEnded, Clock::time_point deadline, Start start) {
        if (!pending) {
            const BOOL started = start(fresh());
            if (!started && GetLastError() != ERROR_IO_PENDING) {
                // A broken pipe, or any other failure of the channel: the child went.
                return Result::ended;
            }
            pending = true;
            if (!started) {
                if (const Result waited = wait(childEnded, deadline); waited != Result::done) {
                    return waited;
                }
            }
        } else if (const Result waited = wait(childEnded, deadline); waited != Result::done) {
            return waited;
        }
        pending = false;
        DWORD done = 0;
        if (!GetOverlappedResult(pipe(), &overlapped, &done, FALSE)) {
            return Result::ended;
        }
        moved = done;
        return Result::done;
    }
};

Channel::Channel(UniqueHandle end) : state_(std::make_unique<State>()) {
    state_->end = std::move(end);
    state_->event.reset(held(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    if (!state_->event) {
        throw Failure("cannot make the channel's event: " + errorText(GetLastError()));
    }
}

Channel::~Channel() {
    state_->cancel();
}

Channel::Result Channel::sendSome(const unsigned char* data, std::size_t size, std::size_t& sent,
                                  NativeHandle childEnded, Clock::time_point deadline) {
    return state_->transfer(sent, childEnded, deadline, [&](OVERLAPPED* overlapped) {
        return WriteFile(state_->pipe(), data, static_cast<DWORD>(size), nullptr, overlapped);
    });
}

Channel::Result Channel::receiveSome(unsigned char* at, std::size_t room, std::size_t& got,
                                     NativeHandle childEnded, Clock::time_point deadline) {
    for (;;) {
        std::size_t done = 0;
        const Result result = state_->transfer(done, childEnded, deadline, [&](OVERLAPPED* overlapped) {
            return ReadFile(state_->pipe(), at, static_cast<DWORD>(room), nullptr, overlapped);
        });
        if (result != Result::done || done > 0) {
            got = done;
            return result;
        }
    }
}

void Channel::abandon() {
    state_->cancel();
}

NativeHandle Channel::readyHandle() const {
    return state_->event.get();
}

const std::string& Channel::failure() const {
    return state_->failure;
}

void Channel::close() {
    state_->cancel();
    state_->end.reset();
}

struct PipeReader::State {
    UniqueHandle pipe;
};

PipeReader::PipeReader(UniqueHandle pipe) : state_(std::make_unique<State>()) {
    state_->pipe = std::move(pipe);
}

PipeReader::~PipeReader() = default;

std::size_t PipeReader::read(char* buffer, std::size_t room) {
    DWORD got = 0;
    if (!ReadFile(handleOf(state_->pipe.get()), buffer, static_cast<DWORD>(room), &got, nullptr)) {
        return 0;
    }
    return got;
}

void PipeReader::stop() {
    // The child is gone by now (the connection ends it first), and with it
    // the pipe's last writer: read() comes to the end by itself.
}

} // namespace platform
