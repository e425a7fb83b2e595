// A fresh register on Windows: the emulator is a COM server there, whose
// folders a run cannot choose for it.
#include "runner/fresh_device.h"

namespace runner {

std::optional<std::filesystem::path> bundledModule(const std::string&) {
    return std::nullopt;
}

std::filesystem::path freshDeviceParent() {
    std::error_code ec;
    const auto folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path() : folder;
}

void sweepStaleFreshDevices(const std::filesystem::path&) {}

std::unique_ptr<FreshDevice> FreshDevice::make(const std::string&, const std::filesystem::path&) {
    throw FreshDeviceError("--fresh-device: the emulator's folders cannot be chosen for a COM server here");
}

std::unique_ptr<FreshDevice> FreshDevice::makeFolder(const std::string& what, const std::filesystem::path&) {
    throw FreshDeviceError(what + ": the emulator's folders cannot be chosen for a COM server here");
}

// No folder is ever made here, so there is nothing to point a creation at.
std::vector<std::pair<std::string, std::filesystem::path>> FreshDevice::environment() const {
    return {};
}

void FreshDevice::remove() noexcept {
    const std::lock_guard lock(removing_);
    folder_.clear();
}

} // namespace runner
