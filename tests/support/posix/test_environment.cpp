#include "test_environment.h"

#include <cstdlib>

namespace scripted {

std::vector<EnvironmentDefault> testEnvironmentDefaults() {
    // A test that puts another component in the driver's place (the example
    // component's) names its registry in DRVTEST_TEST_COMPONENTS.
    const char* registry = std::getenv("DRVTEST_TEST_COMPONENTS");
    return {
        {"DRVTEST_COMPONENTS", registry != nullptr && *registry != '\0' ? registry : DRVTEST_TEST_REGISTRY,
         true},
        {"XDG_CONFIG_HOME", DRVTEST_TEST_CONFIG_HOME, true},
        {"XDG_DATA_HOME", DRVTEST_TEST_DATA_HOME, true},
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        {"XDG_RUNTIME_DIR", DRVTEST_TEST_RUNTIME_DIR, false},
    };
}

} // namespace scripted
