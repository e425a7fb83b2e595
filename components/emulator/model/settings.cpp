/*
 * Turns the settings file into a Settings value and back, and holds the rules that single values
 * are checked against. Loading starts from the defaults and replaces a field only when its key has
 * a usable value, so bad input costs one setting and not the whole file. Saving reads the same
 * file again and changes values inside it instead of writing a fresh one. Both directions go
 * through readSettingsFile and the folder check, and share one table for the fault words. The path
 * functions at the end supply the file locations under the user's configuration and data folders.
 */
#include "settings.h"

#include "checks.h"
#include "platform/files/atomic_file.h"
#include "platform/files/ini_file.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdlib>
#include <limits>
#include <optional>
#include <stdexcept>

#include "platform/serial_ports.h"
#include "platform/user_folders.h"

namespace emulator {
namespace fs = std::filesystem;

namespace {

// Far above any real settings file; a larger one is not read.
constexpr std::uintmax_t maxSettingsFileBytes = 64 * 1024;

constexpr std::array<std::int64_t, 8> standardSpeeds{1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

// Read in both directions: faultKey() finds the word to save, loadSettings() finds the fault for a
// word. A new Fault needs a row here, or it is saved as "none" and lost on the next load.
constexpr std::array<std::pair<Fault, std::string_view>, 4> faultKeys{{
    {Fault::None, "none"},
    {Fault::NoLink, "no-link"},
    {Fault::PaperOut, "paper-out"},
    {Fault::FiscalStorage, "fiscal-storage"},
}};

// Where each key is written. The reader takes a key in any section (files
// written by hand often have none), so a moved key still counts.
constexpr std::string_view connectionSection = "connection";
constexpr std::string_view deviceSection = "device";

// The value of the key's last entry, wherever it stands.
std::optional<std::string> valueOf(const std::vector<files::IniFile::Entry>& entries, std::string_view key) {
    // Searching from the back makes the last of several equal keys win, in whichever section it
    // stands.
    const auto it = std::find_if(entries.rbegin(), entries.rend(), [&](const files::IniFile::Entry& entry) {
        return files::sameAsciiText(entry.key, key);
    });
    return it == entries.rend() ? std::nullopt : std::optional(it->value);
}

// Leaves out untouched unless the whole text is one number that fits T, so the caller's default
// survives. For example, "9600" is taken, while "9600x", an empty value, a number too large for T,
// or "-1" for an unsigned field is not.
template <typename T>
void readNumber(const std::vector<files::IniFile::Entry>& entries, std::string_view key, T& out) {
    const auto text = valueOf(entries, key);
    if (!text) {
        return;
    }
    T value{};
    const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
    if (result.ec == std::errc{} && result.ptr == text->data() + text->size()) {
        out = value;
    }
}

// Sets the key where the file already has it, else in its own section; a
// line whose value stays is left as the user wrote it.
void keep(files::IniFile& file, std::string_view section, std::string_view key, std::string_view value) {
    const auto entries = file.entries();
    // The same backward search as in valueOf(), so the entry compared here is the one a load would
    // use.
    const auto it = std::find_if(entries.rbegin(), entries.rend(), [&](const files::IniFile::Entry& entry) {
        return files::sameAsciiText(entry.key, key);
    });
    if (it == entries.rend()) {
        file.set(section, key, value);
    } else if (it->value != value) {
        file.set(it->section, key, value);
    }
}

// Every failure, from a refused folder to an oversized file, comes back as an empty IniFile.
// Lookups then find nothing and the defaults stay, but a caller that needs the reason has to ask
// settingsFolderProblem() itself.
files::IniFile readSettingsFile(const fs::path& file) {
    if (!settingsFolderProblem(file).empty()) {
        return files::IniFile();
    }
    const auto read = files::readRegularFile(file, maxSettingsFileBytes);
    return read.status == files::FileRead::Status::Read ? files::IniFile::parse(read.content)
                                                        : files::IniFile();
}

// The bench's own folders, the same as the component registry's.
fs::path benchFolder(const std::optional<fs::path>& folder) {
    if (!folder) {
        throw std::runtime_error("cannot find the user's home folder for the emulator's files");
    }
    return *folder;
}

} // namespace

// Takes 64 bits so that a value can be tested before it is narrowed: 2147483647 passes, 2147483648
// and -1 do not.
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
    // The prefix matches in either case. Requiring more than three characters means digits is
    // never empty, which digits.front() below relies on. "com7" and "COM256" pass; "COM0",
    // "COM01", "COM257" and "COM1x" do not.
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
    return platform::isSerialDeviceFile(port);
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
    const auto values = readSettingsFile(file).entries();
    if (const auto port = valueOf(values, "port"); port && !hasControlCharacters(*port)) {
        settings.port = *port;
    }
    readNumber(values, "speed", settings.speed);
    readNumber(values, "timeout", settings.timeout);
    readNumber(values, "device", settings.deviceNumber);
    readNumber(values, "serial", settings.serialNumber);
    if (const auto inn = valueOf(values, "inn"); inn && hasValidInnCheckDigits(*inn)) {
        settings.inn = *inn;
    }
    // Starting from the default lets a missing or unreadable value pass the check unchanged. A
    // number such as -1 does read, and is stopped by the check before the cast.
    std::int64_t password = settings.operatorPassword;
    readNumber(values, "operatorPassword", password);
    if (isValidOperatorPassword(password)) {
        settings.operatorPassword = static_cast<std::int32_t>(password);
    }
    // A missing key leaves the optional empty, which equals no table word, so the fault stays
    // None, as it does for an unknown word.
    const auto fault = valueOf(values, "fault");
    for (const auto& [f, key] : faultKeys) {
        if (fault == key) {
            settings.fault = f;
        }
    }
    // Read as a number, so any non-zero value switches the delay on, while a word such as "yes"
    // does not read and keeps the default.
    int delay = settings.lineDelay ? 1 : 0;
    readNumber(values, "lineDelay", delay);
    settings.lineDelay = delay != 0;
    return settings;
}

// An empty result is what lets reading and writing go ahead. A FolderSafety value without its own
// case would also end in that empty result, so a new one must be placed here deliberately.
std::string settingsFolderProblem(const fs::path& file) {
    const fs::path folder = file.parent_path();
    switch (files::folderSafety(folder)) {
    case files::FolderSafety::WritableByOthers:
        return "в папку настроек " + folder.string() +
               " могут писать другие пользователи; настройки не используются, пока она не станет только "
               "вашей "
               "(chmod 700)";
    case files::FolderSafety::OwnedByOther:
        return "папка настроек " + folder.string() + " принадлежит другому пользователю";
    case files::FolderSafety::NotAFolder:
    case files::FolderSafety::Unreachable:
        return "папка настроек " + folder.string() + " недоступна";
    case files::FolderSafety::Safe:
    case files::FolderSafety::Missing: // no settings yet: the defaults
        break;
    }
    return {};
}

bool saveSettings(const fs::path& file, const Settings& s) {
    // The folder is tested here too because readSettingsFile() shows a refused folder only as an
    // empty file, and the write below would then go ahead.
    if (hasControlCharacters(s.port) || hasControlCharacters(s.inn) || !settingsFolderProblem(file).empty()) {
        return false;
    }
    // Changes the values in the file as it stands, so the user's comments,
    // order and other keys stay.
    files::IniFile ini = readSettingsFile(file);
    keep(ini, connectionSection, "port", s.port);
    keep(ini, connectionSection, "speed", std::to_string(s.speed));
    keep(ini, connectionSection, "timeout", std::to_string(s.timeout));
    keep(ini, connectionSection, "device", std::to_string(s.deviceNumber));
    keep(ini, deviceSection, "serial", std::to_string(s.serialNumber));
    keep(ini, deviceSection, "inn", s.inn);
    keep(ini, deviceSection, "operatorPassword", std::to_string(s.operatorPassword));
    keep(ini, deviceSection, "fault", faultKey(s.fault));
    keep(ini, deviceSection, "lineDelay", s.lineDelay ? "1" : "0");
    return files::writeFileAtomically(file, ini.text());
}

// Lets benchFolder()'s exception through, as configFolder() does, so the three path functions
// below can throw as well.
fs::path dataFolder() {
    return benchFolder(platform::dataFolder());
}
fs::path configFolder() {
    return benchFolder(platform::configFolder());
}
fs::path settingsPath() {
    return configFolder() / "emulator.ini";
}
fs::path statePath() {
    return dataFolder() / "emulator-state.txt";
}
fs::path tapePath() {
    return dataFolder() / tapeFileName;
}

} // namespace emulator
