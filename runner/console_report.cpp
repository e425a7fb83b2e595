/*
 * Writes run results to the console as text, and builds the help text for the commands a scenario
 * can use. ConsoleReport prints a block for each finished step and totals at the end, and keeps a
 * progress line on a stream of its own, which has to be erased before other output appears.
 * ReplayConsole prints differences and a same/different count instead. The help text is drawn from
 * the driver's catalogue, followed by a fixed account of the steps that access members directly.
 */
#include "console_report.h"
#include "session/scenario/member_access.h"

#include "automation/variant.h"
#include "driver/catalogue.h"

namespace runner {

ConsoleReport::ConsoleReport(std::ostream& out, std::ostream* progress) : out_(out), progress_(progress) {}

void ConsoleReport::runBegun(const RunBegun& event) {
    // A heading tells scenarios apart, so a run of just one goes without.
    if (event.count <= 1)
        return;
    eraseProgress();
    out_ << "== " << event.source << '\n';
}

void ConsoleReport::stepStarting(const StepStarting& step) {
    if (progress_ == nullptr)
        return;
    eraseProgress();
    // Gives for example "[3/12] Open the shift ...", with the title standing in when the step has
    // no name. No line end is written, so the next output can wipe it.
    const std::string line = "[" + std::to_string(step.number) + "/" + std::to_string(step.count) + "] " +
                             (step.name.empty() ? step.title : step.name) + " ...";
    *progress_ << line << std::flush;
    progressWidth_ = line.size();
}

void ConsoleReport::eraseProgress() {
    // The width goes back to 0 after each wipe, so calling this again, or before any progress was
    // shown, does nothing.
    if (progress_ == nullptr || progressWidth_ == 0)
        return;
    // Plain spaces rather than terminal control sequences: every console understands them.
    *progress_ << '\r' << std::string(progressWidth_, ' ') << '\r' << std::flush;
    progressWidth_ = 0;
}

void ConsoleReport::stepFinished(const StepResult& result) {
    eraseProgress();
    // Gives for example: step 3: Beep "greeting": passed. A setup step is named as such before the
    // finally mark is looked at, and an unmet step has its reason after "FAILED: ".
    out_ << (result.setupStep     ? "setup "
             : result.finallyStep ? "finally "
                                  : "step ")
         << result.number << ": " << result.command
         << (result.name.empty() ? std::string() : " \"" + result.name + "\"") << ": "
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
    // Flushed after each step, so the account so far is out even if the next step never returns.
    out_.flush();
}

void ConsoleReport::sessionEnded(const std::vector<RunResult>& runs) {
    finish(runs);
}

void ConsoleReport::finish(const RunResult& run) {
    // Wraps the run in a list, so one run and many are counted by the same code.
    finish(std::vector<RunResult>{run});
}

void ConsoleReport::finish(const std::vector<RunResult>& runs) {
    eraseProgress();
    // As the JUnit report counts: a step not run is skipped, not failed; a
    // failure and an error are both failed.
    std::size_t passed = 0;
    std::size_t failed = 0;
    std::size_t skipped = 0;
    for (const auto& run : runs) {
        passed += run.passed();
        // failed() counts the steps not run as well, so they are taken off here: with failed() 3
        // and skipped() 2, the line says 1 failed, 2 skipped. If failed() ever left them out, this
        // unsigned total could wrap round.
        failed += run.failed() - run.skipped();
        skipped += run.skipped();
    }
    out_ << passed << " passed, " << failed << " failed";
    if (skipped != 0)
        out_ << ", " << skipped << " skipped";
    out_ << '\n' << std::flush;
}

// A step without differences prints nothing; it shows up only in the count at the end.
void ReplayConsole::stepFinished(const StepResult& result) {
    // The step's name is its line and its access: "line 3: NamePort (put)".
    for (const auto& difference : result.differences)
        out_ << result.name << ": " << difference << '\n';
}

void ReplayConsole::sessionEnded(const std::vector<RunResult>& runs) {
    std::size_t same = 0;
    std::size_t different = 0;
    for (const auto& run : runs) {
        same += run.passed();
        // Taken whole, without the subtraction ConsoleReport::finish makes, because this summary
        // has just two groups.
        different += run.failed();
    }
    out_ << same << " same, " << different << " different\n" << std::flush;
}

namespace {

std::string kindName(driver::FieldKind kind) {
    // Without a default case, a compiler that warns of unhandled enumerators points here when a
    // kind is added. The "?" below is for a value that matches no case.
    switch (kind) {
    case driver::FieldKind::Text:
        return "text";
    case driver::FieldKind::Index:
        return "pick list: an item's number or text";
    case driver::FieldKind::Tick:
        return "true/false";
    }
    return "?";
}

std::string defaultOf(const driver::FieldSpec& field, const driver::FrameEntries& initial) {
    // A secret's origin only: its value is never shown.
    if (field.secret)
        return field.configuredFrom.empty() ? "a secret, not shown" : std::string(field.configuredFrom);
    // Has to come before the reads below, which take for granted that the control has an entry.
    if (!initial.has(field.control))
        return "none";
    // Only a text shows both its value and where it is configured, as in "abc", followed by the
    // origin. A pick list or tick with a configured origin falls through and shows its value
    // alone.
    if (!field.configuredFrom.empty() && field.kind == driver::FieldKind::Text)
        return "\"" + automation::toUtf8(initial.text(field.control)) + "\", " +
               std::string(field.configuredFrom);
    switch (field.kind) {
    case driver::FieldKind::Text:
        return "\"" + automation::toUtf8(initial.text(field.control)) + "\"";
    case driver::FieldKind::Index: {
        const auto index = static_cast<std::size_t>(initial.index(field.control));
        // The item's text is added when the index lies within the list: with items "a" and "b",
        // index 1 gives 1 "b", while index 5 gives the bare number.
        return std::to_string(index) +
               (index < field.items.size() ? " \"" + automation::toUtf8(field.items[index]) + "\"" : "");
    }
    case driver::FieldKind::Tick:
        return initial.tick(field.control) ? "true" : "false";
    }
    return "none";
}

} // namespace

// Lists each command with its fields, defaults, pick list items and report labels. As these come
// from the catalogue at each call, a command added there appears here without a change.
std::string commandsText() {
    std::string out;
    for (const auto& entry : driver::catalogue()) {
        out += std::string(entry.alias) + " (" + std::string(entry.unit) + ")";
        out += entry.fields.empty() ? ": no fields\n" : "\n";
        // Taken once for each command; defaultOf looks up every field's default in it.
        const auto initial = entry.initialEntries();
        for (const auto& field : entry.fields) {
            out += "    " + std::string(field.name) + " (" + std::string(field.control) + "), " +
                   kindName(field.kind);
            // unlimitedEditLength marks a field without a limit, so it is not printed as a number.
            if (field.kind == driver::FieldKind::Text && field.maxLength != driver::unlimitedEditLength)
                out += ", at most " + std::to_string(field.maxLength) + " characters";
            if (field.upperCase)
                out += ", in capitals";
            out += ": " + automation::toUtf8(field.meaning) + '\n';
            out += "        default: " + defaultOf(field, initial) + '\n';
            // Numbered from 0, so the numbers match the index that defaultOf prints for the same
            // list.
            for (std::size_t i = 0; i < field.items.size(); ++i)
                out += "        " + std::to_string(i) + " \"" + automation::toUtf8(field.items[i]) + "\"\n";
        }
        if (entry.showsReport()) {
            out += "    report lines, by label (\"expect\": {\"report\": {\"label\": \"value\"}}):\n";
            for (const auto label : entry.reportLabels)
                out += "        \"" + automation::toUtf8(label) + "\"\n";
        }
    }
    // Joined from putKindWords rather than written out, so the help follows that list of words.
    std::string kinds;
    for (const auto& word : putKindWords())
        kinds += (kinds.empty() ? "" : ", ") + word;
    // Neighbouring literals are joined before any + is applied, so this is one text, then `kinds`,
    // then another. The spaces inside the literals line up the explanations in a column, so a
    // changed example needs its padding adjusted.
    out += "\nAny member of the driver, by name, through the same driver object and trace:\n"
           "    {\"read\": \"Member\"}                  read it; any answer will do\n"
           "    {\"read\": {\"Member\": expected}}      read it; the answer converted to the\n"
           "                                       expected value's kind must equal it;\n"
           "                                       {\"int16\": 5} (a kind named) must be\n"
           "                                       exactly that kind and value\n"
           "    {\"put\": {\"Member\": {\"int32\": 5}}}   put a value of a kind: " +
           kinds +
           "\n"
           "                                       (_ref: by reference; currency as\n"
           "                                       \"12.3456\", date as \"2027-01-04T10:30:00\",\n"
           "                                       empty and null as null)\n"
           "    {\"call\": \"Method\", \"expect\": {\"returns\": 0}}\n"
           "                                       call it with the one omitted argument;\n"
           "                                       \"expect\": \"ok\" takes any answer\n"
           "    {\"call\": \"Add\", \"args\": [{\"text\": \"a\"}, {\"int32_ref\": 1}]}\n"
           "                                       call it with these arguments, in order;\n"
           "                                       by-reference ones are shown after the call\n"
           "A failed access (an unknown name, a failed invoke, an answer of a kind the\n"
           "bench does not convert) fails the step with the driver's description.\n"
           "\nA command step's \"expect\" may hold \"report\": {\"Label\": \"value\"}, lines of\n"
           "the report by their label, for a command that shows one (its labels above).\n";
    return out;
}

} // namespace runner
