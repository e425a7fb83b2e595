/*
 * Runs one command from input checks to the reported outcome. runCommand takes the host's running
 * mark through runExclusively, then checks the input, disables the commands, sends the connection
 * and parameters to the driver, calls the method and logs success or an error report. A refused
 * input or a failed result leaves the window usable, while an exception from the driver work goes
 * to reportAutomationFailure, which asks the main window to close.
 */
#include "command_run.h"

#include "automation/decimal.h"
#include "automation/error.h"
#include "automation/visible_text.h"

#include "messages.h"
#include "narrowing.h"

#include <exception>
#include <iostream>

namespace driver {

namespace {

// Reports a failed check the way the check asks for.
void reject(CommandHost& host, const InputCheck& check) {
    // The log line comes before the box, and the focus moves only after showMessage returns.
    if (check.logLine)
        host.output().log().append(check.message);
    host.output().showMessage(check.box, check.message);
    if (check.focus)
        check.focus();
}

const InputCheck* firstFailing(const std::vector<InputCheck>& checks) {
    // Stops at the first failure, so the operator gets one message at a time and later checks are
    // not run. The pointer is into the command's own list.
    for (const auto& check : checks) {
        if (!check.passes())
            return &check;
    }
    return nullptr;
}

bool succeeded(const Command& command, std::int32_t value) {
    // A nonzero value whose resultCode is 0 fails under WholeValue and succeeds under the other
    // test.
    return command.resultTest == ResultTest::WholeValue ? value == 0 : resultCode(value) == 0;
}

} // namespace

std::uint8_t resultCode(std::int32_t value) {
    return lowByte(value);
}

std::u16string shortErrorReport(std::int32_t code) {
    return std::u16string(messages::errorPrefix) + automation::decimal(code) +
           std::u16string(messages::errorSuffix);
}

std::u16string fullErrorReport(DriverObject& driver, const StepObserver& beforeEach) {
    // Tells the observer the position, 0 to 2, just before each driver access; an empty observer
    // is skipped.
    const auto step = [&beforeEach](int position) {
        if (beforeEach)
            beforeEach(position);
    };
    // The order matters: the method is called before the DescriptionError property is read, and
    // its own return value is not used. The code is fetched last though it stands first in the
    // report.
    step(0);
    (void)driver.callInt32("GetDescriptionError");
    step(1);
    const auto description = driver.readText("DescriptionError");
    step(2);
    const auto lastError = driver.callInt32("GetLastErr");
    return shortErrorReport(lastError) + description;
}

void CommandOutput::reportCause(std::string_view cause) {
    std::cerr << "drvtest: automation failure, the bench closes: " << cause << std::endl;
}

CommandScreen& noScreen() {
    class NoScreen : public CommandScreen {
    public:
        void SetCommandsEnabled(bool) override {}
        void focusField(std::string_view) override {}
        void commandStarted() override {}
        void commandFinished() override {}
    };
    // One shared object is enough because it keeps no state; being static, it outlives the callers
    // that hold the reference.
    static NoScreen none;
    return none;
}

void reportAutomationFailure(CommandHost& host, std::u16string_view boxText, std::string_view cause) {
    // A component's control characters (a NUL, escape sequences) are shown,
    // not obeyed.
    host.output().reportCause(automation::visibleText(cause));
    // The log and the box are served before the main window is asked to close.
    host.output().log().append(messages::internalError);
    host.output().showMessage(BoxKind::Error, boxText);
    host.closeMainWindow();
}

void reportAutomationFailure(CommandHost& host, std::u16string_view boxText, const std::exception& error) {
    // Only an automation error whose status means the component is gone triggers componentEnded,
    // and the host hears it before the failure is reported. Other exceptions go straight to the
    // report.
    if (const auto* failure = dynamic_cast<const automation::Error*>(&error);
        failure != nullptr && automation::componentGone(failure->status()))
        host.componentEnded();
    reportAutomationFailure(host, boxText, std::string_view(error.what()));
}

Outcome runExclusively(CommandHost& host, const std::function<Outcome()>& run) {
    // A command started while another runs, for instance from input handled during a message box,
    // is turned away without calling `run`.
    if (host.commandRunning_)
        return Outcome::Busy;
    // Cleared only after the host has heard the end: input the window drains
    // then must still find a command running.
    struct Running {
        CommandHost& host;
        explicit Running(CommandHost& running) : host(running) {
            // Set before the screen is told, so a command attempted from within commandStarted
            // already gets Busy.
            host.commandRunning_ = true;
            host.screen().commandStarted();
        }
        ~Running() {
            host.screen().commandFinished();
            host.commandRunning_ = false;
        }
        Running(const Running&) = delete;
        Running& operator=(const Running&) = delete;
    } running(host);
    // The destructor of `running` ends the command on a normal return and when `run` throws.
    return run();
}

namespace {

Outcome runUnguarded(CommandHost& host, const Command& command) {
    // These checks come before the lock and the clearing, so a refusal here leaves the previous
    // log and the enabled commands untouched.
    if (const auto* failing = firstFailing(command.checksBeforeLock)) {
        // A copy, because the command is const and the log line must be switched off for this
        // refusal.
        InputCheck boxOnly = *failing;
        boxOnly.logLine = false;
        reject(host, boxOnly);
        return Outcome::Rejected;
    }

    host.screen().SetCommandsEnabled(false);
    host.output().log().clear();
    if (const auto* failing = firstFailing(command.checks)) {
        reject(host, *failing);
        // This return bypasses the unlock further down, so the commands are enabled again here.
        host.screen().SetCommandsEnabled(true);
        return Outcome::Rejected;
    }

    // Obtaining the driver is inside the try as well, so a failure there is reported like one in
    // the call itself.
    try {
        auto& driver = host.driver();
        // The connection is sent for each command, ahead of its own parameters and the method
        // call.
        pushConnection(driver, host.connection());
        if (command.putParameters)
            command.putParameters(driver);
        host.output().log().append(messages::working);
        const auto value = driver.callInt32(command.method);
        Outcome outcome = Outcome::Succeeded;
        if (succeeded(command, value)) {
            host.output().log().append(messages::ok);
        } else {
            outcome = Outcome::Failed;
            // The full report asks the driver again, so it must come before anything else that
            // could change its last error, such as afterFailure. The short one uses just the value
            // already returned.
            host.output().log().append(command.report == ErrorReport::Full
                                           ? fullErrorReport(driver)
                                           : shortErrorReport(resultCode(value)));
            if (command.afterFailure)
                command.afterFailure(driver, host.output().log());
        }
        // Enabled only after the error report and afterFailure, which may still be talking to the
        // driver.
        host.screen().SetCommandsEnabled(true);
        return outcome;
    } catch (const std::exception& error) {
        reportAutomationFailure(host, messages::internalError, error);
        // Unless the command asks for the unlock, its buttons stay disabled while the window
        // closes.
        if (command.unlockAfterException)
            host.screen().SetCommandsEnabled(true);
        return Outcome::Aborted;
    }
}

} // namespace

Outcome runCommand(CommandHost& host, const Command& command) {
    // The mark is held for the whole run, including the checks and their message boxes.
    return runExclusively(host, [&] { return runUnguarded(host, command); });
}

} // namespace driver
