#pragma once

#include <filesystem>
#include <optional>

namespace files {

// The bench's folders under the XDG base directories:
// $XDG_CONFIG_HOME/drvtest and $XDG_DATA_HOME/drvtest, with the documented
// defaults ~/.config and ~/.local/share. A relative XDG variable is ignored,
// as the XDG rules say. Nothing when no home folder can be found either.
std::optional<std::filesystem::path> configFolder();
std::optional<std::filesystem::path> dataFolder();

} // namespace files
