/*
 * Gives tests one shared control of the scripted component and late-bound calls to any component.
 * The environment is set during static initialization, so that it is in place when a test first
 * asks for control(). The call queries read the record through control(), and the put, read and
 * call helpers differ only in the flags and arguments they hand to invokeByName.
 */
#include "scripted_client.h"

#include "automation/ascii_case.h"
#include "scripted_loader.h"
#include "test_environment.h"

#include "platform/process.h"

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
// ctest gives it (see test_environment.h).
const bool testEnvironment = [] {
    for (const auto& [name, value, replaces] : testEnvironmentDefaults())
        platform::setEnvironmentVariable(name, value, replaces);
    return true;
}();

} // namespace

Control& control() {
    // The reference is bound once, on the first call. When loadControl throws, the initialization
    // does not count as done and the next call tries again.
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
    // A failed lookup returns its status in the same field as a failed invoke, so a test checks
    // unknownName like any other status; the result and the exception then keep their defaults.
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
