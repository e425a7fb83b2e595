#include "test_environment.h"

namespace scripted {

std::vector<EnvironmentDefault> testEnvironmentDefaults() {
    // The driver's ProgID reaches the scripted server through the tests'
    // object factory (widget_support.h), and Wine passes no QT_ variable on,
    // so they are set here; the offscreen platform there finds fonts only in
    // the folder QT_QPA_FONTDIR names.
    return {
        {"XDG_CONFIG_HOME", DRVTEST_TEST_CONFIG_HOME, true},
        {"XDG_DATA_HOME", DRVTEST_TEST_DATA_HOME, true},
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QT_QPA_FONTDIR", DRVTEST_TEST_FONT_DIR, false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        // Qt Test writes to the debugger, not to standard error, without a console.
        {"QT_FORCE_STDERR_LOGGING", "1", false},
    };
}

} // namespace scripted
