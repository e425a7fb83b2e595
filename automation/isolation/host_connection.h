#pragma once
// The bench's side of one component host: the process, its channel and its
// output, one request and one answer at a time: the framing, the checks of
// the answers and what a wait comes to. Starting the process, moving bytes
// and waiting are the platform's (platform/child_process.h,
// platform/channel.h).

#include "automation/isolation/isolation_options.h"
#include "automation/isolation/output_relay.h"
#include "automation/isolation/protocol.h"
#include "platform/channel.h"
#include "platform/child_process.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace automation::isolation {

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
    // for the account of a failure ("during OpenSmen"), `kind` what it is for
    // the slow-answer policy. False when there is no answer: the host has
    // ended (or was ended) and failure() says how, or it refused the request
    // (refused() then, and the host runs on).
    bool exchange(std::string_view during, CallKind kind = CallKind::call) {
        return post(during, kind) && collect(during, kind);
    }
    // The two halves of exchange, for a request whose answer can wait while
    // the bench does other work: post sends the request, collect reads its
    // answer.
    bool post(std::string_view during, CallKind kind = CallKind::call);
    bool collect(std::string_view during, CallKind kind = CallKind::call);
    // The payload of the answer.
    std::span<const unsigned char> answer() const;

    // After an answer that does not read: ends the host and fails the call.
    void malformed(std::string_view during, const std::string& problem);

    const IsolationOptions& options() const { return options_; }

    bool ended() const { return !failure_.empty(); }
    // How the host ended, in a sentence: "the component ended during
    // OpenSmen: signal 11 (SIGSEGV)".
    const std::string& failure() const { return failure_; }
    // Why the host refused the last request, when it did.
    const std::string& refusal() const { return refusal_; }

private:
    // Sends out_ whole, or reads what there is (at least one byte, at most
    // `room`) into `at`. False when the host has ended or was stopped
    // meanwhile (failure() says how).
    bool send(std::string_view during);
    bool readSome(unsigned char* at, std::size_t room, std::size_t& got, std::string_view during);
    bool receive(std::string_view during);
    // Waits for one transfer of the channel's, asking the slow-answer policy
    // while the answer does not come; false when the host ended or was
    // stopped meanwhile.
    template <typename Transfer> bool await(std::string_view during, Transfer transfer);
    // The host ended by itself (or its channel closed): find out how.
    void endedBy(std::string_view during);
    void stop(std::string account);
    // What the destructor does: lets the host end, or ends it.
    void letGo();

    IsolationOptions options_;
    std::unique_ptr<OutputRelay> relay_;
    std::unique_ptr<platform::ChildProcess> child_;
    std::unique_ptr<platform::Channel> channel_;
    CallKind kind_ = CallKind::call; // what the request in progress is
    std::vector<unsigned char> out_;
    std::vector<unsigned char> in_;
    std::size_t answerSize_ = 0;
    std::uint32_t sequence_ = 0;
    std::string failure_;
    std::string refusal_;
};

} // namespace automation::isolation
