#include "scripted_client.h"

#include "automation/ascii_case.h"

#include <dlfcn.h>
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

// A test program started by hand, not through ctest, gets the environment
// ctest gives it. Always the registry of the scripted component, so that the
// driver is never the emulator of the default registry or a real driver, and
// the build's own settings folders. The offscreen platform, so that no window
// waits for an operator, the time limit per test function and the runtime
// folder only where the caller chose none (one may watch the tests on screen).
const bool testEnvironment = [] {
    struct Default {
        const char* name;
        const char* value;
        bool replaces;
    };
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
    for (const auto& [name, value, replaces] : defaults)
        ::setenv(name, value, replaces ? 1 : 0);
    return true;
}();

Control& loadControl() {
    // The same file the host loads for the scripted ProgIDs, so both see one state.
    void* module = dlopen(DRVTEST_SCRIPTED_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* reason = dlerror();
        throw std::runtime_error(std::string("cannot load the scripted module: ") + (reason ? reason : "?"));
    }
    void* symbol = dlsym(module, DRVTEST_SCRIPTED_CONTROL_NAME);
    if (symbol == nullptr) {
        throw std::runtime_error("the scripted module has no " DRVTEST_SCRIPTED_CONTROL_NAME);
    }
    using ControlFunction = Control* (*)();
    ControlFunction function = nullptr;
    std::memcpy(&function, &symbol, sizeof function);
    return *function();
}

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
