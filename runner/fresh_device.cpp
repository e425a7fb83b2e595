#include "fresh_device.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

#if !defined(_WIN32)
#include "automation/registry.h"

#include <unistd.h>
#endif

namespace runner {

namespace {

#if !defined(_WIN32)
constexpr std::string_view emulatorModuleStem = "drvtest_emulator";

bool sameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec;
    return std::filesystem::equivalent(a, b, ec) && !ec;
}

// /dev/shm keeps a register's writes (each flushed) off the disk.
std::filesystem::path temporaryParent() {
    std::error_code ec;
    if (std::filesystem::is_directory("/dev/shm", ec) && access("/dev/shm", W_OK | X_OK) == 0)
        return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

void setVariable(const char* name, const std::filesystem::path& value) {
    if (setenv(name, value.c_str(), 1) != 0)
        throw FreshDeviceError(std::string("cannot set ") + name + ": " + std::strerror(errno));
}
#endif

} // namespace

std::optional<std::filesystem::path> bundledModule(const std::string& progId) {
#if defined(_WIN32)
    (void)progId;
    return std::nullopt;
#else
    for (const auto& file : automation::shippedRegistryPaths()) {
        try {
            if (auto module = automation::Registry::load(file).find(progId))
                return module;
        } catch (const std::exception&) {
            // A shipped registry that does not read names nothing.
        }
    }
    return std::nullopt;
#endif
}

std::unique_ptr<FreshDevice> FreshDevice::make(const std::string& progId) {
#if defined(_WIN32)
    (void)progId;
    throw FreshDeviceError("--fresh-device: the emulator's folders cannot be chosen for a COM server here");
#else
    std::optional<std::filesystem::path> inUse;
    try {
        inUse = automation::findModule(progId);
    } catch (const std::exception& error) {
        throw FreshDeviceError("--fresh-device: " + std::string(error.what()));
    }
    const auto bundled = bundledModule(progId);
    if (!inUse)
        throw FreshDeviceError("--fresh-device: no component is registered for \"" + progId + "\"");
    if (!bundled || !sameFile(*inUse, *bundled) || bundled->stem() != emulatorModuleStem)
        throw FreshDeviceError("--fresh-device needs the bench's own emulator, but \"" + progId + "\" is " +
                               inUse->string() +
                               (bundled ? " (the emulator is " + bundled->string() + ")" : std::string()) +
                               "; a real device cannot be made new");
    std::string pattern = (temporaryParent() / "drvtest-device-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
        throw FreshDeviceError("--fresh-device: cannot make a folder " + pattern + ": " +
                               std::strerror(errno));
    std::unique_ptr<FreshDevice> device(new FreshDevice(pattern));
    setVariable("XDG_DATA_HOME", device->folder_ / "data");
    setVariable("XDG_CONFIG_HOME", device->folder_ / "config");
    // The component the run creates must still be the one checked: with the
    // user's registry out of the way, the search falls through to the same
    // module (a registry named by DRVTEST_COMPONENTS comes first either way).
    const auto now = automation::findModule(progId);
    if (!now || !sameFile(*now, *inUse))
        throw FreshDeviceError("--fresh-device: with a new register \"" + progId + "\" would no longer be " +
                               inUse->string());
    return device;
#endif
}

FreshDevice::~FreshDevice() {
    remove();
}

void FreshDevice::remove() noexcept {
    const std::lock_guard lock(removing_);
    if (folder_.empty())
        return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
}

} // namespace runner
