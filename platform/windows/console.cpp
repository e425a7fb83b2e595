#include "platform/console.h"
#include "platform/windows/windows_api.h"

#include <io.h>

#include <cstdio>
#include <iostream>

namespace platform {

namespace {

// A handle the parent gave on purpose (a pipe, a file) is kept.
bool redirected(DWORD which) {
    const HANDLE handle = GetStdHandle(which);
    if (handle == nullptr || handle == INVALID_HANDLE_VALUE)
        return false;
    const DWORD type = GetFileType(handle);
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE;
}

} // namespace

bool standardErrorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

void useUtf8Console() {
    SetConsoleOutputCP(CP_UTF8);
}

void useParentConsole() {
    const bool output = redirected(STD_OUTPUT_HANDLE);
    const bool errors = redirected(STD_ERROR_HANDLE);
    if ((output && errors) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The console speaks UTF-8, as the bench writes.
    useUtf8Console();
    if (!output && std::freopen("CONOUT$", "w", stdout) != nullptr)
        std::cout.clear();
    if (!errors && std::freopen("CONOUT$", "w", stderr) != nullptr)
        std::cerr.clear();
}

long long writeSome(int fd, std::string_view text) {
    return ::_write(fd, text.data(), static_cast<unsigned>(text.size()));
}

} // namespace platform
