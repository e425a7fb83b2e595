// The bundled emulator on Windows: its COM server of the runner's bitness,
// shipped beside drvtest-run.exe, created from the file by its class with no
// registration (the registration is the driver's).
#include "runner/bundled_emulator.h"
#include "runner/fresh_device.h"
#include "runner/windows/emulator_server.h"

#include "platform/process.h"

#include <system_error>

namespace runner {

namespace {

constexpr const wchar_t* emulatorServer = L"drvtest_emulator_com.dll";
constexpr int runnerBitness = sizeof(void*) * 8;

} // namespace

// The bench ships COM servers here, and no registry of modules.
std::optional<std::filesystem::path> bundledModule(const std::string&) {
    return std::nullopt;
}

BundledEmulator bundledEmulator(const std::string& progId) {
    const std::filesystem::path folder = platform::runningProgram().parent_path();
    // As installed (x64\ or x86\ beside the programs), else as built.
    const std::filesystem::path installed = folder / (runnerBitness == 64 ? L"x64" : L"x86") / emulatorServer;
    const std::filesystem::path built = folder / emulatorServer;
    for (const auto& file : {installed, built}) {
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_regular_file(file, ec))
            return BundledEmulator{file, windows::emulatorClassId};
    }
    throw FreshDeviceError("--compare-with fresh-emulator needs the bench's own emulator for \"" + progId +
                           "\", its " + std::to_string(runnerBitness) + "-bit COM server " +
                           installed.string() + " (or " + built.string() + "), and neither is there");
}

} // namespace runner
