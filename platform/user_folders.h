#pragma once
// The user's folders the bench keeps its files in, each ending in "drvtest".
//
// POSIX: the XDG base directories, $XDG_CONFIG_HOME/drvtest and
// $XDG_DATA_HOME/drvtest, with the documented defaults ~/.config and
// ~/.local/share (the home folder from $HOME, else the user database). A
// relative XDG variable is ignored, as the XDG rules say.
//
// Windows: %XDG_CONFIG_HOME%\drvtest and %XDG_DATA_HOME%\drvtest when they are
// set (a test's own folders), else the known folders: roaming application
// data for the settings, local application data for the data.

#include <filesystem>
#include <optional>

namespace platform {

// Nothing when the platform cannot name the folder (no home folder, no
// known folder).
std::optional<std::filesystem::path> configFolder();
std::optional<std::filesystem::path> dataFolder();

// The folder of the bench's own settings file (drvtest.ini): configFolder()
// on POSIX; Windows: %LOCALAPPDATA%\drvtest (.\drvtest without it). Empty
// when there is none.
std::filesystem::path benchSettingsFolder();

} // namespace platform
