/*
 * Carries out on the main window what a running command asks of its host: boxes, the report, the
 * log, the button lock and the focus. Report and focus calls act on whichever frame is current at
 * that moment and do nothing when there is none. commandStarted() and commandFinished() bracket a
 * run, and between them the exit guard holds an activity name.
 */
#include "window_command_host.h"

#include "drv_frame.h"
#include "input_drop.h"
#include "main_form.h"
#include "message_boxes.h"

#include "automation/component_exit_guard.h"
#include "frames/catalogue_frame.h"

#include <QApplication>

#include <iostream>
#include <string>

namespace shell {

namespace {

QString toQString(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

// Call only while the window's hasDriver() is true: the pointer is dereferenced without a check.
driver::DriverObject& WindowCommandHost::driver() {
    return *window_.driver_;
}

driver::TCOM& WindowCommandHost::connection() {
    return window_.connection_;
}

void WindowCommandHost::closeMainWindow() {
    window_.closeByFailure();
}

void WindowCommandHost::showMessage(driver::BoxKind kind, std::u16string_view text) {
    // A box waits for the operator: no busy pointer over it.
    if (window_.busyCursor_)
        QApplication::restoreOverrideCursor();
    MessageBoxes::show(&window_, kind, toQString(text));
    // Pushes back the one cursor popped above. Override cursors form a stack, so pushes and pops
    // must match for the pointer to return to normal afterwards.
    if (window_.busyCursor_)
        QApplication::setOverrideCursor(Qt::WaitCursor);
}

void WindowCommandHost::showFailure(std::u16string_view text, std::string_view details) {
    const std::string account(details);
    // Written before the modal box opens, so the account is already on stderr while the box waits.
    std::cerr << "drvtest: " << account << '\n';
    MessageBoxes::show(&window_, MessageBoxes::Kind::Error, toQString(text), QString::fromStdString(account));
}

void WindowCommandHost::clearReport() {
    if (window_.currentFrame_)
        window_.currentFrame_->clearReport();
}

void WindowCommandHost::appendReportLine(std::u16string_view line) {
    if (window_.currentFrame_)
        window_.currentFrame_->appendReportLine(toQString(line));
}

// Needs the command panel to exist, unlike the report methods, which accept having no current
// frame.
void WindowCommandHost::clear() {
    window_.panel_->log().clear();
}

void WindowCommandHost::append(std::u16string_view line) {
    window_.panel_->log().append(line);
}

void WindowCommandHost::SetCommandsEnabled(bool enabled) {
    window_.SetCommandsEnabled(enabled);
}

void WindowCommandHost::focusField(std::string_view control) {
    if (!window_.currentFrame_)
        return;
    const auto name = QString::fromLatin1(control.data(), static_cast<qsizetype>(control.size()));
    // The control is looked up by object name among the frame's direct children only; a nested or
    // unknown name leaves the focus where it was.
    if (auto* field = window_.currentFrame_->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly))
        field->setFocus(Qt::OtherFocusReason);
}

void WindowCommandHost::commandStarted() {
    // The command runs in the frame shown: its Button1, or Enter in its fields.
    automation::component_exit_guard::setActivity(window_.currentFrame_
                                                      ? std::string(window_.currentFrame_->command().unit)
                                                      : std::string("a command"));
    window_.inputDrop_->start();
}

void WindowCommandHost::commandFinished() {
    // The empty activity replaces the name set at the start, so a later component exit is not put
    // down to this finished command.
    automation::component_exit_guard::setActivity({});
    window_.inputDrop_->finish();
}

} // namespace shell
