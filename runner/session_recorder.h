#pragma once
// Records the commands an operator runs in the window as a scenario that
// drvtest-run plays back: each command with the fields the operator changed
// and the outcome seen as its expectation.

#include "expectation.h"
#include "scenario.h"

#include "driver/catalogue.h"

#include <filesystem>
#include <stdexcept>

namespace runner {

class RecordingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class SessionRecorder {
public:
    // Starts an empty scenario in `file`; throws RecordingError when it
    // cannot be written, so that a bad name is told before the session.
    explicit SessionRecorder(std::filesystem::path file);

    // Appends one command. The file is rewritten whole (a temporary file
    // renamed over it), so that it is a complete scenario after every step.
    // Throws RecordingError when it cannot be written.
    void record(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                const StepRecord& seen);

    const Scenario& scenario() const { return scenario_; }

private:
    void save() const;

    std::filesystem::path file_;
    Scenario scenario_;
};

// The fields of `entries` that differ from the command's initial entries, in
// screen order: a field left out of a step keeps its initial entry. Secrets
// (the operator password) are never written: a replay takes them from the
// bench settings, as the window does.
std::vector<std::pair<std::string, driver::FieldValue>> changedFields(const driver::CatalogueEntry& command,
                                                                      const driver::FrameEntries& entries);

} // namespace runner
