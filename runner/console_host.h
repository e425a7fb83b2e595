#pragma once
// The command host of the headless runner: no window, no boxes. It keeps what
// each step shows (log lines, report lines, box texts) for the step's output.

#include "session/scenario/expectation.h"
#include "session/scenario/scenario.h"

#include "driver/command_run.h"
#include "driver/connection.h"
#include "driver/driver_object.h"

namespace runner {

class ConsoleHost : public driver::CommandHost, private driver::CommandOutput, private driver::OperationLog {
public:
    ConsoleHost(driver::DriverObject& driver, driver::TCOM connection);

    driver::DriverObject& driver() override { return driver_; }
    driver::TCOM& connection() override { return connection_; }
    driver::CommandOutput& output() override { return *this; }
    // No window: nothing to lock or to focus.
    driver::CommandScreen& screen() override { return driver::noScreen(); }
    // After an automation failure the run ends with the step.
    void closeMainWindow() override { closed_ = true; }
    void componentEnded() override { componentEnded_ = true; }

    // Starts collecting a step afresh.
    void beginStep() {
        step_ = StepRecord{};
        cause_.clear();
    }
    // The cause of the step's automation failure; empty when none was told.
    const std::string& cause() const { return cause_; }
    // What the step showed, with the command's outcome.
    StepRecord endStep(driver::Outcome outcome);
    // The window would have closed: the driver is in an unknown state.
    bool closed() const { return closed_; }
    // The component's process ended (or was ended when it stopped
    // answering): no call reaches this driver object any more.
    bool lostComponent() const { return componentEnded_; }

private:
    // The step's output, recorded instead of shown; nobody has to answer a box.
    driver::OperationLog& log() override { return *this; }
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    // Kept as the step's cause and told on standard error.
    void reportCause(std::string_view cause) override;
    void clearReport() override { step_.report.clear(); }
    void appendReportLine(std::u16string_view line) override { step_.report.emplace_back(line); }
    void clear() override { step_.log.clear(); }
    void append(std::u16string_view line) override { step_.log.emplace_back(line); }

    driver::DriverObject& driver_;
    driver::TCOM connection_;
    StepRecord step_;
    std::string cause_;
    bool closed_ = false;
    bool componentEnded_ = false;
};

// The connection as the window starts with it: read from the component (the
// defaults when that fails), then what the scenario names put over it, then
// what the command line names (`given`) over that.
driver::TCOM startingConnection(driver::DriverObject& driver, const Scenario& scenario,
                                const std::optional<ConnectionChoice>& given);

} // namespace runner
