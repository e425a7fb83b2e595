#pragma once

#include "command_line.h"

#include <ostream>

namespace app {

// Carries out --register / --unregister: prints what was done to `out` and a
// failure to `err`, and answers the program's exit status (0 or 1).
//
// Linux: the ProgIDs the component module serves go into (or out of) the
// user's component registry. Windows: the module is a COM server and does it
// itself, as regsvr32 would (its DllRegisterServer / DllUnregisterServer,
// writing under HKEY_CLASSES_ROOT).
int editRegistry(const CommandLine& commandLine, std::ostream& out, std::ostream& err);

} // namespace app
