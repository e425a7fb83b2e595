#pragma once
// The environment ctest gives a test program, for one started by hand too.
// Always the registry of the scripted component, so that the driver is never
// the emulator of the default registry or a real driver, and the build's own
// settings folders. The offscreen platform, so that no window waits for an
// operator, the time limit per test function and the runtime folder only
// where the caller chose none (one may watch the tests on screen). Each
// platform's table is in posix/ or windows/.

#include <vector>

namespace scripted {

struct EnvironmentDefault {
    const char* name;
    const char* value;
    bool replaces; // false: only where the caller set none
};

std::vector<EnvironmentDefault> testEnvironmentDefaults();

} // namespace scripted
