#include "host/posix/confinement.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <vector>

namespace host {

namespace {

// The address space the process has now, in bytes; 0 when /proc does not
// tell.
std::uint64_t addressSpaceInUse() {
    std::ifstream statm("/proc/self/statm");
    std::uint64_t pages = 0;
    if (!(statm >> pages)) {
        return 0;
    }
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pageSize > 0 ? pages * static_cast<std::uint64_t>(pageSize) : 0;
}

} // namespace

std::string limitMemory(std::uint64_t mebibytes) {
    const std::uint64_t wanted = addressSpaceInUse() + (mebibytes << 20);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) {
        return std::string("cannot read the address space limit: ") + std::strerror(errno);
    }
    // A lower limit set from outside (ulimit -v) stays.
    rlim_t chosen = static_cast<rlim_t>(wanted);
    for (const rlim_t given : {limit.rlim_cur, limit.rlim_max}) {
        if (given != RLIM_INFINITY) {
            chosen = std::min(chosen, given);
        }
    }
    limit.rlim_cur = chosen;
    limit.rlim_max = chosen;
    if (::setrlimit(RLIMIT_AS, &limit) != 0) {
        return std::string("cannot limit the address space: ") + std::strerror(errno);
    }
    return {};
}

// The filter is written for the architectures named here (their system call
// numbers and their little-endian arguments); on any other the host installs
// none and says so.
#if defined(__x86_64__) && !defined(__ILP32__)
#define DRVTEST_SIGNAL_FILTER_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__) && defined(__AARCH64EL__)
#define DRVTEST_SIGNAL_FILTER_ARCH AUDIT_ARCH_AARCH64
#endif

#if defined(DRVTEST_SIGNAL_FILTER_ARCH)

namespace {

constexpr std::uint32_t allow = SECCOMP_RET_ALLOW;
constexpr std::uint32_t refuse = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

// Where the low 32 bits of a system call's argument lie (both filtered
// architectures are little-endian). A pid is an int: the kernel reads only
// these bits, whatever the upper half of the register holds.
constexpr std::uint32_t argumentLow(unsigned index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) + index * sizeof(std::uint64_t));
}
constexpr std::uint32_t argumentHigh(unsigned index) {
    return argumentLow(index) + 4;
}

sock_filter statement(std::uint16_t code, std::uint32_t k) {
    return sock_filter{code, 0, 0, k};
}

sock_filter jump(std::uint16_t code, std::uint32_t k, std::uint8_t ifTrue, std::uint8_t ifFalse) {
    return sock_filter{code, ifTrue, ifFalse, k};
}

// A filter made of one block per system call: each block starts with the
// number's test, which skips the block for any other call, and ends in a
// verdict.
class FilterProgram {
public:
    void block(long number, std::vector<sock_filter> body) {
        program_.push_back(jump(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(number), 0,
                                static_cast<std::uint8_t>(body.size())));
        program_.insert(program_.end(), body.begin(), body.end());
    }
    void add(sock_filter instruction) { program_.push_back(instruction); }
    std::vector<sock_filter>& instructions() { return program_; }

private:
    std::vector<sock_filter> program_;
};

// Refused when argument `index` is the bench's pid, -1, or 0 or a negative
// pid (a process group) other than the host's own group (`ownGroup`, 0 when
// it has none: then pid 0 and every negative pid are refused).
std::vector<sock_filter> targetCheck(unsigned index, pid_t bench, pid_t ownGroup) {
    const auto pid = [](pid_t value) { return static_cast<std::uint32_t>(value); };
    // Jump offsets count from the next instruction: 6 is allow, 7 refuse.
    const std::uint8_t zeroVerdict = ownGroup > 0 ? 2 : 3;
    return {
        statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(index)),
        jump(BPF_JMP | BPF_JEQ | BPF_K, pid(bench), 5, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, pid(-1), 4, 0),
        jump(BPF_JMP | BPF_JEQ | BPF_K, 0, zeroVerdict, 0),
        jump(BPF_JMP | BPF_JSET | BPF_K, 0x80000000u, 0, 1),
        ownGroup > 0 ? jump(BPF_JMP | BPF_JEQ | BPF_K, pid(-ownGroup), 0, 1) : statement(BPF_JMP | BPF_JA, 1),
        statement(BPF_RET | BPF_K, allow),
        statement(BPF_RET | BPF_K, refuse),
    };
}

} // namespace

std::string refuseSignalsOutsideGroup(pid_t bench) {
    const pid_t ownGroup = ::getpgrp() == ::getpid() ? ::getpid() : 0;
    FilterProgram filter;
    // Another architecture's calls (i386's through int 0x80 on x86_64) have
    // other numbers: refused whole, as are x32's.
    filter.add(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)));
    filter.add(jump(BPF_JMP | BPF_JEQ | BPF_K, DRVTEST_SIGNAL_FILTER_ARCH, 1, 0));
    filter.add(statement(BPF_RET | BPF_K, refuse));
    filter.add(statement(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)));
#if defined(__x86_64__)
    filter.add(jump(BPF_JMP | BPF_JGE | BPF_K, 0x40000000u, 0, 1)); // __X32_SYSCALL_BIT
    filter.add(statement(BPF_RET | BPF_K, refuse));
#endif
    const std::vector<sock_filter> refused{statement(BPF_RET | BPF_K, refuse)};
    filter.block(SYS_kill, targetCheck(0, bench, ownGroup));
    filter.block(SYS_tkill, targetCheck(0, bench, ownGroup));
    filter.block(SYS_tgkill, targetCheck(0, bench, ownGroup));
    filter.block(SYS_rt_sigqueueinfo, targetCheck(0, bench, ownGroup));
    filter.block(SYS_rt_tgsigqueueinfo, targetCheck(0, bench, ownGroup));
    filter.block(SYS_ptrace, targetCheck(1, bench, ownGroup));
#if defined(SYS_pidfd_open)
    filter.block(SYS_pidfd_open, targetCheck(0, bench, ownGroup));
#endif
#if defined(SYS_pidfd_send_signal)
    // Its target is a descriptor (a pidfd, or a /proc/PID folder opened as
    // a file), which a filter cannot follow.
    filter.block(SYS_pidfd_send_signal, refused);
#endif
    filter.block(SYS_setsid, refused);
    filter.block(SYS_setpgid, refused);
    filter.block(SYS_setrlimit, refused);
    // prlimit64(pid, resource, new, old): reading (new == NULL) is allowed.
    filter.block(SYS_prlimit64, {
                                    statement(BPF_LD | BPF_W | BPF_ABS, argumentLow(2)),
                                    jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 0, 2),
                                    statement(BPF_LD | BPF_W | BPF_ABS, argumentHigh(2)),
                                    jump(BPF_JMP | BPF_JEQ | BPF_K, 0, 1, 0),
                                    statement(BPF_RET | BPF_K, refuse),
                                    statement(BPF_RET | BPF_K, allow),
                                });
    filter.add(statement(BPF_RET | BPF_K, allow));

    auto& instructions = filter.instructions();
    sock_fprog program{static_cast<unsigned short>(instructions.size()), instructions.data()};
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        return std::string("cannot set no_new_privs: ") + std::strerror(errno);
    }
    // Every thread at once: a sanitizer's runtime may have started some.
    if (::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) != 0) {
        return std::string("cannot install the signal filter: ") + std::strerror(errno);
    }
    return {};
}

#else

std::string refuseSignalsOutsideGroup(pid_t) {
    return "no signal filter for this architecture";
}

#endif

} // namespace host
