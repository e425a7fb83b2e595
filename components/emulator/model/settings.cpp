#include "settings.h"

#include "automation/files/atomic_file.h"
#include "automation/files/ini_file.h"
#include "automation/files/xdg_folders.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <optional>
#include <sstream>

namespace emulator {
namespace fs = std::filesystem;

namespace {

constexpr std::array<std::int64_t, 8> standardSpeeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr std::array<std::pair<Fault, std::string_view>, 4> faultKeys{{
    {Fault::None, "none"},
    {Fault::NoLink, "no-link"},
    {Fault::PaperOut, "paper-out"},
    {Fault::FiscalStorage, "fiscal-storage"},
}};

// The emulator's keys each live in one section; a hand-edited file may have
// moved one, so a key is looked up in whichever section holds it.
std::optional<std::string> valueOf(const files::IniFile& ini, std::string_view key) {
    for (const auto& entry : ini.entries()) {
        if (files::sameAsciiText(entry.key, key)) {
            return entry.value;
        }
    }
    return std::nullopt;
}

template <typename T> void readNumber(const files::IniFile& ini, const char* key, T& out) {
    const auto found = valueOf(ini, key);
    if (!found) {
        return;
    }
    T value{};
    const auto& text = *found;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec == std::errc{} && result.ptr == text.data() + text.size()) {
        out = value;
    }
}

// Without a home folder the files go below the working folder.
fs::path orWorkingFolder(const std::optional<fs::path>& folder, const char* defaultUnderHome) {
    return folder.value_or(fs::path(".") / defaultUnderHome / "drvtest");
}

} // namespace

bool isStandardSpeed(std::int64_t speed) {
    return std::find(standardSpeeds.begin(), standardSpeeds.end(), speed) != standardSpeeds.end();
}

bool isValidPortName(std::string_view port) {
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
    const auto content = files::readWholeFile(file);
    if (!content) {
        return settings;
    }
    // Lines that do not read are skipped: a hand-edited file never stops the component.
    const auto ini = files::IniFile::parse(*content);
    if (auto port = valueOf(ini, "port")) {
        settings.port = *port;
    }
    readNumber(ini, "speed", settings.speed);
    readNumber(ini, "timeout", settings.timeout);
    readNumber(ini, "device", settings.deviceNumber);
    readNumber(ini, "serial", settings.serialNumber);
    if (auto inn = valueOf(ini, "inn")) {
        settings.inn = *inn;
    }
    readNumber(ini, "operatorPassword", settings.operatorPassword);
    const auto fault = valueOf(ini, "fault");
    for (const auto& [f, key] : faultKeys) {
        if (fault == key) {
            settings.fault = f;
        }
    }
    int delay = settings.lineDelay ? 1 : 0;
    readNumber(ini, "lineDelay", delay);
    settings.lineDelay = delay != 0;
    return settings;
}

bool saveSettings(const fs::path& file, const Settings& s) {
    // Starts from what is there, so that the user's comments stay.
    auto ini = files::IniFile::parse(files::readWholeFile(file).value_or(""));
    const auto put = [&](std::string_view section, std::string_view key, const auto& value) {
        std::ostringstream text;
        text << value;
        ini.set(section, key, text.str());
    };
    put("connection", "port", s.port);
    put("connection", "speed", s.speed);
    put("connection", "timeout", s.timeout);
    put("connection", "device", s.deviceNumber);
    put("device", "serial", s.serialNumber);
    put("device", "inn", s.inn);
    put("device", "operatorPassword", s.operatorPassword);
    put("device", "fault", faultKey(s.fault));
    put("device", "lineDelay", s.lineDelay ? 1 : 0);
    return files::writeFileAtomically(file, ini.text());
}

fs::path dataFolder() {
    return orWorkingFolder(files::dataFolder(), ".local/share");
}
fs::path configFolder() {
    return orWorkingFolder(files::configFolder(), ".config");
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
