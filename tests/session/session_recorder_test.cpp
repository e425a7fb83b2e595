/*
 * Exercises a session recorder that appends played commands as steps to a scenario file. A typical
 * test takes a command's initial entries from the catalogue, changes some, passes them to record()
 * with a step record of what was seen, and then compares the file's text or loads it back as a
 * scenario. Loading back shows that a recorded step replays with the same entries. The tests share
 * nothing but the fixture's code: each has a fresh folder in which the session file does not exist
 * yet. A test that wants an existing file writes and closes it before it constructs the recorder.
 */
#include "session/session_recorder.h"
#include "step_parts.h"

#include <gtest/gtest.h>

#include "driver/bench_settings.h"
#include "driver/input_conversion.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

using driver::Outcome;

namespace {

// The unit has to be one the catalogue holds, as the result of the lookup is dereferenced at once.
const driver::CatalogueEntry& command(std::string_view unit) {
    return *driver::findCommand(unit);
}

class SessionRecorderTest : public testing::Test {
protected:
    void SetUp() override {
        // A folder of this test's own: ctest runs the tests side by side, each
        // in a process of its own, where an address would be the same.
        std::random_device random;
        // create_directory returns false when the name is already taken, so another number is
        // drawn until this process is the one that made the folder.
        do {
            folder_ =
                std::filesystem::temp_directory_path() / ("drvtest-recorder-" + std::to_string(random()));
        } while (!std::filesystem::create_directory(folder_));
    }
    // Takes away whatever a test left in the folder, links and pipes included; a link is removed
    // itself, not followed.
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Only a path: nothing is created here, so a recorder given it starts a new file unless the
    // test wrote one.
    std::filesystem::path file() const { return folder_ / "session.json"; }

    // Gives an empty string when the file cannot be opened, so a comparison fails on the text
    // instead of throwing.
    std::string contents() const {
        std::ifstream in(file());
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

private:
    std::filesystem::path folder_;
};

TEST_F(SessionRecorderTest, EachCommandIsAppendedWithItsChangedFieldsAndOutcome) {
    runner::SessionRecorder recorder(file());
    // Entries left at their initial values give a step without "fields".
    recorder.record(command("OpenSmen"), command("OpenSmen").initialEntries(),
                    {Outcome::Succeeded, {u"Ок..."}, {}, {}});
    auto sale = command("Sale").initialEntries();
    sale.set("Edit1", u"ХЛЕБ"); // the field makes capitals of what is typed
    sale.set("Edit3", u"1,5.5");
    sale.set("CheckBox1", true); // as it was: not written
    recorder.record(
        command("Sale"), sale,
        {Outcome::Rejected, {u"Неккоректное значение цены!"}, {}, {u"Неккоректное значение цены!"}});
    auto close = command("Close").initialEntries();
    close.set("ComboBox1", 2);
    // Of the error line only the number in brackets is expected in the file, so the step reads
    // {"error": 42} and not the whole message.
    recorder.record(command("Close"), close,
                    {Outcome::Failed, {u"Ошибка: (42) Сумма оплаты меньше итога"}, {}, {}});

    EXPECT_EQ(contents(), R"({
  "steps": [
    {"command": "OpenSmen", "expect": "ok"},
    {"command": "Sale", "fields": {"Edit1": "ХЛЕБ", "Edit3": "1,5.5"}, "expect": {"rejected": "Неккоректное значение цены!"}},
    {"command": "Close", "fields": {"ComboBox1": 2}, "expect": {"error": 42}}
  ]
}
)");
    // The entries must come back equal as a whole, including CheckBox1, which was not written:
    // loading starts from the initial entries and lays the written fields over them.
    const auto again = runner::loadScenario(file());
    ASSERT_EQ(again.steps.size(), 3u);
    EXPECT_EQ(commandOf(again.steps[1]).entries(), sale);
    EXPECT_EQ(commandOf(again.steps[2]).entries(), close);
}

TEST_F(SessionRecorderTest, TheOperatorPasswordIsNeverWritten) {
    auto report = command("SmenReport").initialEntries();
    report.set("Edit1", u"4321");
    report.set("ComboBox1", 1);
    const auto fields = runner::changedFields(command("SmenReport"), report);
    ASSERT_EQ(fields.size(), 2u);
    // The order is not that of the set() calls: Edit1 was set first and comes last.
    EXPECT_EQ(fields.front().first, "ComboBox1");
    // Only that it was not the configured one.
    EXPECT_EQ(fields.back(), (std::pair<std::string, driver::FieldValue>{"Edit1", std::u16string(u"***x")}));
    runner::SessionRecorder recorder(file());
    recorder.record(command("SmenReport"), report, {Outcome::Succeeded, {}, {}, {}});
    EXPECT_EQ(contents().find("4321"), std::string::npos) << contents();
    // The configured password is left out: a replay takes it from the settings.
    EXPECT_EQ(runner::changedFields(command("SmenReport"), command("SmenReport").initialEntries()).size(),
              0u);
}

TEST_F(SessionRecorderTest, AWrongPasswordReplaysAsAWrongOne) {
    const auto configured = driver::bench_settings::operatorPassword();
    // A hand-written "password" stands for the field Edit1. The mark "***" means the configured
    // password and "***x" one that differs from it.
    const auto scenario = runner::parseScenario(R"({"steps": [
        {"command": "SmenReport", "fields": {"password": "***x"}},
        {"command": "SmenReport", "fields": {"password": "***"}}]})");
    const auto wrong = commandOf(scenario.steps[0]).entries().text("Edit1");
    EXPECT_NE(wrong, configured);
    std::int32_t number = 0;
    // The replaced password must still parse as an integer; otherwise the field's own check would
    // refuse it and the replay would never get as far as a wrong password.
    EXPECT_TRUE(driver::ParseInteger(wrong, number)) << "it passes the field's check";
    EXPECT_EQ(commandOf(scenario.steps[1]).entries().text("Edit1"), configured);
    // Written back as the marks, never as the values.
    EXPECT_NE(runner::scenarioJson(scenario).find(R"("Edit1": "***x")"), std::string::npos);
}

TEST_F(SessionRecorderTest, AppendsToTheScenarioTheFileHolds) {
    {
        // The inner block closes the stream, so the text is on disk before the recorder reads the
        // file.
        std::ofstream out(file());
        out << R"({"steps": [{"command": "OpenSmen", "name": "open", "expect": "ok"}]})";
    }
    std::filesystem::permissions(file(),
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    runner::SessionRecorder recorder(file());
    recorder.record(command("Cancel"), command("Cancel").initialEntries(),
                    {Outcome::Succeeded, {u"Ок..."}, {}, {}});
    const auto again = runner::loadScenario(file());
    ASSERT_EQ(again.steps.size(), 2u);
    // The name was in the file beforehand, so it shows that the old step was kept and not
    // rewritten from its command alone.
    EXPECT_EQ(again.steps[0].name, "open");
    EXPECT_EQ(commandOf(again.steps[1]).entry->unit, "Cancel");
}

// A hand-written scenario, "@" where the recorded steps go: the file keeps
// every character of it, the recorded steps are spliced in after its last step.
struct OwnWords {
    // Shown through SCOPED_TRACE when a check of this case fails.
    const char* name;
    std::string text;
    std::string separator; // what goes before each recorded step
};

TEST_F(SessionRecorderTest, AppendsInTheFilesOwnWords) {
    const OwnWords cases[] = {
        {"a scenario as people write them",
         R"({
  "$schema": "../runner/scenario.schema.json",
  "note": "A sale of bread; the steps: [open, sale].",
  "connection": {"speed": "19200", "port": "COM1"},
  "steps": [
    {"name": "open", "command": "open-shift"},
    {"command": "sale", "fields": {"price": "10.00", "name": "хлеб", "income": true},
     "expect": "ok"}@
  ],
  "finally": [{"command": "cancel"}]
}
)",
         ",\n    "},
        {"all on one line, the steps first",
         R"({"steps": [{"command": "sale", "fields": {"name": "хлеб"}}@], "note": "[\"steps\"]"})",
         ",\n    "},
        {"tabs and CRLF line breaks", "{\r\n\t\"steps\": [\r\n\t\t{\"command\": \"cancel\"}@\r\n\t]\r\n}",
         ",\r\n\t\t"},
        {"a key written with an escape, brackets in texts",
         R"({"note": "\"steps\": [", "st\u0065ps": [
  {"command": "cancel", "name": "a ] and a \\\" and a }"},   {"read": "NamePort"}@ ]}
)",
         ",\n    "},
    };
    auto close = command("Close").initialEntries();
    close.set("ComboBox1", 2);
    // The steps as the two record() calls below must write them, without the separator before
    // them.
    const std::string added[] = {
        R"({"command": "Cancel", "expect": "ok"})",
        R"({"command": "Close", "fields": {"ComboBox1": 2}, "expect": {"error": 42}})"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Splits the text at the mark, which itself never reaches the file. This needs "@" to
        // occur just once in each case.
        const auto at = c.text.find('@');
        const std::string before = c.text.substr(0, at);
        const std::string after = c.text.substr(at + 1);
        {
            // All cases use the same path, so the file of the case before is replaced. Binary mode
            // keeps the CRLF bytes as they are given.
            std::ofstream out(file(), std::ios::binary | std::ios::trunc);
            out << before << after;
        }
        // Counted before recording, so that the new steps are found by index: with 2 steps in the
        // file they are at 2 and 3.
        const auto steps = runner::loadScenario(file()).steps.size();
        runner::SessionRecorder recorder(file());
        recorder.record(command("Cancel"), command("Cancel").initialEntries(),
                        {Outcome::Succeeded, {u"Ок..."}, {}, {}});
        // Looked at while the recorder is still alive: every record() must leave a complete file,
        // not only the last.
        EXPECT_EQ(contents(), before + c.separator + added[0] + after);
        recorder.record(command("Close"), close, {Outcome::Failed, {u"Ошибка: (42) Мало"}, {}, {}});
        // The second step goes behind the first recorded one, with the same separator, so the
        // place and indent must hold for steps the recorder added itself.
        EXPECT_EQ(contents(), before + c.separator + added[0] + c.separator + added[1] + after);
        const auto again = runner::loadScenario(file());
        ASSERT_EQ(again.steps.size(), steps + 2);
        EXPECT_EQ(commandOf(again.steps[steps]).entry->unit, "Cancel");
        EXPECT_EQ(commandOf(again.steps[steps + 1]).entries(), close);
    }
}

TEST_F(SessionRecorderTest, ACommandWhoseAutomationFailedIsRecordedAsThatFailure) {
    // Has quotation marks in it, so the note expected below also shows that they are escaped.
    const std::string cause =
        "call of \"OpenSmen\" failed: 0x800706BE RPC_S_CALL_FAILED: the component ended "
        "during OpenSmen: it exited with status 0";
    const runner::StepRecord seen{Outcome::Aborted,
                                  {u"Выполняем... Ждите...", u"Внутрення ошибка драйвера!"},
                                  {},
                                  {u"Внутрення ошибка драйвера!"}};
    {
        runner::SessionRecorder recorder(file());
        // The cause, passed as a fourth argument, ends up in the step's "note". The expectation
        // comes from the record's error text, not from the "please wait" line before it.
        recorder.record(command("OpenSmen"), command("OpenSmen").initialEntries(), seen, cause);
    }
    EXPECT_EQ(contents(), R"({
  "steps": [
    {"command": "OpenSmen", "note": "the automation failed here, so no replay passes this step: call of \"OpenSmen\" failed: 0x800706BE RPC_S_CALL_FAILED: the component ended during OpenSmen: it exited with status 0", "expect": {"log_contains": ["Внутрення ошибка драйвера!"]}}
  ]
}
)");
    // The expectation is read back from the file, so what is tested is what a replay would go by.
    const auto expected = expectOf(runner::loadScenario(file()).steps.at(0));
    // Played back against a sound driver, the step fails for want of the failure seen ...
    const runner::StepRecord sound{Outcome::Succeeded, {u"Выполняем... Ждите...", u"Ок..."}, {}, {}};
    EXPECT_EQ(runner::unmetReason(expected, sound),
              "expected the log to contain \"Внутрення ошибка драйвера!\", but no line does");
    // ... and against one that fails the same way, as every automation failure does.
    EXPECT_NE(runner::unmetReason(expected, seen), "");
}

TEST_F(SessionRecorderTest, ANewRecordingIsReadableByItsOwnerOnly) {
    runner::SessionRecorder recorder(file());
    recorder.record(command("Cancel"), command("Cancel").initialEntries(),
                    {Outcome::Succeeded, {u"Ок..."}, {}, {}});
    const auto others = std::filesystem::perms::group_all | std::filesystem::perms::others_all;
    // Only the bits of the group and of others are compared; the owner's are masked out.
    EXPECT_EQ(std::filesystem::status(file()).permissions() & others, std::filesystem::perms::none);
}

TEST_F(SessionRecorderTest, RefusesWhatIsNotAScenarioOrNotARegularFile) {
    {
        std::ofstream out(file());
        out << "notes of the day";
    }
    // The constructor already refuses, before any step is recorded, so the notes are not
    // overwritten.
    EXPECT_THROW(runner::SessionRecorder{file()}, runner::RecordingError);
    EXPECT_EQ(contents(), "notes of the day") << "left as it was";
    EXPECT_THROW(runner::SessionRecorder{"/dev/null"}, runner::RecordingError);
    const auto fifo = file().parent_path() / "fifo";
    // Opening a pipe that nobody has at the other end normally waits, so a recorder that simply
    // opened the path could hang here. The assertion matters too: without the pipe the path would
    // be just a new file, which is allowed.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_THROW(runner::SessionRecorder{fifo}, runner::RecordingError);
}

TEST_F(SessionRecorderTest, ALinkIsWrittenThroughAndStaysALink) {
    const auto target = file().parent_path() / "target.json";
    const auto link = file().parent_path() / "link.json";
    // The target does not exist yet, so the link dangles and the recorder has to create the file
    // behind it.
    std::filesystem::create_symlink(target, link);
    runner::SessionRecorder recorder(link);
    recorder.record(command("Cancel"), command("Cancel").initialEntries(),
                    {Outcome::Succeeded, {u"Ок..."}, {}, {}});
    // Putting a new file in the link's place would leave the target missing; both checks together
    // rule that out.
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(runner::loadScenario(target).steps.size(), 1u);
}

TEST_F(SessionRecorderTest, AFileThatCannotBeWrittenIsToldAtOnce) {
    // Not even the parent folders exist, and the constructor is expected to throw instead of
    // creating them or waiting for the first record().
    EXPECT_THROW(runner::SessionRecorder(file() / "no" / "such" / "folder.json"), runner::RecordingError);
}

} // namespace
