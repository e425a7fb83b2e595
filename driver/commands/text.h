#pragma once

#include "driver/command_run.h"

namespace driver::commands {

// The wide-font tick reaches the driver as soon as the operator changes it:
// AttrFont is put on its own, outside a command run (no lock, no connection
// push, no log line). A failure is shown in an error box as it stands;
// returns whether the put went through.
bool putWideFont(CommandHost& host, bool wide);

} // namespace driver::commands
