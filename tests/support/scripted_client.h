#pragma once
// Test access to the scripted component's control surface, shared with the
// objects the automation host creates from the same module.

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

} // namespace scripted
