#pragma once
// Shared pieces of the COM backend's tests: the scripted server's control
// surface and the command host that records what a command run shows.

#include "components/scripted/scripted_control.h"
#include "driver/command_run.h"
#include "recording_host.h"

#include <memory>
#include <string>
#include <vector>

namespace comtest {

inline constexpr char scriptedProgId[] = "DrvTest.Scripted";

// The control of the registered scripted server. Loads the very DLL that the
// registration names, so the control and the objects COM creates share one
// state; throws std::runtime_error when it is not registered.
scripted::Control& scriptedControl();

// The recorded calls of one member, in order.
std::vector<scripted::Call> callsTo(const std::string& member);

// A new driver object over COM from the scripted server.
std::unique_ptr<driver::DriverObject> makeScriptedDriver();

// The command host of the tests without widgets, shared with the Linux tests.
using RecordingHost = testing_support::RecordingHost;

} // namespace comtest
