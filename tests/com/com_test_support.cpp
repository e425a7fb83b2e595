/*
 * Gives tests both ends of the scripted server: a driver object that calls it through the default
 * object factory, and the control holding the calls it recorded, from which callsTo picks one
 * member's.
 */
#include "com_test_support.h"

#include "automation/object_factory.h"
#include "driver/driver_object.h"
#include "scripted_loader.h"

#include <algorithm>
#include <stdexcept>

namespace comtest {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    // The size test comes first because std::equal reads b for as long as a lasts.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return fold(x) == fold(y); });
}

} // namespace

scripted::Control& scriptedControl() {
    // Loaded on the first call; if loading throws, the next call tries again.
    static scripted::Control& control = scripted::loadControl();
    return control;
}

std::vector<scripted::Call> callsTo(const std::string& member) {
    std::vector<scripted::Call> matching;
    for (scripted::Call& call : scriptedControl().calls()) {
        if (sameName(call.member, member)) {
            matching.push_back(std::move(call));
        }
    }
    return matching;
}

std::unique_ptr<driver::DriverObject> makeScriptedDriver() {
    const auto factory = automation::makeDefaultObjectFactory();
    return std::make_unique<driver::DriverObject>(factory->create(scriptedProgId));
}

} // namespace comtest
