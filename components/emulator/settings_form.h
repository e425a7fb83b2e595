#pragma once
// The settings page's fields and their rules, without any toolkit: the Qt
// page and the native Windows dialog show the same fields and accept or
// refuse them alike. Texts are UTF-8.

#include "settings.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace emulator {

// The serial speeds offered, and the faults with their titles, in the order
// the page lists them.
inline constexpr std::array<std::int32_t, 8> offeredSpeeds{1200,  2400,  4800,  9600,
                                                           19200, 38400, 57600, 115200};
inline constexpr std::array<Fault, 4> offeredFaults{Fault::None, Fault::NoLink, Fault::PaperOut,
                                                    Fault::FiscalStorage};
const char* faultTitle(Fault fault);

// Digits the digit-only fields take at most.
inline constexpr int maxSerialDigits = 10;
inline constexpr int maxDeviceNumberDigits = 10;
inline constexpr int maxInnDigits = 12;

// What the page's fields hold.
struct SettingsForm {
    std::string port;
    std::int32_t speed = 0;
    std::string timeout; // milliseconds
    std::string deviceNumber;
    std::string serial;
    std::string inn;
    std::string password;
    Fault fault = Fault::None;
    bool lineDelay = false;
};

enum class FormField { Port, Speed, Timeout, DeviceNumber, Serial, Inn, Password };

struct FormRefusal {
    FormField field; // to focus
    std::string reason;
};

// The fields showing the settings (a speed not offered shows the default).
SettingsForm formOf(const Settings& settings);

// The settings the fields hold, on top of `current`; or the first field
// refused and why.
struct FormReading {
    std::optional<Settings> settings;
    std::optional<FormRefusal> refusal;
};
FormReading readForm(const SettingsForm& form, const Settings& current);

} // namespace emulator
