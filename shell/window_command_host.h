#pragma once

#include "driver/command_run.h"

class TForm1;

namespace shell {

// The window as the commands' host: the driver object and the connection
// settings it owns, its output (the command panel's log, the shown frame's
// report, its message boxes, standard error) and its screen (the busy lock
// and pointer, the focus, the dropped input while a command runs).
class WindowCommandHost : public driver::CommandHost,
                          private driver::CommandOutput,
                          private driver::CommandScreen,
                          private driver::OperationLog {
public:
    explicit WindowCommandHost(TForm1& window) : window_(window) {}

    driver::DriverObject& driver() override;
    driver::TCOM& connection() override;
    driver::CommandOutput& output() override { return *this; }
    driver::CommandScreen& screen() override { return *this; }
    void closeMainWindow() override;

private:
    // CommandOutput
    driver::OperationLog& log() override { return *this; }
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    void showFailure(std::u16string_view text, std::string_view details) override;
    void clearReport() override;
    void appendReportLine(std::u16string_view line) override;
    // OperationLog: the command panel's
    void clear() override;
    void append(std::u16string_view line) override;
    // CommandScreen
    void SetCommandsEnabled(bool enabled) override;
    void focusField(std::string_view control) override;
    void commandStarted() override;
    void commandFinished() override;

    TForm1& window_;
};

} // namespace shell
