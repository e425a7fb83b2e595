#pragma once
// How the platform names a serial port besides COM1..COM256, which every
// platform's device takes.

#include <string_view>

namespace platform {

// Whether serial ports are also named as device files (POSIX: /dev/ttyS0,
// /dev/ttyUSB0...; Windows: no, only COMn).
bool hasSerialDeviceFiles();

// Whether `port` names a serial device file.
bool isSerialDeviceFile(std::string_view port);

} // namespace platform
