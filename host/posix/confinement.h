#pragma once
// What the component host on Linux puts around itself before it loads a
// component: a memory limit and a filter that keeps the component's signals
// (and those of anything it starts) inside the host's own process group.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace host {

// Lets the process add at most `mebibytes` of address space (RLIMIT_AS, soft
// and hard) to what it has now: a sanitizer's reservations made at start-up
// count against nothing, and a component that asks for more has its
// allocation fail. Empty when done, else the problem.
std::string limitMemory(std::uint64_t mebibytes);

// Installs a seccomp filter (with no_new_privs) that answers EPERM to a
// signal sent to `bench` or to any process group but the host's own (kill,
// tkill, tgkill, rt_sigqueueinfo, rt_tgsigqueueinfo; pidfd_send_signal
// always; pidfd_open and ptrace of the bench), to leaving the group
// (setsid, setpgid) and to setting a resource limit (setrlimit, prlimit64
// with a new value). A positive pid other than the bench's cannot be told
// apart from the host's own children by a filter: a component that finds
// another process of the bench's user (or any, as root) can still signal it.
// Empty when installed, else why not (the host runs on without it).
std::string refuseSignalsOutsideGroup(pid_t bench);

} // namespace host
