#pragma once

#include "emulator_component.h"

namespace emulator {

// The settings page as a native Windows dialog, for the COM server built
// without Qt: the same fields and rules as the Qt page (settings_form.h),
// the state file's health and the printed tape. Modal over the window the
// component host names as the owner (automation/owner_window.h), else over
// the caller's active window: 0 when accepted (the settings applied and kept), 1 when
// cancelled or when it cannot be shown.
//
// Test seam: with DRVTEST_EMULATOR_DIALOG=accept in the environment the
// dialog presses OK itself as soon as it is shown, and Cancel when OK is
// refused, so that a headless test drives the real dialog.
int showNativeSettingsDialog(EmulatorComponent& component);

} // namespace emulator
