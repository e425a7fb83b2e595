#include "session_recorder.h"

#include "output_files.h"

#include "automation/error.h"
#include "automation/file_checks.h"
#include "automation/files/atomic_file.h"
#include "driver/bench_settings.h"

#include <system_error>

namespace runner {

namespace {

// Far beyond a day of recorded work at the bench.
constexpr std::uintmax_t maxRecordingBytes = 64u << 20;

std::optional<driver::FieldValue> entryOf(const driver::FrameEntries& entries,
                                          const driver::FieldSpec& field) {
    if (!entries.has(field.control))
        return std::nullopt;
    switch (field.kind) {
    case driver::FieldKind::Text:
        return entries.text(field.control);
    case driver::FieldKind::Index:
        return entries.index(field.control);
    case driver::FieldKind::Tick:
        return entries.tick(field.control);
    }
    return std::nullopt;
}

} // namespace

std::vector<std::pair<std::string, driver::FieldValue>> changedFields(const driver::CatalogueEntry& command,
                                                                      const driver::FrameEntries& entries) {
    const auto initial = command.initialEntries();
    std::vector<std::pair<std::string, driver::FieldValue>> changed;
    for (const auto& field : command.fields) {
        const auto now = entryOf(entries, field);
        if (isSecretField(command, field.control)) {
            // Only whether it was the configured one, so that a replay sends a wrong one again.
            if (now && now != entryOf(initial, field))
                changed.emplace_back(std::string(field.control), std::u16string(differentSecretMark));
            continue;
        }
        if (now && now != entryOf(initial, field))
            changed.emplace_back(std::string(field.control), *now);
    }
    return changed;
}

SessionRecorder::SessionRecorder(std::filesystem::path file) : file_(writtenFile(file)) {
    const std::string named = "the scenario " + file.string();
    bool exists = false;
    try {
        exists = automation::isRegularFileOrAbsent(file_, "scenario");
    } catch (const automation::Error& error) {
        throw RecordingError(std::string("cannot record: ") + error.what());
    }
    if (!exists) {
        // Created now, so that a bad name is told before the session; in a
        // folder that is there (a mistyped folder is not made).
        std::error_code error;
        if (!std::filesystem::is_directory(file_.parent_path(), error) || !files::createOwnerOnlyFile(file_))
            throw RecordingError("cannot write " + named);
        return;
    }
    const auto read = files::readRegularFile(file_, maxRecordingBytes);
    if (read.status != files::FileRead::Status::Read)
        throw RecordingError("cannot read " + named + " to append to it");
    if (read.content.find_first_not_of(" \t\r\n") == std::string::npos)
        return;
    try {
        scenario_ = parseScenario(read.content);
    } catch (const ScenarioError& error) {
        throw RecordingError("cannot append to " + named + ": " + error.what());
    }
}

void SessionRecorder::record(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                             const StepRecord& seen) {
    Step step;
    step.command = &command;
    step.fields = changedFields(command, entries);
    step.expect = expectationOf(seen);
    scenario_.steps.push_back(std::move(step));
    save();
}

void SessionRecorder::save() const {
    if (!files::writeFileAtomically(file_, scenarioJson(scenario_)))
        throw RecordingError("cannot write the scenario " + file_.string());
}

} // namespace runner
