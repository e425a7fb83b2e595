#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace driver {

class DriverObject;

// The connection settings the bench keeps for the component and pushes into
// it before every command.
struct TCOM {
    std::u16string NamePort = u"COM1";
    std::uint32_t SpeedPort = 19200;
    std::uint32_t TimeOut = 7500;
    std::uint32_t NumKKM = 0;

    bool operator==(const TCOM&) const = default;
};

// Reads the four settings from the component into `settings`, one field after
// the other: the port as text, the numbers as 64-bit integers of which the low
// 32 bits are kept. Throws on the first failing read; the fields read before
// it keep their new values.
void readConnection(DriverObject& driver, TCOM& settings);

// Told the position (0, 1, 2, ...) of each driver access of a sequence just
// before it is made, for callers that report where a failure happened.
using StepObserver = std::function<void(int position)>;

// Puts the four settings, each by reference to the field of `settings`.
void pushConnection(DriverObject& driver, TCOM& settings, const StepObserver& beforeEach = {});

} // namespace driver
