#pragma once
// The running program and the machine it runs on.

#include <cstdint>
#include <filesystem>

namespace platform {

// The running program's own file (/proc/self/exe; Windows: its module
// file); empty when the system does not say.
std::filesystem::path runningProgram();

// The machine's physical memory in bytes; 0 when the system does not say.
std::uint64_t physicalMemoryBytes();

// Sets an environment variable of this process; an existing value is kept
// unless `replaces`.
void setEnvironmentVariable(const char* name, const char* value, bool replaces);
// Removes an environment variable of this process (nothing when it is not
// set).
void unsetEnvironmentVariable(const char* name);

} // namespace platform
