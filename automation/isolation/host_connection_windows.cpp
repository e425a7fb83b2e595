// The platform part of HostConnection on Windows: the host is started with
// CreateProcessW and inherits only the client end of a named pipe the bench
// made and opened itself (so no other process can connect to it) and the
// write end of its output pipe; the bench's end is overlapped, and a call
// waits for its I/O, the host's end and the slow-answer policy together.
#include "automation/isolation/host_connection.h"

#include "automation/error.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <iostream>

#ifndef PIPE_REJECT_REMOTE_CLIENTS
#define PIPE_REJECT_REMOTE_CLIENTS 0x00000008
#endif

namespace automation::isolation {

namespace {

using Clock = std::chrono::steady_clock;

// The pipe's buffers: a request or an answer larger than this waits for
// the other side to read.
constexpr DWORD pipeBuffer = 64 * 1024;

std::string lastError(const char* what) {
    return std::string(what) + " (error " + std::to_string(GetLastError()) + ")";
}

// A name no other pipe has: the bench's process id, a counter and the clock.
std::wstring uniquePipeName() {
    static std::atomic<unsigned> counter{0};
    return L"\\\\.\\pipe\\drvtest-host-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
           std::to_wstring(++counter) + L"-" + std::to_wstring(GetTickCount64());
}

} // namespace

struct HostConnection::Io {
    OVERLAPPED overlapped{};
    UniqueHandle event;

    OVERLAPPED* fresh() {
        overlapped = OVERLAPPED{};
        overlapped.hEvent = event.get();
        return &overlapped;
    }
};

HostConnection::HostConnection(const IsolationOptions& options)
    : options_(options), io_(std::make_unique<Io>()) {
    const std::wstring name = uniquePipeName();
    // The first and only instance, local clients only; the bench opens the
    // client end itself before the host starts, so the pipe has no place
    // left for anyone else.
    UniqueHandle bench(CreateNamedPipeW(
        name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, pipeBuffer,
        pipeBuffer, 0, nullptr));
    if (bench.get() == INVALID_HANDLE_VALUE) {
        bench.release();
        throw Error(status::fail, lastError("cannot make the component host's channel"));
    }
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    UniqueHandle host(
        CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, &inheritable, OPEN_EXISTING, 0, nullptr));
    if (host.get() == INVALID_HANDLE_VALUE) {
        host.release();
        throw Error(status::fail, lastError("cannot open the component host's channel"));
    }
    HANDLE outputRead = nullptr;
    HANDLE outputWrite = nullptr;
    if (!CreatePipe(&outputRead, &outputWrite, &inheritable, 0)) {
        throw Error(status::fail, lastError("cannot make the component host's output pipe"));
    }
    UniqueHandle outputReadEnd(outputRead);
    UniqueHandle outputWriteEnd(outputWrite);
    SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
    io_->event.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!io_->event) {
        throw Error(status::fail, lastError("cannot make the component host's event"));
    }

    const std::filesystem::path program =
        options_.hostProgram.empty() ? hostProgramPath() : options_.hostProgram;
    const auto handleValue = static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(host.get()));
    child_ = std::make_unique<ChildProcess>(
        program, std::vector<std::string>{"--channel", std::to_string(handleValue)},
        ChildProcess::Handles{host.get(), outputWrite}, memoryLimitMiB(options_) << 20);
    // Only the host holds its ends now: the bench's end breaks when the
    // host goes, and the output ends with it.
    host.reset();
    outputWriteEnd.reset();
    relay_ = std::make_unique<OutputRelay>(std::move(outputReadEnd));
    channel_ = std::move(bench);
    out_.reserve(4096);
    in_.resize(4096);
}

HostConnection::~HostConnection() {
    letGo();
}

void HostConnection::cancelIo() {
    CancelIoEx(channel_.get(), &io_->overlapped);
    DWORD ignored = 0;
    GetOverlappedResult(channel_.get(), &io_->overlapped, &ignored, TRUE);
}

HostConnection::Wait HostConnection::waitIo(std::string_view during) {
    SlowAnswerPolicy* policy = options_.slowAnswer.get();
    const auto start = Clock::now();
    auto deadline = policy ? start + policy->interval() : Clock::time_point::max();
    for (;;) {
        HANDLE watched[2] = {io_->event.get(), child_->endedHandle()};
        DWORD timeout = INFINITE;
        if (policy) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<DWORD>(std::clamp<std::int64_t>(left.count(), 0, 0x7FFFFFFF));
        }
        const DWORD ready = WaitForMultipleObjects(2, watched, FALSE, timeout);
        if (ready == WAIT_OBJECT_0) {
            return Wait::ready;
        }
        if (ready == WAIT_OBJECT_0 + 1) {
            // What the host wrote before it ended is still read.
            if (WaitForSingleObject(io_->event.get(), 0) == WAIT_OBJECT_0) {
                return Wait::ready;
            }
            cancelIo();
            endedBy(during);
            return Wait::ended;
        }
        if (ready == WAIT_TIMEOUT) {
            if (policy == nullptr || Clock::now() < deadline) {
                continue;
            }
            if (!keepWaiting(during, start, io_->event.get())) {
                cancelIo();
                stopUnanswered(during, start);
                return Wait::stopped;
            }
            deadline = Clock::now() + policy->interval();
            continue;
        }
        const std::string cause = lastError("cannot watch the component's channel");
        cancelIo();
        stop("the bench " + cause + " " + std::string(during) + "; it was stopped");
        return Wait::stopped;
    }
}

bool HostConnection::finishIo(bool started, std::size_t& transferred, std::string_view during) {
    DWORD done = 0;
    if (started || GetLastError() == ERROR_IO_PENDING) {
        if (!started && waitIo(during) != Wait::ready) {
            return false;
        }
        if (GetOverlappedResult(channel_.get(), &io_->overlapped, &done, FALSE)) {
            transferred = done;
            return true;
        }
    }
    // A broken pipe, or any other failure of the channel: the host went.
    endedBy(during);
    return false;
}

bool HostConnection::send(std::string_view during) {
    std::size_t sent = 0;
    while (sent < out_.size()) {
        const BOOL started = WriteFile(channel_.get(), out_.data() + sent,
                                       static_cast<DWORD>(out_.size() - sent), nullptr, io_->fresh());
        std::size_t done = 0;
        if (!finishIo(started != FALSE, done, during)) {
            return false;
        }
        sent += done;
    }
    return true;
}

bool HostConnection::readSome(unsigned char* at, std::size_t room, std::size_t& got,
                              std::string_view during) {
    for (;;) {
        const BOOL started = ReadFile(channel_.get(), at, static_cast<DWORD>(room), nullptr, io_->fresh());
        std::size_t done = 0;
        if (!finishIo(started != FALSE, done, during)) {
            return false;
        }
        if (done > 0) {
            got = done;
            return true;
        }
    }
}

} // namespace automation::isolation
