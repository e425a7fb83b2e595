// The bundled emulator on Windows: its COM server of the runner's bitness,
// shipped beside drvtest-run.exe, created from the file by its class with no
// registration (the registration is the driver's), in a component host of
// its own as every component is.
#include "bundled_emulator.h"
#include "fresh_device.h"

#include "automation/com/com_apartment.h"
#include "automation/com/server_file.h"
#include "automation/error.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <objbase.h>
#include <windows.h>

#include <system_error>

namespace runner {

namespace {

// The class the emulator's server serves under the driver's ProgID
// (components/emulator/com/emulator_com_server.cpp).
constexpr const char* emulatorClassId = "{46C9F5CD-D49D-49AD-AECD-599D86532FD0}";
constexpr const wchar_t* emulatorServer = L"drvtest_emulator_com.dll";
constexpr int runnerBitness = sizeof(void*) * 8;

std::filesystem::path runnerFolder() {
    std::wstring file(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, file.data(), static_cast<DWORD>(file.size()));
        if (length == 0)
            return {};
        if (length < file.size()) {
            file.resize(length);
            return std::filesystem::path(file).parent_path();
        }
        file.resize(file.size() * 2);
    }
}

// In a component host of the runner's bitness: the host loads the file and
// creates the class (host/main_windows.cpp).
class IsolatedServerFile : public automation::ObjectFactory {
public:
    IsolatedServerFile(BundledEmulator emulator, automation::IsolationOptions options)
        : emulator_(std::move(emulator)), options_(std::move(options)) {
        if (options_.hostProgram.empty())
            options_.hostProgram = automation::hostProgramPath();
    }

    std::unique_ptr<automation::Dispatch> create(const std::string& progId) override {
        try {
            return automation::createIsolated(emulator_.module, emulator_.classId, options_);
        } catch (const automation::Error& e) {
            throw automation::Error(e.status(), "cannot create \"" + progId + "\": " + e.what());
        }
    }

private:
    BundledEmulator emulator_;
    automation::IsolationOptions options_;
};

std::optional<CLSID> classOf(const std::string& progId) {
    const std::wstring name(progId.begin(), progId.end());
    CLSID clsid{};
    if (FAILED(CLSIDFromProgID(name.c_str(), &clsid)))
        return std::nullopt;
    return clsid;
}

} // namespace

BundledEmulator bundledEmulator(const std::string& progId) {
    const std::filesystem::path folder = runnerFolder();
    // As installed (x64\ or x86\ beside the programs), else as built.
    const std::filesystem::path installed = folder / (runnerBitness == 64 ? L"x64" : L"x86") / emulatorServer;
    const std::filesystem::path built = folder / emulatorServer;
    for (const auto& file : {installed, built}) {
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_regular_file(file, ec))
            return BundledEmulator{file, emulatorClassId};
    }
    throw FreshDeviceError("--compare-with fresh-emulator needs the bench's own emulator for \"" + progId +
                           "\", its " + std::to_string(runnerBitness) + "-bit COM server " +
                           installed.string() + " (or " + built.string() + "), and neither is there");
}

std::unique_ptr<automation::ObjectFactory> bundledEmulatorFactory(const BundledEmulator& emulator,
                                                                  bool inProcess,
                                                                  automation::IsolationOptions options) {
    if (inProcess)
        return std::make_unique<automation::com::ServerFileFactory>(emulator.module, emulator.classId);
    return std::make_unique<IsolatedServerFile>(emulator, std::move(options));
}

std::optional<std::string> sharedRegisterProblem(const std::string& driverProgId,
                                                 const std::string& referenceProgId) {
    const auto apartment = automation::joinApartment();
    const auto driverClass = classOf(driverProgId);
    const auto referenceClass = classOf(referenceProgId);
    CLSID emulator{};
    const std::wstring emulatorText(emulatorClassId, emulatorClassId + 38);
    if (!driverClass || !referenceClass || FAILED(CLSIDFromString(emulatorText.c_str(), &emulator)) ||
        !IsEqualCLSID(*driverClass, emulator) || !IsEqualCLSID(*referenceClass, emulator))
        return std::nullopt;
    return "--compare-with " + referenceProgId +
           ": the reference would be the bench's emulator on the same register as the driver under test "
           "(both "
           "name its class " +
           emulatorClassId +
           "), and two emulators cannot share one register; --compare-with fresh-emulator gives the "
           "reference "
           "a new register of its own";
}

} // namespace runner
