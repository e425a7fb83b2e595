#pragma once
// Inside the device files: what their shared part (device_files.cpp) and the
// platform's own (posix/, windows/) give each other.

#include "device_files.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace emulator::detail {

using Step = WriteFaults::Step;

// The fault the disk model puts before a step, if any.
std::error_code ask(WriteFaults& faults, Step step);
// The system's words for a full disk.
std::string noSpace();
// Why a name could not be opened as a device file: a link or something other
// than a file in its place, or the system's reason.
std::string refusalOf(const std::filesystem::path& file, const std::string& systemReason);

} // namespace emulator::detail
