#include "tape_test_environment.h"

std::vector<scripted::EnvironmentDefault> tapeTestEnvironment() {
    // Wine passes no QT_ variable on; the offscreen platform there finds
    // fonts only in the folder QT_QPA_FONTDIR names, and Qt Test writes to
    // the debugger, not to standard error, without a console.
    return {
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        {"XDG_DATA_HOME", DRVTEST_TAPE_TEST_HOME "/data", true},
        {"XDG_CONFIG_HOME", DRVTEST_TAPE_TEST_HOME "/config", true},
        {"QT_QPA_FONTDIR", "Z:/usr/share/fonts/truetype/dejavu", false},
        {"QT_FORCE_STDERR_LOGGING", "1", false},
    };
}
