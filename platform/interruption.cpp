/*
 * Finds a signal's name by searching the platform's list, with a general phrase for unlisted
 * numbers.
 */
#include "platform/interruption.h"

namespace platform {

const char* interruptionSignalName(int signal) {
    for (const auto& [number, name] : interruptionSignals()) {
        if (number == signal) {
            return name;
        }
    }
    return "a signal";
}

} // namespace platform
