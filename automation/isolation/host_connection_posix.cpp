/*
 * Starts the component host as a child process and moves bytes to and from it over a Unix socket
 * pair. The constructor makes the channel and the output pipe, gives the child one end of each and
 * keeps the others. send and readSome try the socket first without blocking and turn to waitFor
 * when it is full or empty. waitFor watches the channel, the child's end and the slow-answer
 * deadline together. Whichever of them finds the connection lost records the account before it
 * returns, so callers just pass the failure on.
 */
#include "automation/isolation/host_connection.h"

#include "automation/error.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iostream>

namespace automation::isolation {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

HostConnection::HostConnection(const IsolationOptions& options) : options_(options) {
    int channel[2] = {-1, -1};
    // Close-on-exec matters for both ends: a copy of the host's end leaked into another program
    // would keep the channel from reaching end-of-file when the host goes.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        throw Error(status::fail,
                    std::string("cannot make the component host's channel: ") + std::strerror(errno));
    }
    // Owned from here on, so a throw further down closes both ends.
    UniqueFd bench(channel[0]);
    UniqueFd host(channel[1]);
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw Error(status::fail,
                    std::string("cannot make the component host's output pipe: ") + std::strerror(errno));
    }
    UniqueFd outputRead(output[0]);
    UniqueFd outputWrite(output[1]);
    const std::filesystem::path program =
        options_.hostProgram.empty() ? hostProgramPath() : options_.hostProgram;
    // The argument says descriptor 3 whatever number host has in this process, so it must agree
    // with where ChildProcess places the first descriptor.
    child_ =
        std::make_unique<ChildProcess>(program,
                                       std::vector<std::string>{"--channel", "3", "--memory-limit",
                                                                std::to_string(memoryLimitMiB(options_))},
                                       ChildProcess::Descriptors{host.get(), outputWrite.get()});
    // Only the host holds its ends now: its end turns the bench's end to
    // end-of-file when the host goes.
    host.reset();
    outputWrite.reset();
    relay_ = std::make_unique<OutputRelay>(std::move(outputRead));
    channel_ = std::move(bench);
    out_.reserve(4096);
    in_.resize(4096);
}

HostConnection::~HostConnection() {
    letGo();
}

HostConnection::Wait HostConnection::waitFor(short events, std::string_view during) {
    SlowAnswerPolicy* policy = options_.slowAnswer.get();
    const auto start = Clock::now();
    auto deadline = policy ? start + policy->interval() : Clock::time_point::max();
    for (;;) {
        pollfd watched[2] = {{channel_.get(), events, 0}, {child_->endedFd(), POLLIN, 0}};
        int timeout = -1;
        if (policy) {
            // The cast drops fractions, so 2.7 ms left polls for 2 ms and the loop comes round
            // again. The floor of 0 matters because poll takes a negative timeout as no limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
        }
        const int ready = ::poll(watched, watched[1].fd >= 0 ? 2 : 1, timeout);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready < 0) {
            stop("the bench cannot watch the component's channel " + std::string(during) + ": " +
                 std::strerror(errno) + "; it was stopped");
            return Wait::stopped;
        }
        // What the host wrote before it ended is still read.
        if (watched[0].revents != 0) {
            // Hang-up and error flags count as ready too; the send or recv that follows finds out
            // which it was.
            return Wait::ready;
        }
        if (watched[1].revents != 0) {
            endedBy(during);
            return Wait::ended;
        }
        if (ready == 0 && policy != nullptr && Clock::now() >= deadline) {
            if (!keepWaiting(during, start, channel_.get())) {
                stopUnanswered(during, start);
                return Wait::stopped;
            }
            // Counted from now, not from the old deadline, so time spent inside keepWaiting does
            // not eat into the next interval.
            deadline = Clock::now() + policy->interval();
        }
    }
}

bool HostConnection::send(std::string_view during) {
    std::size_t sent = 0;
    while (sent < out_.size()) {
        // MSG_NOSIGNAL turns a write to a host that has gone into an error; otherwise SIGPIPE
        // could end the bench.
        const ssize_t written =
            ::send(channel_.get(), out_.data() + sent, out_.size() - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (written > 0) {
            sent += static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLOUT, during) != Wait::ready) {
                return false;
            }
            continue;
        }
        endedBy(during);
        return false;
    }
    return true;
}

// Returns with the first bytes that arrive, from 1 up to room, so a caller that needs more must
// call again. got is set only on success, and room must not be 0, because recv would then return 0
// and look like end-of-file.
bool HostConnection::readSome(unsigned char* at, std::size_t room, std::size_t& got,
                              std::string_view during) {
    for (;;) {
        const ssize_t read = ::recv(channel_.get(), at, room, MSG_DONTWAIT);
        if (read > 0) {
            got = static_cast<std::size_t>(read);
            return true;
        }
        if (read < 0 && errno == EINTR) {
            continue;
        }
        if (read < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (waitFor(POLLIN, during) != Wait::ready) {
                return false;
            }
            continue;
        }
        endedBy(during);
        return false;
    }
}

} // namespace automation::isolation
