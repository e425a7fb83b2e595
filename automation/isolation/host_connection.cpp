/*
 * Exchanges framed requests and answers with a child process over a channel, one at a time. A
 * request is built in out_ and sent by post; collect reads the reply into in_ and checks it
 * against that request. Sending and receiving both wait in await, which consults the slow-answer
 * policy when a deadline passes. A lost host leaves its account in failure_, and from then on post
 * and collect return false without touching the channel.
 */
#include "automation/isolation/host_connection.h"

#include "automation/error.h"
#include "platform/system_error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace automation {

std::uint64_t memoryLimitMiB(const IsolationOptions& options) {
    // A value out of range has been refused where it was read; here it only
    // cannot grow past the range.
    return options.hostMemoryMiB == 0 ? defaultHostMemoryMiB()
                                      : std::clamp(options.hostMemoryMiB, minHostMemoryMiB, maxHostMemoryMiB);
}

namespace isolation {

namespace {

// How long a host that closed its channel may take to end, and how long one
// may take to release its object and end when the bench lets it go.
constexpr std::chrono::milliseconds endingGrace{2000};
constexpr std::chrono::milliseconds releaseGrace{10000};
// How long the component's last output may take to arrive.
constexpr std::chrono::milliseconds outputGrace{1000};

// Tenths are cut, not rounded, and left out when zero: 2000 ms gives "2 s", 1570 ms gives "1.5 s",
// 90 ms gives "0 s".
std::string seconds(std::chrono::milliseconds waited) {
    const auto whole = waited.count() / 1000;
    const auto tenths = (waited.count() % 1000) / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

using Clock = std::chrono::steady_clock;

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The host's command line: its channel, and its memory limit where it sets
// that on itself (Linux; on Windows its job holds it).
std::vector<std::string> hostArguments(const platform::ChildChannels& channels, std::uint64_t memoryLimit) {
    return {"--channel", platform::childChannelName(channels.childEnd.get()), "--memory-limit",
            std::to_string(memoryLimit)};
}

} // namespace

HostConnection::HostConnection(const IsolationOptions& options) : options_(options) {
    try {
        platform::ChildChannels channels = platform::makeChildChannels("the component host");
        const std::filesystem::path program =
            options_.hostProgram.empty() ? hostProgramPath() : options_.hostProgram;
        const std::uint64_t memoryLimit = memoryLimitMiB(options_);
        channel_ = std::make_unique<platform::Channel>(std::move(channels.parentEnd));
        // The command line carries the limit in MiB, the setup in bytes: 512 becomes 536870912 by
        // the shift. The child's ends must still be open here, so they are reset only afterwards.
        child_ = std::make_unique<platform::ChildProcess>(
            program, hostArguments(channels, memoryLimit),
            platform::ChildProcess::Setup{channels.childEnd.get(), channels.outputWrite.get(),
                                          memoryLimit << 20, "the component host"});
        // Only the host holds its ends now: the bench's end turns to
        // end-of-file (breaks) when the host goes, and the output ends with it.
        channels.childEnd.reset();
        channels.outputWrite.reset();
        relay_ = std::make_unique<OutputRelay>(std::move(channels.outputRead));
    } catch (const platform::Failure& failure) {
        throw Error(status::fail, failure.what());
    }
    out_.reserve(4096);
    in_.resize(4096);
}

HostConnection::~HostConnection() {
    letGo();
}

// Repeats one transfer until it moves bytes, the host is lost or the policy gives up. Each call
// starts its own clock, so a message that goes in several pieces is timed piece by piece. Without
// a policy the deadline is the clock's maximum; the timedOut path uses the policy and relies on
// that deadline never passing.
template <typename Transfer> bool HostConnection::await(std::string_view during, Transfer transfer) {
    SlowAnswerPolicy* policy = options_.slowAnswer.get();
    const auto start = Clock::now();
    auto deadline = policy ? start + policy->interval() : Clock::time_point::max();
    for (;;) {
        switch (transfer(child_->endedHandle(), deadline)) {
        case platform::Channel::Result::done:
            return true;
        case platform::Channel::Result::ended:
            endedBy(during);
            return false;
        case platform::Channel::Result::failed:
            stop("the bench cannot watch the component's channel " + std::string(during) + ": " +
                 channel_->failure() + "; it was stopped");
            return false;
        case platform::Channel::Result::timedOut:
            break;
        }
        // The policy gets the bare name, "OpenSmen" for "during OpenSmen"; the failure texts keep
        // the whole phrase.
        std::string_view what = during;
        if (what.starts_with("during ")) {
            what.remove_prefix(7);
        }
        if (!policy->keepWaiting(UnansweredCall{kind_, what}, since(start), channel_->readyHandle())) {
            channel_->abandon();
            stop("the component did not answer " + std::string(during) + " for " + seconds(since(start)) +
                 " and was stopped");
            return false;
        }
        // Counted from now, not from the old deadline, so time spent inside keepWaiting is not
        // held against the component.
        deadline = Clock::now() + policy->interval();
    }
}

bool HostConnection::send(std::string_view during) {
    std::size_t sent = 0;
    // A transfer may take only part of the request: if 4096 of 10000 bytes go first, the next one
    // starts at offset 4096.
    while (sent < out_.size()) {
        std::size_t done = 0;
        if (!await(during, [&](platform::NativeHandle ended, Clock::time_point deadline) {
                return channel_->sendSome(out_.data() + sent, out_.size() - sent, done, ended, deadline);
            })) {
            return false;
        }
        sent += done;
    }
    return true;
}

bool HostConnection::readSome(unsigned char* at, std::size_t room, std::size_t& got,
                              std::string_view during) {
    return await(during, [&](platform::NativeHandle ended, Clock::time_point deadline) {
        return channel_->receiveSome(at, room, got, ended, deadline);
    });
}

void HostConnection::letGo() {
    // Closing the channel tells the host to release its object and end.
    if (channel_) {
        channel_->close();
    }
    // After stop, or an ending seen by endedBy, the status is already known, so a host whose
    // failure was reported is neither waited for nor reported again.
    if (child_ && !child_->status()) {
        std::string account;
        const auto ending = child_->waitFor(releaseGrace);
        if (!ending) {
            child_->kill();
            account = "the component did not end within " + seconds(releaseGrace) +
                      " after it was let go; it was stopped";
        } else if (*ending != 0) {
            // Drained before the account is written, so that the component's last words can come
            // ahead of it.
            relay_->drain(outputGrace);
            account = "the component ended while it was let go: " + platform::describeEnding(*ending);
        }
        if (!account.empty()) {
            std::cerr << "drvtest: " << account << std::endl;
            if (options_.releaseFailures) {
                options_.releaseFailures->add(std::move(account));
            }
        }
    }
    child_.reset();
    relay_.reset();
}

// Kills before draining, because a running host would hold its output open and use up the whole
// grace. Setting failure_ is what makes ended() true.
void HostConnection::stop(std::string account) {
    child_->kill();
    relay_->drain(outputGrace);
    channel_->close();
    failure_ = std::move(account);
}

// The channel can close a little before the process is gone, hence the short wait for a real exit
// status. A host still running after it is stopped.
void HostConnection::endedBy(std::string_view during) {
    const auto ending = child_->waitFor(endingGrace);
    if (!ending) {
        stop("the component closed its channel " + std::string(during) + "; it was stopped");
        return;
    }
    relay_->drain(outputGrace);
    channel_->close();
    // Status 0 counts as a failure here too, since a request was under way; letGo reports only
    // other endings.
    failure_ = "the component ended " + std::string(during) + ": " + platform::describeEnding(*ending);
}

// The first request gets number 1. receive compares the answer with sequence_ and with the type in
// out_, so no new request may be begun before the last one is collected.
protocol::Writer HostConnection::begin(protocol::Type type) {
    protocol::Writer writer(out_);
    writer.begin(type, ++sequence_);
    return writer;
}

// A view into in_, good until the next receive overwrites or resizes it. It needs a completed
// receive, since answerSize_ starts at 0 and the subtraction would wrap.
std::span<const unsigned char> HostConnection::answer() const {
    return std::span(in_.data() + protocol::headerSize, answerSize_ - protocol::headerSize);
}

void HostConnection::malformed(std::string_view during, const std::string& problem) {
    stop("the component host sent a malformed answer " + std::string(during) + " (" + problem +
         "); it was stopped");
}

// Runs the read loop twice: first until the header is in, then until the length it names is in as
// well.
bool HostConnection::receive(std::string_view during) {
    std::size_t have = 0;
    std::size_t need = protocol::headerSize;
    bool headerRead = false;
    for (;;) {
        while (have < need) {
            if (in_.size() < need) {
                in_.resize(need);
            }
            std::size_t got = 0;
            // Offers all the room in in_, not just the missing bytes, so a short answer can arrive
            // with its header in one read and surplus bytes show up in the final check.
            if (!readSome(in_.data() + have, in_.size() - have, got, during)) {
                return false;
            }
            have += got;
        }
        if (headerRead) {
            break;
        }
        std::string problem;
        const auto header = protocol::readHeader(std::span(in_.data(), protocol::headerSize), problem);
        if (!header) {
            malformed(during, problem);
            return false;
        }
        if (header->sequence != sequence_) {
            malformed(during, "the answer to request " + std::to_string(header->sequence) +
                                  " came for request " + std::to_string(sequence_));
            return false;
        }
        // out_ still holds the request, with its type at byte 2. A refusal is accepted in answer
        // to any type.
        std::uint16_t sentType = 0;
        std::memcpy(&sentType, out_.data() + 2, sizeof sentType);
        const auto expected = protocol::answerTo(static_cast<protocol::Type>(sentType));
        if (header->type != expected && header->type != protocol::Type::refused) {
            malformed(during, "an answer of type " + std::to_string(static_cast<unsigned>(header->type)) +
                                  " to a request of type " + std::to_string(sentType));
            return false;
        }
        headerRead = true;
        need = protocol::headerSize + header->length;
    }
    // One request, one answer: anything more is not the host's to send.
    if (have != need) {
        malformed(during, std::to_string(have - need) + " bytes after the answer");
        return false;
    }
    answerSize_ = need;
    return true;
}

bool HostConnection::post(std::string_view during, CallKind kind) {
    kind_ = kind;
    // Cleared so that an earlier refusal is not taken for this request's.
    refusal_.clear();
    return !ended() && send(during);
}

bool HostConnection::collect(std::string_view during, CallKind kind) {
    kind_ = kind;
    if (ended() || !receive(during)) {
        return false;
    }
    std::uint16_t type = 0;
    std::memcpy(&type, in_.data() + 2, sizeof type);
    if (static_cast<protocol::Type>(type) == protocol::Type::refused) {
        protocol::Reader reader(answer());
        std::string reason;
        if (!reader.text8(reason) || !reader.atEnd()) {
            malformed(during, reader.problem());
            return false;
        }
        // failure_ stays empty, so ended() remains false and the next request can use the same
        // host.
        refusal_ = "the component host refused the request " + std::string(during) + ": " + reason;
        return false;
    }
    return true;
}

} // namespace isolation

} // namespace automation
