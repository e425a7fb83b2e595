#include "scripted_client.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace scripted {

namespace {

bool sameName(const std::string& a, const std::string& b) {
    const auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return fold(x) == fold(y); });
}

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
