/*
 * Judges a port by its name alone: bare /dev/tty, 8 characters long, is refused.
 */
#include "platform/serial_ports.h"

namespace platform {

bool hasSerialDeviceFiles() {
    return true;
}

bool isSerialDeviceFile(std::string_view port) {
    return port.starts_with("/dev/tty") && port.size() > 8;
}

} // namespace platform
