// What a fresh register is on every platform; making, locking, sweeping and
// removing its folder are the platform's (fresh_device_folder.h:
// runner/posix/fresh_device.cpp, runner/windows/fresh_device.cpp).
#include "runner/fresh_device.h"

#include "platform/process.h"

namespace runner {

namespace device_folder {

// Accepts the prefix, one to nine digits, a dash and exactly six more characters, whatever those
// six are. "drvtest-device-4711-a1B2c3" gives 4711; "drvtest-device-4711-a1B2" gives none.
std::optional<std::uint32_t> makerOf(std::string_view name) {
    if (!name.starts_with(prefix))
        return std::nullopt;
    name.remove_prefix(prefix.size());
    const auto dash = name.find('-');
    // With the prefix gone, the dash's index is the count of digits. At most nine keeps the number
    // at or below 999999999, so the sum below cannot overflow 32 bits.
    if (dash == 0 || dash == std::string_view::npos || dash > 9 || name.size() - dash - 1 != 6)
        return std::nullopt;
    std::uint32_t process = 0;
    for (const char c : name.substr(0, dash)) {
        if (c < '0' || c > '9')
            return std::nullopt;
        process = process * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return process;
}

} // namespace device_folder

std::filesystem::path freshDeviceParent() {
    return device_folder::parent();
}

void sweepStaleFreshDevices(const std::filesystem::path& parent) {
    device_folder::sweepStale(parent);
}

std::unique_ptr<FreshDevice> FreshDevice::makeApart(const std::string& what) {
    return makeFolder(what);
}

std::unique_ptr<FreshDevice> FreshDevice::makeFolder(const std::string& what,
                                                     const std::filesystem::path& keepIn) {
    const auto parent = freshDeviceParent();
    if (parent.empty())
        throw FreshDeviceError(what + ": there is no temporary folder");
    sweepStaleFreshDevices(parent);
    // The constructor is private, which rules out std::make_unique here.
    return std::unique_ptr<FreshDevice>(new FreshDevice(keepIn.empty() ? device_folder::make(parent, what)
                                                                       : device_folder::keep(keepIn, what)));
}

std::vector<std::pair<std::string, std::filesystem::path>> FreshDevice::environment() const {
    return {{"XDG_DATA_HOME", folder_.path / "data"}, {"XDG_CONFIG_HOME", folder_.path / "config"}};
}

FreshDevice::~FreshDevice() {
    remove();
}

void FreshDevice::renew() {
    const std::string what = "--fresh-device=each";
    if (folder_.kept)
        throw FreshDeviceError(what + ": a kept register is not made new");
    // Checked before anything is removed, so that this failure leaves the old register in place.
    const auto parent = freshDeviceParent();
    if (parent.empty())
        throw FreshDeviceError(what + ": there is no temporary folder");
    {
        // Held from the removal until the new folder is stored, so that a remove() from the
        // interruption's thread finds either the old folder or the new one, never a half-replaced
        // record.
        const std::lock_guard lock(removing_);
        device_folder::remove(folder_);
        sweepStaleFreshDevices(parent);
        folder_ = device_folder::make(parent, what);
    }
    // The new folder has a new path, so variables set for the old one would point at a removed
    // folder.
    for (const auto& [name, value] : environment())
        platform::setEnvironmentVariable(name.c_str(), value.string().c_str(), true);
}

void FreshDevice::remove() noexcept {
    // The same lock as in renew(); the destructor may come here again after an explicit call,
    // which the folder's remove() allows.
    const std::lock_guard lock(removing_);
    device_folder::remove(folder_);
}

} // namespace runner
