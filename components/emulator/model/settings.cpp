#include "settings.h"

#include "atomic_file.h"
#include "checks.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>

namespace emulator {
namespace fs = std::filesystem;

namespace {

// Far above any real settings file; a larger one is not read.
constexpr std::uintmax_t maxSettingsFileBytes = 64 * 1024;

constexpr std::array<std::int64_t, 8> standardSpeeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr std::array<std::pair<Fault, std::string_view>, 4> faultKeys{{
    {Fault::None, "none"},
    {Fault::NoLink, "no-link"},
    {Fault::PaperOut, "paper-out"},
    {Fault::FiscalStorage, "fiscal-storage"},
}};

template <typename T>
void readNumber(const std::map<std::string, std::string>& values, const char* key, T& out) {
    const auto it = values.find(key);
    if (it == values.end()) {
        return;
    }
    T value{};
    const auto& text = it->second;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc{} && result.ptr == text.data() + text.size()) {
        out = value;
    }
}

std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(first, text.find_last_not_of(" \t\r") - first + 1));
}

fs::path baseFolder(const char* variable, const char* fallbackUnderHome) {
    const char* value = std::getenv(variable);
    if (value && *value) {
        return fs::path(value);
    }
    const char* home = std::getenv("HOME");
    return fs::path(home ? home : ".") / fallbackUnderHome;
}

} // namespace

bool isValidOperatorPassword(std::int64_t password) {
    return password >= 0 && password <= std::numeric_limits<std::int32_t>::max();
}

bool isStandardSpeed(std::int64_t speed) {
    return std::find(standardSpeeds.begin(), standardSpeeds.end(), speed) != standardSpeeds.end();
}

bool isValidPortName(std::string_view port) {
    if (hasControlCharacters(port)) {
        return false;
    }
    if (port.size() > 3 && std::equal(port.begin(), port.begin() + 3, "COM", [](char a, char b) {
            return std::toupper(static_cast<unsigned char>(a)) == b;
        })) {
        int number = 0;
        const auto digits = port.substr(3);
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
        return result.ec == std::errc{} && result.ptr == digits.data() + digits.size() &&
               digits.front() != '0' && number >= 1 && number <= 256;
    }
    // Serial devices on Linux, e.g. /dev/ttyS0 or /dev/ttyUSB0.
    return port.starts_with("/dev/tty") && port.size() > 8;
}

bool isValidTimeout(std::int64_t milliseconds) {
    return milliseconds >= 1 && milliseconds <= 60000;
}

std::string_view faultKey(Fault fault) {
    for (const auto& [f, key] : faultKeys) {
        if (f == fault) {
            return key;
        }
    }
    return "none";
}

Settings loadSettings(const fs::path& file) {
    Settings settings;
    const auto read = readRegularFile(file, maxSettingsFileBytes);
    if (read.status != FileRead::Status::Read) {
        return settings;
    }
    std::map<std::string, std::string> values;
    std::istringstream in(read.content);
    std::string line;
    while (std::getline(in, line)) {
        const auto eq = line.find('=');
        if (eq != std::string::npos && !line.starts_with('#') && !line.starts_with(';')) {
            values[trim(std::string_view(line).substr(0, eq))] = trim(std::string_view(line).substr(eq + 1));
        }
    }
    if (values.count("port") && !hasControlCharacters(values["port"])) {
        settings.port = values["port"];
    }
    readNumber(values, "speed", settings.speed);
    readNumber(values, "timeout", settings.timeout);
    readNumber(values, "device", settings.deviceNumber);
    readNumber(values, "serial", settings.serialNumber);
    if (values.count("inn") && hasValidInnCheckDigits(values["inn"])) {
        settings.inn = values["inn"];
    }
    std::int64_t password = settings.operatorPassword;
    readNumber(values, "operatorPassword", password);
    if (isValidOperatorPassword(password)) {
        settings.operatorPassword = static_cast<std::int32_t>(password);
    }
    for (const auto& [fault, key] : faultKeys) {
        if (values["fault"] == key) {
            settings.fault = fault;
        }
    }
    int delay = settings.lineDelay ? 1 : 0;
    readNumber(values, "lineDelay", delay);
    settings.lineDelay = delay != 0;
    return settings;
}

bool saveSettings(const fs::path& file, const Settings& s) {
    if (hasControlCharacters(s.port) || hasControlCharacters(s.inn)) {
        return false;
    }
    std::ostringstream out;
    out << "[connection]\n"
        << "port=" << s.port << "\nspeed=" << s.speed << "\ntimeout=" << s.timeout
        << "\ndevice=" << s.deviceNumber << "\n\n[device]\n"
        << "serial=" << s.serialNumber << "\ninn=" << s.inn << "\noperatorPassword=" << s.operatorPassword
        << "\nfault=" << faultKey(s.fault) << "\nlineDelay=" << (s.lineDelay ? 1 : 0) << '\n';
    return writeFileAtomically(file, out.str());
}

fs::path dataFolder() {
    return baseFolder("XDG_DATA_HOME", ".local/share") / "drvtest";
}
fs::path configFolder() {
    return baseFolder("XDG_CONFIG_HOME", ".config") / "drvtest";
}
fs::path settingsPath() {
    return configFolder() / "emulator.ini";
}
fs::path statePath() {
    return dataFolder() / "emulator-state.txt";
}
fs::path tapePath() {
    return dataFolder() / "emulator-tape.txt";
}

} // namespace emulator
