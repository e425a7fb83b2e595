#pragma once
// drvtest-run --compare-with: the scenarios run side by side on the driver
// under test and on a reference (runner/comparison.h), each in a component
// host of its own, with the runner's reports, outputs and endings.

#include "bundled_emulator.h"
#include "command_line.h"
#include "interruption.h"

#include "automation/isolation/isolated_factory.h"
#include "automation/object_factory.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace runner {

// The factory of a side, as the run's options make it (the isolation, the
// call timeout): `failures` hears of a component that ends badly when let
// go; `emulator`, when given, serves the ProgID instead of what the
// registry names.
using SideFactoryMaker = std::function<std::unique_ptr<automation::ObjectFactory>(
    const std::shared_ptr<automation::ReleaseFailures>& failures,
    const std::optional<BundledEmulator>& emulator)>;

// The reference's trace beside the driver's: FILE.reference.
std::filesystem::path referenceTraceFile(const std::filesystem::path& traceFile);

// Runs line.inputs side by side with line.compareWith as the reference; the
// exit status (exitMet when the sides agree on every step).
int compareScenarioFiles(const CommandLine& line, Interruption& interruption,
                         const SideFactoryMaker& makeFactory);

} // namespace runner
