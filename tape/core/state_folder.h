#pragma once
// Which register's tape the viewer shows. Plain C++, no Qt.

#include <filesystem>
#include <optional>
#include <string>

namespace tape {

struct ChosenFolder {
    std::filesystem::path folder; // the register's data folder, where its tape is
    std::string problem;          // why none could be chosen; empty when one was
};

// The folder named on the command line: a register's data folder (where
// the emulator keeps its state and tape), or a register drvtest-run kept
// (--keep-device), whose data folder is data/drvtest in it. Without a name,
// the default register's: the emulator's own rule (XDG_DATA_HOME/drvtest, or
// the user's local application data on Windows). A named folder must be
// there.
ChosenFolder chooseStateFolder(const std::optional<std::filesystem::path>& named);

// The tape in a register's data folder.
std::filesystem::path tapeFileIn(const std::filesystem::path& folder);

} // namespace tape
