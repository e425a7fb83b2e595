#pragma once
// The bench's side of one component host: the process, its channel and its
// output, one request and one answer at a time. The framing and the checks
// of the answers are shared (host_connection.cpp); starting the process,
// moving bytes and waiting are the platform's (host_connection_posix.cpp:
// a socketpair and poll; host_connection_windows.cpp: a named pipe with
// overlapped I/O and WaitForMultipleObjects).

#include "automation/isolation/child_process.h"
#include "automation/isolation/isolated_factory.h"
#include "automation/isolation/output_relay.h"
#include "automation/isolation/protocol.h"

#include <chrono>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation::isolation {

// The memory limit the options give a host, in MiB.
std::uint64_t memoryLimitMiB(const IsolationOptions& options);

class HostConnection {
public:
    // Starts the host. Throws automation::Error when it cannot.
    explicit HostConnection(const IsolationOptions& options);
    // Closes the channel, lets the host release its object and end (a few
    // seconds at most), else ends it.
    ~HostConnection();
    HostConnection(const HostConnection&) = delete;
    HostConnection& operator=(const HostConnection&) = delete;

    // Starts a request of the given type in the send buffer.
    protocol::Writer begin(protocol::Type type);
    // Sends the request and reads its answer. `during` says what the call was
    // for the account of a failure ("during OpenSmen"). False when there is
    // no answer: the host has ended (or was ended) and failure() says how,
    // or it refused the request (refused() then, and the host runs on).
    bool exchange(std::string_view during) { return post(during) && collect(during); }
    // The two halves of exchange, for a request whose answer can wait while
    // the bench does other work: post sends the request, collect reads its
    // answer.
    bool post(std::string_view during);
    bool collect(std::string_view during);
    // The payload of the answer.
    std::span<const unsigned char> answer() const;

    // After an answer that does not read: ends the host and fails the call.
    void malformed(std::string_view during, const std::string& problem);

    bool ended() const { return !failure_.empty(); }
    // How the host ended, in a sentence: "the component ended during
    // OpenSmen: signal 11 (SIGSEGV)".
    const std::string& failure() const { return failure_; }
    // Why the host refused the last request, when it did.
    const std::string& refusal() const { return refusal_; }

private:
    // The platform's part: sends out_ whole, or reads what there is (at
    // least one byte, at most `room`) into `at`. False when the host has
    // ended or was stopped meanwhile (failure() says how).
    bool send(std::string_view during);
    bool readSome(unsigned char* at, std::size_t room, std::size_t& got, std::string_view during);
    bool receive(std::string_view during);
    // The host ended by itself (or its channel closed): find out how.
    void endedBy(std::string_view during);
    void stop(std::string account);
    // What the destructor does on either platform: lets the host end, or
    // ends it.
    void letGo();
    // A call unanswered since `start`: asks the slow-answer policy whether
    // to wait on; stopUnanswered ends the host when it says no.
    bool keepWaiting(std::string_view during, std::chrono::steady_clock::time_point start, AnswerReady ready);
    void stopUnanswered(std::string_view during, std::chrono::steady_clock::time_point start);

    IsolationOptions options_;
    std::unique_ptr<OutputRelay> relay_;
    std::unique_ptr<ChildProcess> child_;
#if defined(_WIN32)
    enum class Wait { ready, ended, stopped };
    // Waits for the pending overlapped operation, the host's end or the
    // slow-answer policy's verdict.
    Wait waitIo(std::string_view during);
    bool finishIo(bool started, std::size_t& transferred, std::string_view during);
    void cancelIo();
    struct Io;
    std::unique_ptr<Io> io_;
    UniqueHandle channel_;
#else
    enum class Wait { ready, ended, stopped };
    Wait waitFor(short events, std::string_view during);
    UniqueFd channel_;
#endif
    std::vector<unsigned char> out_;
    std::vector<unsigned char> in_;
    std::size_t answerSize_ = 0;
    std::uint32_t sequence_ = 0;
    std::string failure_;
    std::string refusal_;
};

} // namespace automation::isolation
