/*
 * Asks /proc and sysconf about the process and its machine, and turns a failed query into an empty
 * path or 0 instead of an error.
 */
#include "platform/process.h"

#include <unistd.h>

#include <cstdlib>
#include <system_error>

namespace platform {

std::filesystem::path runningProgram() {
    std::error_code ec;
    std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
}

std::uint64_t physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure; both values are checked before the casts, which would turn it
    // into a huge number.
    return pages > 0 && pageSize > 0
               ? static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize)
               : 0;
}

void setEnvironmentVariable(const char* name, const char* value, bool replaces) {
    ::setenv(name, value, replaces ? 1 : 0);
}

void unsetEnvironmentVariable(const char* name) {
    ::unsetenv(name);
}

} // namespace platform
