/*
 * Finds the operator password and compares sent values with it. The lookup tries the environment
 * variable, then the settings file, then the built-in default, and stops at the first source that
 * supplies a value. File text passes through a folder check, a size-limited read, INI parsing and
 * unquoting; a failed check or read yields empty text, which holds no key and so leads to the
 * default. Nothing is cached, so a changed file or variable takes effect on the next call.
 */
#include "bench_settings.h"

#include "input_conversion.h"

#include "automation/error.h"
#include "automation/variant.h"
#include "platform/files/atomic_file.h"
#include "platform/files/ini_file.h"
#include "platform/user_folders.h"

#include <cstdlib>
#include <iostream>
#include <mutex>

namespace driver::bench_settings {

namespace {

// A settings file larger than this is not the bench's: it is not read.
constexpr std::uintmax_t largestFile = 64 * 1024;

// Strips one pair of enclosing quotes; a value without both, or a lone quote character, comes back
// unchanged.
std::string unquoted(std::string_view value) {
    if (value.size() < 2 || value.front() != '"' || value.back() != '"')
        return std::string(value);
    std::string out;
    const auto inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash is dropped only before a quote or another backslash, so "a\"b" gives a"b
        // while "C:\dir" keeps its backslash. The bounds test keeps a final backslash as it is.
        if (inner[i] == '\\' && i + 1 < inner.size() && (inner[i + 1] == '"' || inner[i + 1] == '\\'))
            ++i;
        out += inner[i];
    }
    return out;
}

std::string unreadableCause(const files::FileRead& read) {
    switch (read.status) {
    case files::FileRead::Status::NotRegular:
        return "not a regular file";
    case files::FileRead::Status::TooLarge:
        return "larger than " + std::to_string(largestFile / 1024) + " KiB";
    case files::FileRead::Status::Unreadable:
        return read.reason.empty() ? std::string("cannot be read") : read.reason;
    case files::FileRead::Status::Read:
    case files::FileRead::Status::Missing:
        break;
    }
    // Reached for Read and Missing, which are not failures to explain.
    return {};
}

// The operator would otherwise wonder why the password they set is not used;
// the window asks for the settings on every opening, so each file and cause
// is told once.
void reportUnreadable(const std::filesystem::path& file, const std::string& cause) {
    static std::mutex guard;
    static std::string lastReported;
    const std::string line = "drvtest: the bench settings file " + file.string() + " is not read (" + cause +
                             "); the operator password is the default";
    // The lock covers both the comparison and the update, so two threads with the same line cannot
    // both find it new.
    const std::lock_guard lock(guard);
    if (line == lastReported)
        return;
    lastReported = line;
    std::cerr << line << std::endl;
}

// The settings file's text; empty when it is missing, and reported when it
// is there but cannot be read.
std::string settingsText(const std::filesystem::path& file) {
    // The folder is judged before the file is opened: on either of these two answers the file's
    // content is never used, whatever it holds.
    if (const auto safety = files::folderSafety(file.parent_path());
        safety == files::FolderSafety::WritableByOthers || safety == files::FolderSafety::OwnedByOther) {
        reportUnreadable(file, safety == files::FolderSafety::WritableByOthers
                                   ? "its folder can be written by other users"
                                   : "its folder belongs to another user");
        return {};
    }
    auto read = files::readRegularFile(file, largestFile);
    if (read.status == files::FileRead::Status::Read)
        return std::move(read.content);
    // A missing file gives the same empty text, but silently.
    if (read.status != files::FileRead::Status::Missing)
        reportUnreadable(file, unreadableCause(read));
    return {};
}

} // namespace

std::filesystem::path settingsFilePath() {
    // An empty folder stays an empty path; appending the name would give a relative path that
    // depends on the current directory.
    const auto folder = platform::benchSettingsFolder();
    return folder.empty() ? folder : folder / "drvtest.ini";
}

std::string iniValue(std::string_view text, std::string_view section, std::string_view key, bool& found) {
    const auto value = files::IniFile::parse(text).value(section, key);
    // Tells an absent key from one with an empty value, since both return an empty string.
    found = value.has_value();
    return value ? unquoted(*value) : std::string();
}

ConfiguredPassword configuredOperatorPassword() {
    // A variable that is set but empty counts as unset and falls through to the file.
    if (const char* fromEnvironment = std::getenv(operatorPasswordVariable);
        fromEnvironment && *fromEnvironment)
        return {automation::fromUtf8(fromEnvironment), operatorPasswordVariable};
    const auto file = settingsFilePath();
    bool found = false;
    // With no settings path nothing is read and `found` stays false, which selects the default
    // below.
    const auto value = file.empty()
                           ? std::string()
                           : iniValue(settingsText(file), operatorSection, operatorPasswordKey, found);
    if (found)
        return {automation::fromUtf8(value), file.string()};
    return {std::u16string(defaultOperatorPassword), {}};
}

std::u16string operatorPassword() {
    return configuredOperatorPassword().value;
}

} // namespace driver::bench_settings

namespace driver::bench_settings {

bool isOperatorPassword(const automation::Variant& sent) {
    const auto configured = operatorPassword();
    // Text must match exactly and is never compared as a number: against a configured 42, the text
    // "42" matches and " 42" does not.
    if (sent.kind() == automation::VarKind::Text)
        return automation::toText(sent) == configured;
    std::int32_t number = 0;
    if (!ParseInteger(configured, number))
        return false;
    try {
        // Compared in 64 bits, so a sent number beyond the 32-bit range is not cut down to a false
        // match. A value that does not convert throws and counts as different.
        return automation::toInt64(sent) == number;
    } catch (const automation::Error&) {
        return false;
    }
}

std::u16string passwordDifferentFrom(std::u16string_view configured) {
    std::int32_t number = 0;
    const bool numeric = ParseInteger(configured, number);
    // "0" gives "1", while "42" and "abc" both give "0". A non-numeric password also differs from
    // "0" as text.
    return numeric && number == 0 ? u"1" : u"0";
}

} // namespace driver::bench_settings
