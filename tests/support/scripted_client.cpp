#include "scripted_client.h"

#include "automation/ascii_case.h"
#include "scripted_loader.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace scripted {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    return automation::equalIgnoringAsciiCase(a, b);
}

void setVariable(const char* name, const char* value, bool replaces) {
#ifdef _WIN32
    const char* old = std::getenv(name);
    if (replaces || old == nullptr || *old == '\0')
        ::_putenv_s(name, value);
#else
    ::setenv(name, value, replaces ? 1 : 0);
#endif
}

// A test program started by hand, not through ctest, gets the environment
// ctest gives it. Always the registry of the scripted component, so that the
// driver is never the emulator of the default registry or a real driver, and
// the build's own settings folders. The offscreen platform, so that no window
// waits for an operator, the time limit per test function and the runtime
// folder only where the caller chose none (one may watch the tests on screen).
// On Windows the driver's ProgID reaches the scripted server through the
// tests' object factory (widget_support.h), and Wine passes no QT_ variable
// on, so they are set here; the offscreen platform there finds fonts only in
// the folder QT_QPA_FONTDIR names.
const bool testEnvironment = [] {
    struct Default {
        const char* name;
        const char* value;
        bool replaces;
    };
#ifdef _WIN32
    const Default defaults[] = {
        {"XDG_CONFIG_HOME", DRVTEST_TEST_CONFIG_HOME, true},
        {"XDG_DATA_HOME", DRVTEST_TEST_DATA_HOME, true},
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QT_QPA_FONTDIR", DRVTEST_TEST_FONT_DIR, false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        // Qt Test writes to the debugger, not to standard error, without a console.
        {"QT_FORCE_STDERR_LOGGING", "1", false},
    };
#else
    // A test that puts another component in the driver's place (the example
    // component's) names its registry in DRVTEST_TEST_COMPONENTS.
    const char* registry = std::getenv("DRVTEST_TEST_COMPONENTS");
    const Default defaults[] = {
        {"DRVTEST_COMPONENTS", registry != nullptr && *registry != '\0' ? registry : DRVTEST_TEST_REGISTRY,
         true},
        {"XDG_CONFIG_HOME", DRVTEST_TEST_CONFIG_HOME, true},
        {"XDG_DATA_HOME", DRVTEST_TEST_DATA_HOME, true},
        {"QT_QPA_PLATFORM", "offscreen", false},
        {"QTEST_FUNCTION_TIMEOUT", "60000", false},
        {"XDG_RUNTIME_DIR", DRVTEST_TEST_RUNTIME_DIR, false},
    };
#endif
    for (const auto& [name, value, replaces] : defaults)
        setVariable(name, value, replaces);
    return true;
}();

} // namespace

Control& control() {
    static Control& instance = loadControl();
    return instance;
}

std::vector<Call> callsTo(const std::string& member) {
    std::vector<Call> matching;
    for (Call& call : control().calls()) {
        if (sameName(call.member, member)) {
            matching.push_back(std::move(call));
        }
    }
    return matching;
}

std::vector<std::string> memberSequence() {
    std::vector<std::string> names;
    for (const Call& call : control().calls()) {
        names.push_back(call.member);
    }
    return names;
}

Outcome invokeByName(automation::Dispatch& object, std::u16string_view name, std::uint32_t flags,
                     std::vector<automation::Variant> args, bool wantResult) {
    Outcome outcome;
    automation::DispId id = 0;
    outcome.status = object.lookup(name, id);
    if (automation::failed(outcome.status)) {
        return outcome;
    }
    outcome.status =
        object.invoke(id, flags, args, wantResult ? &outcome.result : nullptr, outcome.exception);
    return outcome;
}

Outcome putByName(automation::Dispatch& object, std::u16string_view name, automation::Variant value) {
    return invokeByName(object, name, automation::invokePropertyPut, {std::move(value)}, false);
}

Outcome readByName(automation::Dispatch& object, std::u16string_view name) {
    return invokeByName(object, name, automation::invokeMethod | automation::invokePropertyGet, {}, true);
}

Outcome callByName(automation::Dispatch& object, std::u16string_view name) {
    return invokeByName(object, name, automation::invokeMethod, {automation::Variant::omitted()}, true);
}

} // namespace scripted
