#pragma once
// Loads the scripted component's control surface from the very module the
// automation host creates its objects from, so that both share one state.

#include "components/scripted/scripted_control.h"

namespace scripted {

// Linux: the module the test registry names, loaded with dlopen. Windows:
// the in-process server registered under DrvTest.Scripted, loaded from the
// path its registration names. Throws std::runtime_error naming what is
// missing. The module stays loaded for the whole run.
Control& loadControl();

} // namespace scripted
