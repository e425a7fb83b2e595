/*
 * Supplies a test process's environment on POSIX; only the XDG data and config folders are marked
 * to replace a value already set.
 */
#include "tape_test_environment.h"

std::vector<scripted::EnvironmentDefault> tapeTestEnvironment() {
    return {
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        {"XDG_DATA_HOME", DRVTEST_TAPE_TEST_HOME "/data", true},
        {"XDG_CONFIG_HOME", DRVTEST_TAPE_TEST_HOME "/config", true},
        {"XDG_RUNTIME_DIR", DRVTEST_TAPE_TEST_HOME "/runtime", false},
    };
}
