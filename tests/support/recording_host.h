#pragma once
// A window stand-in for the command run, for tests without widgets. Header
// only: the COM backend's tests, built apart, use it too.

#include "driver/command_run.h"

#include <functional>
#include <string>
#include <vector>

namespace testing_support {

// Keeps the operation log and records everything else the command run does
// to its window: the boxes, the busy lock, the start and end of each run and
// the closing after an automation failure.
class RecordingHost : public driver::CommandHost,
                      public driver::CommandOutput,
                      public driver::CommandScreen,
                      public driver::OperationLog {
public:
    struct Box {
        driver::BoxKind kind;
        std::u16string text;
        bool operator==(const Box&) const = default;
    };

    explicit RecordingHost(driver::DriverObject& driver) : driver_(driver) {}

    driver::DriverObject& driver() override { return driver_; }
    driver::TCOM& connection() override { return settings; }
    driver::CommandOutput& output() override { return *this; }
    driver::CommandScreen& screen() override { return *this; }
    driver::OperationLog& log() override { return *this; }
    void SetCommandsEnabled(bool enabled) override { locks.push_back(enabled); }
    void focusField(std::string_view) override {}
    void clearReport() override {}
    void appendReportLine(std::u16string_view) override {}
    void showMessage(driver::BoxKind kind, std::u16string_view text) override {
        boxes.push_back({kind, std::u16string(text)});
        if (whileBoxShown)
            whileBoxShown();
    }
    void closeMainWindow() override { closed = true; }
    void commandStarted() override { ++started; }
    void commandFinished() override { ++finished; }

    void clear() override { lines.clear(); }
    void append(std::u16string_view line) override { lines.emplace_back(line); }

    driver::TCOM settings;
    std::vector<std::u16string> lines;
    std::vector<Box> boxes;
    std::vector<bool> locks;
    bool closed = false;
    int started = 0;
    int finished = 0;
    // Runs while a box is up, where the operator would be looking at it.
    std::function<void()> whileBoxShown;

private:
    driver::DriverObject& driver_;
};

} // namespace testing_support
