#pragma once

#include "emulator_component.h"

namespace emulator {

// Shows the settings page from its module beside this one
// (drvtest_emulator_page.so), loaded on the first call and kept: 0 when the
// page was accepted, 1 when it was cancelled, could not show or its module
// cannot be loaded (then said on standard error).
int showSettingsPageFromModule(EmulatorComponent& component);

} // namespace emulator
