/*
 * Makes the socket pair and output pipe that join this process to a child, and moves bytes over
 * them with waits that can be cut short. Channel transfers try a non-blocking send or recv first
 * and poll only when it would block, so data already there is delivered even if the child has
 * ended or the deadline is past. PipeReader works the other way round: it polls first, on the pipe
 * and on an eventfd that lets another thread end the wait.
 */
#include "platform/channel.h"

#include "platform/system_error.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace platform {

namespace {

// noHandle stays -1 here, an entry poll skips, leaving its revents at 0.
int fdOf(NativeHandle handle) {
    return static_cast<int>(handle);
}

} // namespace

// The caller has to close its childEnd and outputWrite once the child holds copies: neither stream
// reports its end while a writing copy is open.
ChildChannels makeChildChannels(const std::string& role) {
    ChildChannels made;
    int channel[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, channel) != 0) {
        throw Failure("cannot make " + role + "'s channel: " + std::strerror(errno));
    }
    // Owned before the pipe is tried, so the throw below closes both ends.
    made.parentEnd.reset(channel[0]);
    made.childEnd.reset(channel[1]);
    int output[2] = {-1, -1};
    if (::pipe2(output, O_CLOEXEC) != 0) {
        throw Failure("cannot make " + role + "'s output pipe: " + std::strerror(errno));
    }
    made.outputRead.reset(output[0]);
    made.outputWrite.reset(output[1]);
    return made;
}

struct Channel::State {
    UniqueHandle end;
    // Filled only when poll fails; an error from send or recv ends the move without touching it.
    std::string failure;

    // Waits until the channel is ready for `events`, the child ends or the
    // deadline passes.
    Result wait(short events, NativeHandle childEnded, Clock::time_point deadline) {
        for (;;) {
            pollfd watched[2] = {{fdOf(end.get()), events, 0}, {fdOf(childEnded), POLLIN, 0}};
            int timeout = -1;
            if (deadline != Clock::time_point::max()) {
                // The cast drops fractions: with 2.7 ms left poll gets 2, and the last 0.7 ms is
                // spent in polls of 0 until the clock check below sees the deadline.
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
                timeout = static_cast<int>(std::max<std::int64_t>(0, left.count()));
            }
            const int ready = ::poll(watched, isHandle(childEnded) ? 2 : 1, timeout);
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready < 0) {
                failure = std::strerror(errno);
                return Result::failed;
            }
            // What the child wrote before it ended is still read.
            if (watched[0].revents != 0) {
                // POLLHUP and POLLERR land here too; the transfer tried next then finds the end or
                // the error.
                return Result::done;
            }
            if (watched[1].revents != 0) {
                return Result::ended;
            }
            if (ready == 0 && deadline != Clock::time_point::max() && Clock::now() >= deadline) {
                return Result::timedOut;
            }
        }
    }

    // Moves at least one byte with `transfer` (a non-blocking send or recv),
    // waiting for `events` while the channel has no room or nothing to read.
    template <typename Transfer>
    Result move(short events, std::size_t& moved, NativeHandle childEnded, Clock::time_point deadline,
                Transfer transfer) {
        for (;;) {
            const ssize_t done = transfer();
            if (done > 0) {
                moved = static_cast<std::size_t>(done);
                return Result::done;
            }
            if (done < 0 && errno == EINTR) {
                continue;
            }
            if (done < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                if (const Result waited = wait(events, childEnded, deadline); waited != Result::done) {
                    return waited;
                }
                continue;
            }
            // The end of the channel, or its failure: the child went.
            return Result::ended;
        }
    }
};

Channel::Channel(UniqueHandle end) : state_(std::make_unique<State>()) {
    state_->end = std::move(end);
}

Channel::~Channel() = default;

Channel::Result Channel::sendSome(const unsigned char* data, std::size_t size, std::size_t& sent,
                                  NativeHandle childEnded, Clock::time_point deadline) {
    return state_->move(POLLOUT, sent, childEnded, deadline, [&] {
        // With MSG_NOSIGNAL a closed peer gives EPIPE, which move reports as ended, where SIGPIPE
        // would by default kill this process. Fewer than size bytes may go, so the caller
        // continues from data + sent.
        return ::send(fdOf(state_->end.get()), data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
    });
}

Channel::Result Channel::receiveSome(unsigned char* at, std::size_t room, std::size_t& got,
                                     NativeHandle childEnded, Clock::time_point deadline) {
    return state_->move(POLLIN, got, childEnded, deadline,
                        [&] { return ::recv(fdOf(state_->end.get()), at, room, MSG_DONTWAIT); });
}

void Channel::abandon() {
    // Nothing is left pending: every call tries afresh.
}

NativeHandle Channel::readyHandle() const {
    return state_->end.get();
}

const std::string& Channel::failure() const {
    return state_->failure;
}

// Later transfers return ended, as send and recv fail on descriptor -1.
void Channel::close() {
    state_->end.reset();
}

struct PipeReader::State {
    UniqueHandle pipe;
    UniqueHandle stop{::eventfd(0, EFD_CLOEXEC)}; // readable once stop() was called
    // Touched only by read(); stop() just writes to the eventfd, so the two need no lock between
    // threads.
    bool stopping = false;
};

PipeReader::PipeReader(UniqueHandle pipe) : state_(std::make_unique<State>()) {
    state_->pipe = std::move(pipe);
}

PipeReader::~PipeReader() = default;

// Returns 0 at the pipe's end, on a read error, or once stopped with nothing left. Stopped with
// 5000 bytes waiting and room for 4096, successive calls return 4096, 904 and 0.
std::size_t PipeReader::read(char* buffer, std::size_t room) {
    State& s = *state_;
    for (;;) {
        pollfd watched[2] = {{fdOf(s.pipe.get()), POLLIN, 0}, {fdOf(s.stop.get()), POLLIN, 0}};
        // Once asked to stop, only what is there already is passed on.
        const int ready = ::poll(watched, s.stop && !s.stopping ? 2 : 1, s.stopping ? 0 : -1);
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        if (ready <= 0 && s.stopping) {
            return 0;
        }
        // The eventfd is never drained and stays readable, so from here on the flag keeps it out
        // of the poll.
        if (!s.stopping && watched[1].revents != 0) {
            s.stopping = true;
        }
        if (watched[0].revents == 0) {
            continue;
        }
        const ssize_t got = ::read(fdOf(s.pipe.get()), buffer, room);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        return got <= 0 ? 0 : static_cast<std::size_t>(got);
    }
}

void PipeReader::stop() {
    // An eventfd takes 8-byte writes, added to its counter; a stop made before read() is called is
    // therefore still seen.
    const std::uint64_t one = 1;
    if (state_->stop) {
        [[maybe_unused]] const ssize_t written = ::write(fdOf(state_->stop.get()), &one, sizeof one);
    }
}

} // namespace platform
