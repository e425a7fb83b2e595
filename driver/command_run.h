#pragma once

#include "connection.h"
#include "driver_object.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace driver {

// The operation log under the frame host: commands clear it and append lines.
class OperationLog {
public:
    virtual ~OperationLog() = default;
    virtual void clear() = 0;
    virtual void append(std::u16string_view line) = 0;
};

enum class BoxKind { Error, Information, Plain };

// How a command run ended. Busy: another command was running, so this one
// did nothing.
enum class Outcome { Rejected, Succeeded, Failed, Aborted, Busy };

// What a command shows: the operation log, the state report's lines, its
// message boxes and, for an automation failure, the technical cause the box
// does not show. The window shows them; the headless runner keeps them.
class CommandOutput {
public:
    virtual ~CommandOutput() = default;
    virtual OperationLog& log() = 0;
    // A modal message box; returns when the operator has answered it.
    virtual void showMessage(BoxKind kind, std::u16string_view text) = 0;
    // An error box for a driver access that failed outside a command run:
    // the operator reads `text`; `details` is the technical account.
    virtual void showFailure(std::u16string_view text, std::string_view details) {
        (void)details;
        showMessage(BoxKind::Error, text);
    }
    // The technical cause of an automation failure: by default written to
    // standard error.
    virtual void reportCause(std::string_view cause);
    // The state report's lines, apart from the operation log.
    virtual void clearReport() = 0;
    virtual void appendReportLine(std::u16string_view line) = 0;
};

// The screen around a command, which a headless host has not (see
// noScreen): the busy lock, the focus, and the start and end of a run.
class CommandScreen {
public:
    virtual ~CommandScreen() = default;
    // The busy lock: disables (or enables again) the command buttons and lets
    // the window repaint before a blocking driver call.
    virtual void SetCommandsEnabled(bool enabled) = 0;
    // A failed input check puts the focus back on the control of that
    // designer name.
    virtual void focusField(std::string_view control) = 0;
    // A command run begins and ends (see runExclusively). The window drops
    // the operator's input from the start until the end, including input
    // that a blocking driver call left queued.
    virtual void commandStarted() = 0;
    virtual void commandFinished() = 0;
};

// The screen of a host without one: nothing to lock, focus or hold back.
CommandScreen& noScreen();

// What a command needs from the program around it: the driver object and its
// connection settings, where its output goes, and its screen. The window
// provides one (shell::WindowCommandHost), the headless runner another.
class CommandHost {
public:
    virtual ~CommandHost() = default;
    virtual DriverObject& driver() = 0;
    virtual TCOM& connection() = 0;
    virtual CommandOutput& output() = 0;
    virtual CommandScreen& screen() = 0;
    // Ends the program after an automation failure.
    virtual void closeMainWindow() = 0;
    // The automation failure just reported was the component's end: its
    // process ended, or was ended after it stopped answering.
    virtual void componentEnded() {}

private:
    friend Outcome runExclusively(CommandHost& host, const std::function<Outcome()>& run);
    bool commandRunning_ = false;
};

// The low byte of a command method's value: 0 is success.
std::uint8_t resultCode(std::int32_t value);

// "Ошибка: (<code>) "
std::u16string shortErrorReport(std::int32_t code);

// Asks the driver for its last error (GetDescriptionError, DescriptionError,
// GetLastErr) and returns "Ошибка: (<GetLastErr>) <DescriptionError>".
// `beforeEach` hears the position (0 to 2) of each of the three accesses.
std::u16string fullErrorReport(DriverObject& driver, const StepObserver& beforeEach = {});

enum class ErrorReport { Short, Full };
enum class ResultTest { LowByte, WholeValue };

// One check of an input field, made before anything is sent to the driver.
struct InputCheck {
    std::function<bool()> passes;
    std::u16string message;
    BoxKind box = BoxKind::Error;
    bool logLine = true;         // the message also goes into the operation log
    std::function<void()> focus; // puts the focus back on the field; may be empty
};

// A driver command, described as data. The parameters are put after the
// connection settings, in the order putParameters puts them.
struct Command {
    Command(std::string method, ErrorReport report) : method(std::move(method)), report(report) {}

    std::string method;
    ErrorReport report;
    ResultTest resultTest = ResultTest::LowByte;
    // Checked before the busy lock: a failure shows only its box and leaves
    // the lock and the log alone.
    std::vector<InputCheck> checksBeforeLock;
    // Checked after the lock is on and the log is cleared.
    std::vector<InputCheck> checks;
    std::function<void(DriverObject&)> putParameters;
    // Runs after the error report of a failed command (inside the guard).
    std::function<void(DriverObject&, OperationLog&)> afterFailure;
    // The busy lock is released also after an automation failure.
    bool unlockAfterException = false;
};

// Runs one command: busy lock, log cleared, input checks, connection push,
// parameters, "Выполняем... Ждите...", the method, "Ок..." or the error
// report, lock released. An automation failure anywhere after the checks logs
// "Внутрення ошибка драйвера!", shows it in an error box, writes its cause to
// standard error and closes the main window.
Outcome runCommand(CommandHost& host, const Command& command);

// Runs one command on the host, and only one: while a command runs there
// (a modal box or a repaint inside it lets queued clicks through), another
// one is refused with Outcome::Busy and touches nothing. The host hears the
// start and the end. runCommand runs through here; so must a command that
// runs its own sequence.
Outcome runExclusively(CommandHost& host, const std::function<Outcome()>& run);

// The exception path on its own, for commands that run their own sequence:
// the box names no cause, so the cause (the member, the status and the
// component's description) goes to standard error, before the window closes.
void reportAutomationFailure(CommandHost& host, std::u16string_view boxText, std::string_view cause);
// The same for the failure `error`; the host also hears when it was the
// component's end.
void reportAutomationFailure(CommandHost& host, std::u16string_view boxText, const std::exception& error);

} // namespace driver
