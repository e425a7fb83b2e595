#pragma once

#include "command_recorder.h"

#include "driver/command_run.h"

namespace shell {

// drvtest --record: a command host around the window's that passes every
// call on unchanged and tells the recorder what each command showed (its log
// and report lines, its boxes, the cause of an automation failure) and when
// a command starts. It only listens: the commands run as without recording.
class RecordingCommandHost : public driver::CommandHost,
                             private driver::CommandOutput,
                             private driver::CommandScreen,
                             private driver::OperationLog {
public:
    RecordingCommandHost(driver::CommandHost& inner, CommandRecorder& recorder)
        : inner_(inner), recorder_(recorder) {}

    driver::DriverObject& driver() override { return inner_.driver(); }
    driver::TCOM& connection() override { return inner_.connection(); }
    driver::CommandOutput& output() override { return *this; }
    driver::CommandScreen& screen() override { return *this; }
    void closeMainWindow() override { inner_.closeMainWindow(); }
    void componentEnded() override { inner_.componentEnded(); }

private:
    // CommandOutput
    driver::OperationLog& log() override { return *this; }
    void showMessage(driver::BoxKind kind, std::u16string_view text) override;
    void showFailure(std::u16string_view text, std::string_view details) override;
    void reportCause(std::string_view cause) override;
    void clearReport() override;
    void appendReportLine(std::u16string_view line) override;
    // OperationLog
    void clear() override;
    void append(std::u16string_view line) override;
    // CommandScreen
    void SetCommandsEnabled(bool enabled) override { inner_.screen().SetCommandsEnabled(enabled); }
    void focusField(std::string_view control) override { inner_.screen().focusField(control); }
    void commandStarted() override;
    void commandFinished() override { inner_.screen().commandFinished(); }

    driver::CommandHost& inner_;
    CommandRecorder& recorder_;
};

} // namespace shell
