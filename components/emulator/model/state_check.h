#pragma once

#include "device_state.h"

#include <string>

namespace emulator {

// Why a state read from outside cannot be the state of a working register:
// a value out of its range, or a receipt that contradicts the counters.
// Empty when the state is sound. A state file that passes its checksum is
// still outside input, so every loaded state goes through this.
std::string stateProblem(const DeviceState& state);

} // namespace emulator
