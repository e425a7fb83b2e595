/*
 * Reports that there are no serial device files here, whatever the name.
 */
#include "platform/serial_ports.h"

namespace platform {

bool hasSerialDeviceFiles() {
    return false;
}

bool isSerialDeviceFile(std::string_view) {
    return false;
}

} // namespace platform
