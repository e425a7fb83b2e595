/*
 * Passes command output to the inner host and tells the recorder of it, in an order that depends
 * on the call. Boxes are recorded before they are shown, so the recorder has the text while the
 * inner call waits for the operator. Log lines and causes are forwarded first, so an exception
 * from the inner host leaves them unrecorded.
 */
#include "recording_command_host.h"

namespace shell {

void RecordingCommandHost::showMessage(driver::BoxKind kind, std::u16string_view text) {
    recorder_.boxShown(text);
    inner_.output().showMessage(kind, text);
}

void RecordingCommandHost::showFailure(std::u16string_view text, std::string_view details) {
    recorder_.boxShown(text);
    inner_.output().showFailure(text, details);
}

void RecordingCommandHost::reportCause(std::string_view cause) {
    inner_.output().reportCause(cause);
    recorder_.causeReported(cause);
}

void RecordingCommandHost::clearReport() {
    recorder_.reportCleared();
    inner_.output().clearReport();
}

void RecordingCommandHost::appendReportLine(std::u16string_view line) {
    recorder_.reportLine(line);
    inner_.output().appendReportLine(line);
}

void RecordingCommandHost::clear() {
    // log() on this object returns the object itself, so the inner log is fetched from the inner
    // output; otherwise this would call itself endlessly.
    inner_.output().log().clear();
    recorder_.logCleared();
}

void RecordingCommandHost::append(std::u16string_view line) {
    inner_.output().log().append(line);
    recorder_.logLine(line);
}

void RecordingCommandHost::commandStarted() {
    recorder_.commandStarted();
    inner_.screen().commandStarted();
}

} // namespace shell
