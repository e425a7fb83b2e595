/*
 * Tests standard error for a terminal and hands text straight to a descriptor, which may take only
 * part of it.
 */
#include "platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

bool standardErrorIsTerminal() {
    return isatty(fileno(stderr)) != 0;
}

void useUtf8Console() {}

void useParentConsole() {}

long long writeSome(int fd, std::string_view text) {
    return ::write(fd, text.data(), text.size());
}

} // namespace platform
