#include "console.h"

#ifdef _WIN32
#include <windows.h>

#include <cstdio>
#include <iostream>
#endif

namespace app {

#ifdef _WIN32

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

void useParentConsole() {
    const bool output = redirected(STD_OUTPUT_HANDLE);
    const bool errors = redirected(STD_ERROR_HANDLE);
    if ((output && errors) || !AttachConsole(ATTACH_PARENT_PROCESS))
        return;
    // The console speaks UTF-8, as the bench writes.
    SetConsoleOutputCP(CP_UTF8);
    if (!output && std::freopen("CONOUT$", "w", stdout) != nullptr)
        std::cout.clear();
    if (!errors && std::freopen("CONOUT$", "w", stderr) != nullptr)
        std::cerr.clear();
}

#else

void useParentConsole() {}

#endif

} // namespace app
