#pragma once
// Test access to the scripted component's control surface, shared with the
// objects the automation host creates from the same module.

#include "automation/dispatch.h"
#include "components/scripted/scripted_control.h"

#include <string>
#include <vector>

namespace scripted {

// The control of the scripted module (loaded on first use); throws
// std::runtime_error when the module or its control function is missing.
Control& control();

// The recorded calls of one member (case-insensitive), in order.
std::vector<Call> callsTo(const std::string& member);

// Member names of every recorded call, in order.
std::vector<std::string> memberSequence();

// Late-bound calls made the way the bench makes them, for tests of any
// component: look the name up, then invoke it.
struct Outcome {
    automation::Status status = automation::status::ok;
    automation::Variant result;
    automation::ExceptionInfo exception;
};
Outcome invokeByName(automation::Dispatch& object, std::u16string_view name, std::uint32_t flags,
                     std::vector<automation::Variant> args, bool wantResult);
// Property put: one value, no result.
Outcome putByName(automation::Dispatch& object, std::u16string_view name, automation::Variant value);
// Property read: no arguments, METHOD|PROPERTYGET, result wanted.
Outcome readByName(automation::Dispatch& object, std::u16string_view name);
// Method call: one omitted argument, METHOD, result wanted.
Outcome callByName(automation::Dispatch& object, std::u16string_view name);

} // namespace scripted
