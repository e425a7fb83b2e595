/*
 * Carries one request at a time to the component host and checks what comes back. begin opens a
 * request in out_ under a new sequence number, post sends it, and collect reads the answer into
 * in_ and tells refusals from results. out_ has to stay as sent until collect is done, because the
 * answer is checked against it. A malformed answer, a closed channel or a wait given up leaves a
 * non-empty failure_, after which post and collect return false at once. letGo is the orderly way
 * out.
 */
#include "automation/isolation/host_connection.h"

#include "automation/error.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace automation::isolation {

namespace {

// How long a host that closed its channel may take to end, and how long one
// may take to release its object and end when the bench lets it go.
constexpr std::chrono::milliseconds endingGrace{2000};
constexpr std::chrono::milliseconds releaseGrace{10000};
// How long the component's last output may take to arrive.
constexpr std::chrono::milliseconds outputGrace{1000};

// Cuts to tenths instead of rounding: 2000 ms gives "2 s", 2590 ms gives "2.5 s".
std::string seconds(std::chrono::milliseconds waited) {
    const auto whole = waited.count() / 1000;
    const auto tenths = (waited.count() % 1000) / 100;
    return std::to_string(whole) + (tenths != 0 ? "." + std::to_string(tenths) : "") + " s";
}

std::chrono::milliseconds since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

} // namespace

std::uint64_t memoryLimitMiB(const IsolationOptions& options) {
    // A value out of range has been refused where it was read; here it only
    // cannot grow past the range.
    return options.hostMemoryMiB == 0 ? defaultHostMemoryMiB()
                                      : std::clamp(options.hostMemoryMiB, minHostMemoryMiB, maxHostMemoryMiB);
}

void HostConnection::letGo() {
    // Closing the channel tells the host to release its object and end.
    channel_.reset();
    // A child already reaped by stop or endedBy is passed over, so its ending is not reported a
    // second time.
    if (child_ && !child_->status()) {
        std::string account;
        const auto ending = child_->waitFor(releaseGrace);
        if (!ending) {
            child_->kill();
            account = "the component did not end within " + seconds(releaseGrace) +
                      " after it was let go; it was stopped";
        } else if (*ending != 0) {
            relay_->drain(outputGrace);
            account = "the component ended while it was let go: " + describeEnding(*ending);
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

// Killing comes before draining, so the output collected is the last there will be. The account
// must not be empty: ended() reads a non-empty failure_ as the end of the host.
void HostConnection::stop(std::string account) {
    child_->kill();
    relay_->drain(outputGrace);
    channel_.reset();
    failure_ = std::move(account);
}

// A closed channel alone does not prove that the process is gone, so it gets endingGrace to exit
// and yield a status; one that runs on is killed and reported as having closed its channel.
void HostConnection::endedBy(std::string_view during) {
    const auto ending = child_->waitFor(endingGrace);
    if (!ending) {
        stop("the component closed its channel " + std::string(during) + "; it was stopped");
        return;
    }
    relay_->drain(outputGrace);
    channel_.reset();
    failure_ = "the component ended " + std::string(during) + ": " + describeEnding(*ending);
}

bool HostConnection::keepWaiting(std::string_view during, std::chrono::steady_clock::time_point start,
                                 AnswerReady ready) {
    std::string_view what = during;
    // The policy gets the bare call name: "during OpenSmen" becomes "OpenSmen".
    if (what.starts_with("during ")) {
        what.remove_prefix(7);
    }
    return options_.slowAnswer->keepWaiting(what, since(start), ready);
}

void HostConnection::stopUnanswered(std::string_view during, std::chrono::steady_clock::time_point start) {
    // The elapsed time is taken before stop runs, so killing and draining do not count towards it.
    stop("the component did not answer " + std::string(during) + " for " + seconds(since(start)) +
         " and was stopped");
}

protocol::Writer HostConnection::begin(protocol::Type type) {
    protocol::Writer writer(out_);
    writer.begin(type, ++sequence_);
    return writer;
}

// Valid only after a successful receive, which sets answerSize_ to at least the header size. The
// span points into in_, so the next receive may overwrite or move what it shows.
std::span<const unsigned char> HostConnection::answer() const {
    return std::span(in_.data() + protocol::headerSize, answerSize_ - protocol::headerSize);
}

void HostConnection::malformed(std::string_view during, const std::string& problem) {
    stop("the component host sent a malformed answer " + std::string(during) + " (" + problem +
         "); it was stopped");
}

// Runs the outer loop twice: once with need at the header size, then, with the header checked, at
// header plus payload.
bool HostConnection::receive(std::string_view during) {
    std::size_t have = 0;
    std::size_t need = protocol::headerSize;
    bool headerRead = false;
    for (;;) {
        while (have < need) {
            // in_ only grows, so after a long answer a read may bring more than need. Header and
            // payload can then arrive together, and the second pass reads nothing; the surplus is
            // caught by the comparison after the loop.
            if (in_.size() < need) {
                in_.resize(need);
            }
            std::size_t got = 0;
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
        // The request's type is read back from its own header in out_, so no other request may be
        // begun between post and collect.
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

bool HostConnection::post(std::string_view during) {
    // Cleared first, so that a refusal of an earlier request is not taken for this one's.
    refusal_.clear();
    return !ended() && send(during);
}

bool HostConnection::collect(std::string_view during) {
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
        // Only refusal_ is set; failure_ stays empty, so ended() remains false and the next
        // request can go out.
        refusal_ = "the component host refused the request " + std::string(during) + ": " + reason;
        return false;
    }
    return true;
}

} // namespace automation::isolation
