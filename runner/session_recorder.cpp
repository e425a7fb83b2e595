#include "session_recorder.h"

#include <fstream>
#include <system_error>

namespace runner {

namespace {

// The operator password of the shift report.
bool isSecretField(const driver::CatalogueEntry& command, std::string_view control) {
    return command.unit == "SmenReport" && control == "Edit1";
}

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
        if (isSecretField(command, field.control))
            continue;
        const auto now = entryOf(entries, field);
        if (now && now != entryOf(initial, field))
            changed.emplace_back(std::string(field.control), *now);
    }
    return changed;
}

SessionRecorder::SessionRecorder(std::filesystem::path file) : file_(std::move(file)) {
    std::ofstream probe(file_, std::ios::out | std::ios::app);
    if (!probe)
        throw RecordingError("cannot write the scenario " + file_.string());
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
    auto temporary = file_;
    temporary += ".part";
    {
        std::ofstream out(temporary, std::ios::out | std::ios::trunc | std::ios::binary);
        out << scenarioJson(scenario_);
        out.flush();
        if (!out)
            throw RecordingError("cannot write the scenario " + temporary.string());
    }
    std::error_code error;
    std::filesystem::rename(temporary, file_, error);
    if (error)
        throw RecordingError("cannot write the scenario " + file_.string() + ": " + error.message());
}

} // namespace runner
