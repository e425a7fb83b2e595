#pragma once
// The program's standard streams and the terminal or console behind them.

#include <string_view>

namespace platform {

// Whether standard error goes to a terminal (a console), rather than to a
// file or a pipe.
bool standardErrorIsTerminal();

// Makes the console show the program's UTF-8 output as UTF-8 (Windows'
// consoles use a code page of their own otherwise). Nothing on POSIX.
void useUtf8Console();

// On Windows the bench is a GUI program, so Explorer opens no console beside
// its window. Started from a console, it writes its help, version, registry
// edits and failures to that console all the same: standard output and error
// that were not redirected are connected to the parent's console. Does
// nothing elsewhere, or when there is no parent console.
void useParentConsole();

// Writes all of `text` to the descriptor `fd` (the C runtime's), retrying
// after an interruption; stops quietly when the descriptor takes no more.
void writeAll(int fd, std::string_view text);
// One write of what the descriptor takes now: how many bytes, or -1 with
// errno set.
long long writeSome(int fd, std::string_view text);

} // namespace platform
