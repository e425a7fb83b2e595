#pragma once

#include "automation/variant.h"

#include <filesystem>
#include <string>
#include <string_view>

// Settings of the bench itself (not of the driver component, whose connection
// settings live in the component). Read without Qt, so the window and the
// headless runner start from the same values.
namespace driver::bench_settings {

// The operator password the shift report starts with when nothing else is set.
inline constexpr std::u16string_view defaultOperatorPassword = u"1111";
// `password` in the `[operator]` section of the settings file.
inline constexpr std::string_view operatorSection = "operator";
inline constexpr std::string_view operatorPasswordKey = "password";
inline constexpr const char* operatorPasswordVariable = "DRVTEST_OPERATOR_PASSWORD";

// $XDG_CONFIG_HOME/drvtest/drvtest.ini (~/.config when XDG_CONFIG_HOME is
// unset or relative; %LOCALAPPDATA% on Windows).
std::filesystem::path settingsFilePath();

// The operator password: the environment variable when set and not empty,
// else the settings file's value (even an empty one), else the default. A
// missing file counts as no value; so does a file that is there but cannot
// be read (not a regular file, too large, refused), after one line on stderr
// naming the file and the cause. It is a secret: callers show it masked and
// never log it.
std::u16string operatorPassword();

// Whether a value sent as the operator password is the configured one: the
// same text, or, sent as a number, the same number.
bool isOperatorPassword(const automation::Variant& sent);
// A password sure to differ from `configured` both as text and as the
// number the driver reads: "1" when `configured` reads as 0, else "0".
// Numeric, so that it passes the password field's check.
std::u16string passwordDifferentFrom(std::u16string_view configured);

// The operator password with where it was set: the environment variable's
// name, the settings file's path, or empty for the default.
struct ConfiguredPassword {
    std::u16string value;
    std::string origin;
};
ConfiguredPassword configuredOperatorPassword();

// The value of `key` in `[section]` of INI text, as the bench's settings file
// holds it: blanks around keys and values are dropped, a value in double
// quotes is taken without them (with \" and \\ inside), lines starting with
// ';' or '#' are comments, sections and keys ignore ASCII case. Empty when
// the key is absent; `found` tells.
std::string iniValue(std::string_view text, std::string_view section, std::string_view key, bool& found);

} // namespace driver::bench_settings
