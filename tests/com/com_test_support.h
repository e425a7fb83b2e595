#pragma once
// Shared pieces of the COM backend's tests: the scripted server's control
// surface and a command host that records what a command run shows.

#include "components/scripted/scripted_control.h"
#include "driver/command_run.h"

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

struct Box {
    driver::BoxKind kind;
    std::u16string text;
};

class RecordingHost : public driver::CommandHost, public driver::OperationLog {
public:
    explicit RecordingHost(driver::DriverObject& driver) : driver_(driver) {}

    driver::DriverObject& driver() override { return driver_; }
    driver::TCOM& connection() override { return settings; }
    driver::OperationLog& log() override { return *this; }
    void SetCommandsEnabled(bool enabled) override { locks.push_back(enabled); }
    void showMessage(driver::BoxKind kind, std::u16string_view text) override {
        boxes.push_back(Box{kind, std::u16string(text)});
    }
    void closeMainWindow() override { closed = true; }

    void clear() override { lines.clear(); }
    void append(std::u16string_view line) override { lines.emplace_back(line); }

    driver::TCOM settings;
    std::vector<std::u16string> lines;
    std::vector<Box> boxes;
    std::vector<bool> locks;
    bool closed = false;

private:
    driver::DriverObject& driver_;
};

} // namespace comtest
