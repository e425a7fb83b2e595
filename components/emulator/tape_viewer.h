#pragma once
// The settings page's way to the tape viewer, drvtest-tape.

#include <QString>

#include <filesystem>

namespace emulator {

// Starts drvtest-tape on the register's data folder, as a process of its
// own that outlives the page, the folder passed as its one argument (never
// through a shell). The program is DRVTEST_TAPE when that names one, else
// drvtest-tape beside this module (the build folder) or in the install
// tree's program folder. Empty when it started; else the reason.
QString startTapeViewer(const std::filesystem::path& folder);

} // namespace emulator
