#include "command_recorder.h"

#include <utility>

namespace shell {

CommandRecorder::CommandRecorder(std::unique_ptr<runner::SessionRecorder> recorder)
    : recorder_(std::move(recorder)) {}

void CommandRecorder::commandStarted() {
    // What the window showed between commands (a menu's failure box) belongs
    // to no step.
    seen_ = runner::StepRecord{};
    cause_.clear();
}

void CommandRecorder::logCleared() {
    seen_.log.clear();
}

void CommandRecorder::logLine(std::u16string_view line) {
    seen_.log.emplace_back(line);
}

void CommandRecorder::reportCleared() {
    seen_.report.clear();
}

void CommandRecorder::reportLine(std::u16string_view line) {
    seen_.report.emplace_back(line);
}

void CommandRecorder::boxShown(std::u16string_view text) {
    seen_.messages.emplace_back(text);
}

void CommandRecorder::causeReported(std::string_view cause) {
    cause_ = cause;
}

std::optional<std::string> CommandRecorder::commandRan(const driver::CatalogueEntry& command,
                                                       const driver::FrameEntries& entries,
                                                       driver::Outcome outcome) {
    // A click refused because another command was running sent nothing: it is
    // no step of the session, and the running command's lines stay its own.
    if (outcome == driver::Outcome::Busy)
        return std::nullopt;
    seen_.outcome = outcome;
    auto seen = std::exchange(seen_, runner::StepRecord{});
    const auto cause = std::exchange(cause_, std::string());
    try {
        recorder_->record(command, entries, seen, cause);
    } catch (const runner::RecordingError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

} // namespace shell
