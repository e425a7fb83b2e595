#include "command_recorder.h"

#include "automation/variant.h"

namespace shell {

CommandRecorder::CommandRecorder(driver::CommandHost& window,
                                 std::unique_ptr<runner::SessionRecorder> recorder)
    : window_(window), recorder_(std::move(recorder)) {}

void CommandRecorder::showMessage(driver::BoxKind kind, std::u16string_view text) {
    seen_.messages.emplace_back(text);
    window_.showMessage(kind, text);
}

void CommandRecorder::clearReport() {
    seen_.report.clear();
    window_.clearReport();
}

void CommandRecorder::appendReportLine(std::u16string_view line) {
    seen_.report.emplace_back(line);
    window_.appendReportLine(line);
}

void CommandRecorder::clear() {
    seen_.log.clear();
    window_.log().clear();
}

void CommandRecorder::append(std::u16string_view line) {
    seen_.log.emplace_back(line);
    window_.log().append(line);
}

void CommandRecorder::commandRan(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                                 driver::Outcome outcome) {
    seen_.outcome = outcome;
    try {
        recorder_->record(command, entries, seen_);
    } catch (const runner::RecordingError& error) {
        window_.showMessage(driver::BoxKind::Error, automation::fromUtf8(error.what()));
    }
    seen_ = runner::StepRecord{};
}

} // namespace shell
