#pragma once

#include <QString>

// Settings of the bench itself (not of the driver component, whose connection
// settings live in the component).
namespace frames::bench_settings {

// The operator password the shift report starts with when nothing else is set.
inline constexpr auto defaultOperatorPassword = "1111";
inline constexpr auto operatorPasswordKey = "operator/password";
inline constexpr auto operatorPasswordVariable = "DRVTEST_OPERATOR_PASSWORD";

// $XDG_CONFIG_HOME/drvtest/drvtest.ini (or its platform equivalent).
QString settingsFilePath();

// The operator password: the environment variable when set, else the
// settings file's value, else the default. It is a secret: callers show it
// masked and never log it.
QString operatorPassword();

} // namespace frames::bench_settings
