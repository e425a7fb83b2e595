#pragma once
// drvtest --record: watches the commands the window runs and notes what each
// one showed (log lines, report lines, box texts); when a frame has run its
// command, it hands the command to the session recorder. It only listens: the
// window runs every command itself, exactly as it does without recording.

#include "session/session_recorder.h"

#include "driver/catalogue.h"
#include "driver/command_run.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

class CommandRecorder {
public:
    explicit CommandRecorder(std::unique_ptr<runner::SessionRecorder> recorder);

    // What the window did for the command that runs now.
    void commandStarted();
    void logCleared();
    void logLine(std::u16string_view line);
    void reportCleared();
    void reportLine(std::u16string_view line);
    void boxShown(std::u16string_view text);
    // The account of an automation failure, which the window writes to
    // standard error: the recorded step carries it as its note.
    void causeReported(std::string_view cause);

    // A frame ran its command with these entries: the command is recorded.
    // Returns why the scenario could not be written, if it could not.
    std::optional<std::string> commandRan(const driver::CatalogueEntry& command,
                                          const driver::FrameEntries& entries, driver::Outcome outcome);

private:
    std::unique_ptr<runner::SessionRecorder> recorder_;
    runner::StepRecord seen_;
    std::string cause_;
};

} // namespace shell
