#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace emulator {

// A failure the operator can switch on to see how the bench copes with it.
enum class Fault { None, NoLink, PaperOut, FiscalStorage };

inline constexpr std::int32_t defaultOperatorPassword = 1111;
inline constexpr std::uint32_t defaultSerialNumber = 10000001;
inline constexpr std::string_view defaultDeviceInn = "1234567894";

// The component's own settings, kept in its settings file.
struct Settings {
    // Connection, as a driver would be configured for the device.
    std::string port = "COM1";
    std::int32_t speed = 19200;
    std::int32_t timeout = 7500;    // milliseconds
    std::uint32_t deviceNumber = 0; // 0 accepts any device, else its serial number
    // The device itself.
    std::uint32_t serialNumber = defaultSerialNumber;
    std::string inn{defaultDeviceInn};
    std::int32_t operatorPassword = defaultOperatorPassword;
    Fault fault = Fault::None;
    bool lineDelay = false; // imitate the serial link's speed while printing

    bool operator==(const Settings&) const = default;
};

// Connection rules the device applies to every command.
bool isStandardSpeed(std::int64_t speed);
// COM1..COM256 everywhere, and the serial devices /dev/tty... on Linux.
bool isValidPortName(std::string_view port);
bool isValidTimeout(std::int64_t milliseconds);

// The operator password: what the bench's password field can send, a whole
// number of up to ten digits that its 32-bit conversion takes
// (0..2147483647). The settings file, the settings page and the device keep
// to this one rule.
bool isValidOperatorPassword(std::int64_t password);
inline constexpr int operatorPasswordMaxDigits = 10;

std::string_view faultKey(Fault fault);

// Reads the settings file; a missing file, a file that is not a regular file
// of sensible size, or a key whose value does not read or breaks its rule
// gives the default for that key, so a hand-edited file never stops the
// component.
// A file in a folder that others can write to, that another user owns or
// that cannot be reached is neither read nor written:
// settingsFolderProblem() says why, naming the folder (empty when the folder
// is the owner's alone or does not exist yet), and the device refuses every
// command with it (Device::setSettingsProblem).
Settings loadSettings(const std::filesystem::path& file);
std::string settingsFolderProblem(const std::filesystem::path& file);
// Keeps the settings, readable by their owner only (the file holds the
// operator password), changing the values where the file has them so that
// the user's comments, order and other keys stay. False when the file cannot be written or a text value
// holds a control character (it would inject lines into the file).
bool saveSettings(const std::filesystem::path& file, const Settings& settings);

// The bench's folders under the XDG base directories (the component
// registry's lookup), and on Windows the user's local application data
// (state, tape) and roaming application data (settings). Throws
// std::runtime_error when the system has no such folder (no home folder).
std::filesystem::path dataFolder();   // $XDG_DATA_HOME/drvtest
std::filesystem::path configFolder(); // $XDG_CONFIG_HOME/drvtest
std::filesystem::path settingsPath(); // <config>/emulator.ini
std::filesystem::path statePath();    // <data>/emulator-state.txt
std::filesystem::path tapePath();     // <data>/emulator-tape.txt

// The tape's name in the data folder, for the programs that read it.
inline constexpr std::string_view tapeFileName = "emulator-tape.txt";

} // namespace emulator
