/*
 * Gives strerror's text for an errno value, copied into a string.
 */
#include "platform/system_error.h"

#include <cstring>

namespace platform {

std::string systemMessage(unsigned long code) {
    return std::strerror(static_cast<int>(code));
}

} // namespace platform
