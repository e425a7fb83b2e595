/*
 * Sends a whole text to a descriptor by repeating single writes, dropping from the front whatever
 * each one took.
 */
#include "platform/console.h"

#include <cerrno>

namespace platform {

void writeAll(int fd, std::string_view text) {
    while (!text.empty()) {
        const long long written = writeSome(fd, text);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text.remove_prefix(static_cast<std::size_t>(written));
    }
}

} // namespace platform
