#pragma once
// The emulator shipped with the bench, as the reference of
// --compare-with fresh-emulator: found where the bench ships it, never
// through the registration the driver under test holds (on Windows both
// serve the driver's one CLSID, so the registry can name only one of them).
// Finding it is the platform's (runner/posix/bundled_emulator.cpp,
// runner/windows/bundled_emulator.cpp); creating it is the
// component session's, from the file named (session/component_session.h).

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace runner {

// Linux: the component module the registry beside drvtest-run names;
// Windows: the COM server of the runner's bitness beside drvtest-run.exe,
// with the class it serves the emulator as.
using BundledEmulator = automation::ModuleFile;

// The bundled emulator that serves `progId`. Throws FreshDeviceError
// (fresh_device.h) naming what was found instead.
BundledEmulator bundledEmulator(const std::string& progId);

// The module the bench ships for `progId`: what the registry beside the
// executable (or in the install tree's share folder) names. Nothing when
// neither names it, and always nothing on Windows, where the bench ships
// COM servers and no registry.
std::optional<std::filesystem::path> bundledModule(const std::string& progId);

// Whether `module` is the bench's own emulator module, by its file name.
bool isEmulatorModule(const std::filesystem::path& module);

} // namespace runner
