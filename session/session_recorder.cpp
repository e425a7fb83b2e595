#include "session_recorder.h"

#include "session/output_files.h"
#include "session/scenario/strict_json.h"

#include "automation/error.h"
#include "automation/file_checks.h"
#include "driver/bench_settings.h"
#include "platform/files/atomic_file.h"

#include <system_error>
#include <utility>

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

// A new recording's text around its steps, as scenarioJson writes it.
constexpr std::string_view newHead = "{\n  \"steps\": [";
constexpr std::string_view newTail = "\n  ]\n}\n";
constexpr std::string_view newIndent = "    ";

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The text of a scenario that parsed, walked only as far as its steps' end:
// the new steps are spliced in there, and the rest stays as it was written.
class ScenarioText {
public:
    explicit ScenarioText(std::string_view text) : text_(text) {}

    struct StepsEnd {
        std::size_t lastStep = 0;      // just after the last step
        std::string_view blanksBefore; // the blanks and line breaks before it
    };

    // Throws std::runtime_error when the text is not as a scenario that
    // parsed must be.
    StepsEnd stepsEnd() const {
        std::size_t at = blanksFrom(text_.starts_with(byteOrderMark) ? byteOrderMark.size() : 0);
        expect(at, '{');
        at = blanksFrom(at + 1);
        while (charAt(at) == '"') {
            const std::size_t keyEnd = stringEnd(at);
            const bool steps = Json::parse(text_.begin() + static_cast<std::ptrdiff_t>(at),
                                           text_.begin() + static_cast<std::ptrdiff_t>(keyEnd)) == "steps";
            at = blanksFrom(keyEnd);
            expect(at, ':');
            at = blanksFrom(at + 1);
            if (steps)
                return listEnd(at);
            at = blanksFrom(valueEnd(at));
            if (charAt(at) == ',')
                at = blanksFrom(at + 1);
        }
        throw std::runtime_error("no \"steps\"");
    }

private:
    StepsEnd listEnd(std::size_t at) const {
        expect(at, '[');
        StepsEnd end;
        std::size_t blanks = at + 1;
        at = blanksFrom(blanks);
        while (charAt(at) != ']') {
            end.blanksBefore = text_.substr(blanks, at - blanks);
            end.lastStep = valueEnd(at);
            at = blanksFrom(end.lastStep);
            if (charAt(at) == ',') {
                blanks = at + 1;
                at = blanksFrom(blanks);
            }
        }
        if (end.lastStep == 0)
            throw std::runtime_error("no steps");
        return end;
    }

    char charAt(std::size_t at) const {
        if (at >= text_.size())
            throw std::runtime_error("the text ends early");
        return text_[at];
    }

    void expect(std::size_t at, char wanted) const {
        if (charAt(at) != wanted)
            throw std::runtime_error(std::string("no '") + wanted + "'");
    }

    std::size_t blanksFrom(std::size_t at) const {
        while (at < text_.size() && isBlank(text_[at]))
            ++at;
        return at;
    }

    // `at` is the opening quote.
    std::size_t stringEnd(std::size_t at) const {
        for (++at; at < text_.size(); ++at) {
            if (text_[at] == '\\')
                ++at;
            else if (text_[at] == '"')
                return at + 1;
        }
        throw std::runtime_error("a text does not end");
    }

    std::size_t valueEnd(std::size_t at) const {
        const char first = charAt(at);
        if (first == '"')
            return stringEnd(at);
        if (first == '{' || first == '[') {
            std::size_t depth = 0;
            while (at < text_.size()) {
                const char c = text_[at];
                if (c == '"') {
                    at = stringEnd(at);
                    continue;
                }
                if (c == '{' || c == '[')
                    ++depth;
                else if ((c == '}' || c == ']') && --depth == 0)
                    return at + 1;
                ++at;
            }
            throw std::runtime_error("a list or an object does not end");
        }
        while (at < text_.size() && !isBlank(text_[at]) && text_[at] != ',' && text_[at] != ']' &&
               text_[at] != '}')
            ++at;
        return at;
    }

    std::string_view text_;
};

// What a step whose automation failed is written with: why no replay
// passes it.
std::string failureNote(std::string_view cause) {
    std::string note = "the automation failed here, so no replay passes this step";
    if (!cause.empty())
        note += std::string(": ") + std::string(cause);
    return note;
}

} // namespace

std::vector<std::pair<std::string, driver::FieldValue>> changedFields(const driver::CatalogueEntry& command,
                                                                      const driver::FrameEntries& entries) {
    const auto initial = command.initialEntries();
    std::vector<std::pair<std::string, driver::FieldValue>> changed;
    for (const auto& field : command.fields) {
        const auto now = entryOf(entries, field);
        if (field.secret) {
            // Only whether it was the configured one, so that a replay sends a wrong one again.
            if (now && now != entryOf(initial, field))
                changed.emplace_back(std::string(field.control), differentSecretMark());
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
    }
    const auto read = exists ? files::readRegularFile(file_, maxRecordingBytes) : files::FileRead{};
    if (exists && read.status != files::FileRead::Status::Read)
        throw RecordingError("cannot read " + named + " to append to it");
    if (read.content.find_first_not_of(" \t\r\n") == std::string::npos) {
        head_ = newHead;
        tail_ = newTail;
        // The first step of a new file has no comma before it.
        separator_ = "\n" + std::string(newIndent);
        return;
    }
    try {
        (void)parseScenario(read.content);
    } catch (const ScenarioError& error) {
        throw RecordingError("cannot append to " + named + ": " + error.what());
    }
    try {
        const auto end = ScenarioText(read.content).stepsEnd();
        // A new step goes on a line of its own, indented as the last one is.
        const std::string lineBreak = read.content.find("\r\n") != std::string::npos ? "\r\n" : "\n";
        separator_ = "," + (end.blanksBefore.find('\n') != std::string_view::npos
                                ? std::string(end.blanksBefore)
                                : lineBreak + std::string(newIndent));
        head_ = read.content.substr(0, end.lastStep);
        tail_ = read.content.substr(end.lastStep);
    } catch (const std::exception& error) {
        throw RecordingError("cannot append to " + named +
                             ": its steps are not where they were read: " + error.what());
    }
}

void SessionRecorder::record(const driver::CatalogueEntry& command, const driver::FrameEntries& entries,
                             const StepRecord& seen, std::string_view failureCause) {
    StepFields fields;
    for (const auto& [control, value] : changedFields(command, entries))
        fields.add(fieldIndex(command, *driver::findField(command, control)), value);
    const Step step{CommandStep{&command, std::move(fields), expectationOf(seen)}, {}, {}};
    const std::string note =
        seen.outcome == driver::Outcome::Aborted ? failureNote(failureCause) : std::string();
    head_ += separator_;
    head_ += stepJson(step, note);
    if (!separator_.starts_with(','))
        separator_.insert(0, ",");
    save();
}

void SessionRecorder::save() const {
    if (!files::writeFileAtomically(file_, head_ + tail_))
        throw RecordingError("cannot write the scenario " + file_.string());
}

} // namespace runner
