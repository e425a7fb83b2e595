/*
 * Answers questions about the running program and its machine, and edits the process's
 * environment.
 */
#include "platform/process.h"
#include "platform/windows/windows_api.h"

#include <cstdlib>
#include <string>

namespace platform {

std::filesystem::path runningProgram() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0) {
            return {};
        }
        // A truncated path returns the full buffer size, so only a smaller length proves that the
        // path fitted; otherwise the buffer doubles, from 260 to 520 and on.
        if (length < file.size()) {
            file.resize(length);
            return file;
        }
        file.resize(file.size() * 2);
    }
}

std::uint64_t physicalMemoryBytes() {
    MEMORYSTATUSEX memory{};
    memory.dwLength = sizeof memory;
    return GlobalMemoryStatusEx(&memory) ? memory.ullTotalPhys : 0;
}

void setEnvironmentVariable(const char* name, const char* value, bool replaces) {
    // Without `replaces` a non-empty value stays, while an empty one counts as unset.
    const char* old = std::getenv(name);
    if (replaces || old == nullptr || *old == '\0')
        ::_putenv_s(name, value);
}

void unsetEnvironmentVariable(const char* name) {
    // An empty value removes the variable from the C runtime's environment
    // and the process's.
    ::_putenv_s(name, "");
}

} // namespace platform
