#pragma once
// drvtest --record: a command host between the frames and the window that
// passes everything on and notes what each command showed (log lines, report
// lines, box texts); the frames tell it when a command has run, and it hands
// the command to the session recorder.

#include "runner/session_recorder.h"

#include "driver/catalogue.h"
#include "driver/command_run.h"

#include <memory>

namespace shell {

class CommandRecorder : public driver::CommandHost, private driver::OperationLog {
public:
    CommandRecorder(driver::CommandHost& window, std::unique_ptr<runner::SessionRecorder> recorder);

    driver::DriverObject& driver() override { return window_.driver(); }
    driver::TCOM& connection() override { return window_.connection(); }
    driver::OperationLog& log() override { return *this; }
    void SetCommandsEnabled(bool enabled) override { window_.SetCommandsEnabled(enabled); }
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    void closeMainWindow() override { window_.closeMainWindow(); }
    void focusField(std::string_view control) override { window_.focusField(control); }
    void clearReport() override;
    void appendReportLine(std::u16string_view line) override;

    // A frame ran its command with these entries: the command is recorded.
    // A scenario that cannot be written is told in an error box.
    void commandRan(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                    driver::Outcome outcome);

private:
    void clear() override;
    void append(std::u16string_view line) override;

    driver::CommandHost& window_;
    std::unique_ptr<runner::SessionRecorder> recorder_;
    runner::StepRecord seen_;
};

} // namespace shell
