#pragma once
// The emulator shipped with the bench, as the reference of
// --compare-with fresh-emulator: found where the bench ships it, never
// through the registration the driver under test holds (on Windows both
// serve the driver's one CLSID, so the registry can name only one of them).
// bundled_emulator_posix.cpp, bundled_emulator_windows.cpp.

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace runner {

struct BundledEmulator {
    // Linux: the component module the registry beside drvtest-run names;
    // Windows: the COM server of the runner's bitness beside drvtest-run.exe.
    std::filesystem::path module;
    // Windows: the class the server serves the emulator as, created from
    // the DLL with no registration; empty on Linux.
    std::string classId;
};

// The bundled emulator that serves `progId`. Throws FreshDeviceError
// (fresh_device.h) naming what was found instead.
BundledEmulator bundledEmulator(const std::string& progId);

// Creates every object from `emulator`, whatever ProgID is asked for: in a
// component host of the runner's bitness (with `options`), or in the runner
// itself when `inProcess`.
std::unique_ptr<automation::ObjectFactory>
bundledEmulatorFactory(const BundledEmulator& emulator, bool inProcess, automation::IsolationOptions options);

// Why `referenceProgId` cannot be the reference of `driverProgId`: both are
// the bench's emulator on the one register, whose state the second would
// find held by the first ("ККТ занята другим приложением"). None when it can
// (or when the look-up fails: the creation then says what is wrong).
std::optional<std::string> sharedRegisterProblem(const std::string& driverProgId,
                                                 const std::string& referenceProgId);

// Linux: the module the bench ships for `progId` (what the registry beside
// the executable, or in the install tree's share folder, names); nothing
// when neither names it.
std::optional<std::filesystem::path> bundledModule(const std::string& progId);

// Linux: whether `module` is the bench's own emulator, by its file name.
bool isEmulatorModule(const std::filesystem::path& module);

} // namespace runner
