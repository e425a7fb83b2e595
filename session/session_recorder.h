#pragma once
// Records the commands an operator runs in the window as a scenario that
// drvtest-run plays back: each command with the fields the operator changed
// and the outcome seen as its expectation. A scenario the file holds already
// keeps its own words: the new steps go after its last step, and not a
// character of what it holds changes.

#include "session/scenario/expectation.h"
#include "session/scenario/scenario.h"

#include "driver/catalogue.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace runner {

class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SessionRecorder {
public:
    // Records into `file`: the steps go after those of the scenario it
    // holds, or into a new file (readable by its owner only: a recording
    // holds phones, INNs and names). A symbolic link is written through.
    // Throws RecordingError when the file cannot be written, is not a
    // regular file or holds something that is not a scenario, so that it is
    // told before the session.
    explicit SessionRecorder(std::filesystem::path file);

    // Appends one command. The file is rewritten whole (a temporary file
    // renamed over it), so that it is a complete scenario after every step.
    // A command whose automation failed (the component ended, say) is
    // written with the failure as its expectation, which no replay meets,
    // and `failureCause`, the account of it, as the step's note.
    // Throws RecordingError when it cannot be written.
    void record(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                const StepRecord& seen, std::string_view failureCause = {});

private:
    void save() const;

    std::filesystem::path file_;
    // The text written: the file's own text up to the end of its last step
    // with the recorded steps after it, ...
    std::string head_;
    // ... then the file's own text from there on (the closing of the steps
    // and whatever follows them).
    std::string tail_;
    // What goes between the last step and a new one.
    std::string separator_;
};

// The fields of `entries` that differ from the command's initial entries, in
// screen order: a field left out of a step keeps its initial entry. Secrets
// (the operator password) are never written: a changed one is written as
// differentSecretMark, which a replay turns into a value that differs from
// the configured one; an unchanged one is left out, and a replay takes it
// from the bench settings, as the window does.
std::vector<std::pair<std::string, driver::FieldValue>> changedFields(const driver::CatalogueEntry& command,
                                                                      const driver::FrameEntries& entries);

} // namespace runner
