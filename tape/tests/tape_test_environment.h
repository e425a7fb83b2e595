#pragma once
// The environment the window's test gives itself, started by hand or by
// ctest alike: offscreen unless a platform is named, the build's own
// folders, never the user's register. Each platform's table is in posix/ or
// windows/.

#include "tests/support/test_environment.h"

#include <vector>

std::vector<scripted::EnvironmentDefault> tapeTestEnvironment();
