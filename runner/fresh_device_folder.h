#pragma once
// The platform's part of a fresh register (runner/posix/fresh_device.cpp,
// runner/windows/fresh_device.cpp): a private folder named by the process that
// made it, locked while that process uses it, and the sweep of the folders
// that killed runs left behind.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace runner::device_folder {

// "drvtest-device-<process number>-XXXXXX".
inline constexpr std::string_view prefix = "drvtest-device-";

// The process that made a folder named as make() names it; none for any
// other name.
std::optional<std::uint32_t> makerOf(std::string_view name);

struct LockedFolder {
    std::filesystem::path path; // empty once removed
    // POSIX: the folder's descriptor, flock()ed; Windows: the folder's
    // handle, opened without letting anyone delete or rename it.
    std::intptr_t lock = -1;
    bool kept = false; // --keep-device: the folder stays after the run
};

// Where fresh registers are made (fresh_device.h: freshDeviceParent()).
std::filesystem::path parent();

// Makes a new folder in `parent` that only this user can enter, named by
// this process, and locks it. Throws FreshDeviceError; `what` (the option)
// begins its message.
LockedFolder make(const std::filesystem::path& parent, const std::string& what);

// The folder --keep-device names (fresh_device.h: FreshDevice::make),
// checked, made when it is not there, and locked; it stays after the run.
// Throws FreshDeviceError. Windows: refused.
LockedFolder keep(const std::filesystem::path& named, const std::string& what);

// Removes the folder and all in it (a kept one stays), never through a
// link, then lets its lock go. Safe to call again.
void remove(LockedFolder& folder) noexcept;

// Removes the folders that killed runs left in `parent` (fresh_device.h:
// sweepStaleFreshDevices()).
void sweepStale(const std::filesystem::path& parent);

} // namespace runner::device_folder
