#include "console_report.h"

#include "automation/variant.h"

namespace runner {

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream* progress) : out_(out), progress_(progress) {}

void ConsoleReport::stepStarting(std::size_t number, std::size_t count, const Step& step) {
    if (progress_ == nullptr)
        return;
    eraseProgress();
    const std::string line = "[" + std::to_string(number) + "/" + std::to_string(count) + "] " +
                             std::string(step.command->unit) + " ...";
    *progress_ << line << std::flush;
    progressWidth_ = line.size();
}

void ConsoleReport::eraseProgress() {
    if (progress_ == nullptr || progressWidth_ == 0)
        return;
    // Plain spaces rather than terminal control sequences: every console understands them.
    *progress_ << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
    progressWidth_ = 0;
}

void ConsoleReport::stepFinished(const StepResult& result) {
    eraseProgress();
    out_ << "step " << result.number << ": " << result.command << ": "
         << (result.passed() ? std::string("passed") : "FAILED: " + result.unmet) << '\n';
    for (const auto& line : result.record.log)
        out_ << "    " << automation::toUtf8(line) << '\n';
    if (!result.record.report.empty()) {
        out_ << "  state report:\n";
        for (const auto& line : result.record.report)
            out_ << "    " << automation::toUtf8(line) << '\n';
    }
    for (const auto& message : result.record.messages)
        out_ << "  box: " << automation::toUtf8(message) << '\n';
    out_.flush();
}

void ConsoleReport::finish(const RunResult& run) {
    eraseProgress();
    out_ << run.passed() << " passed, " << run.failed() << " failed\n" << std::flush;
}

std::string commandsText() {
    std::string out;
    for (const auto& entry : driver::catalogue()) {
        out += std::string(entry.unit) + " (" + std::string(entry.alias) + ")";
        out += entry.fields.empty() ? ": no fields\n" : "\n";
        for (const auto& field : entry.fields) {
            const char* kind = field.kind == driver::FieldKind::Text    ? "text"
                               : field.kind == driver::FieldKind::Index ? "item number"
                                                                        : "true/false";
            out += "    " + std::string(field.control) + " (" + kind +
                   "): " + automation::toUtf8(field.meaning) + '\n';
        }
    }
    return out;
}

} // namespace runner
