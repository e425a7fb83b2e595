// What a fresh register is on every platform; making, sweeping and removing
// its folder are the platform's (runner/posix/, runner/windows/).
#include "runner/fresh_device.h"

namespace runner {

std::unique_ptr<FreshDevice> FreshDevice::makeApart(const std::string& what) {
    return makeFolder(what);
}

FreshDevice::~FreshDevice() {
    remove();
}

bool isEmulatorModule(const std::filesystem::path& module) {
    return module.stem() == "drvtest_emulator";
}

} // namespace runner
